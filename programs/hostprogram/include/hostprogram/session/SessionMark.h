#pragma once

#include <string>

namespace floorlock::hostprogram {

// Something that happened in a session at a moment of its clock, to be marked on the plot:
// each thing the script did (a setting, free play, the car, the plug-in, the module), and the
// moments the car's height stopped being a number.
struct SessionMark {
    double time = 0.0;
    std::string text;
};

}  // namespace floorlock::hostprogram
