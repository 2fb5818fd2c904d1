#pragma once

#include <string>

// The rules for the files a person names to the program: what may be read, and when two paths
// are one file. Every path is looked at before it is opened, so that a pipe or a device never
// blocks the program and a folder is never taken for a file. What may be written, the file
// writer judges.
namespace floorlock::hostprogram {

// A file the command line names, by the role it plays in the run ("the config file").
struct NamedFile {
    std::string role;
    std::string path;
};
inline constexpr const char* kConfigRole = "the config file";
inline constexpr const char* kPlotRole = "the plot";
inline constexpr const char* kCanvasRole = "the canvas picture";

// Why the file cannot be read (a script, a panel, a config file, a module), or empty: only a
// regular file is read. `missing` tells whether nothing is there.
std::string whyNotReadable(const std::string& path, bool* missing = nullptr);

// Why a file written at the path would replace the program's standard input, output or error
// (/dev/stdout, or the very file a stream is sent to), or empty.
std::string whyAStandardStream(const std::string& path);

// Whether two paths name one file, also when one or both do not exist yet, and through links.
bool sameFile(const std::string& first, const std::string& second);

}  // namespace floorlock::hostprogram
