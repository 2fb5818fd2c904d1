#pragma once

#include <string>

namespace floorlock::hostprogram {

// A file the command line names, by the role it plays in the run ("the config file").
struct NamedFile {
    std::string role;
    std::string path;
};
inline constexpr const char* kConfigRole = "the config file";
inline constexpr const char* kPlotRole = "the plot";
inline constexpr const char* kCanvasRole = "the canvas picture";

}  // namespace floorlock::hostprogram
