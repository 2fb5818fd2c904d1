#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "ProgramRunner.h"

// What the program runner asks of the platform, each in a file of its own
// (ProgramStartPosix.cpp, ProgramStartWindows.cpp).
namespace floorlock::support::detail {

// Where a program's standard streams go: its input read from `in`, its output and errors
// written to `out` and `errors`, each made anew.
struct ProgramFiles {
    std::filesystem::path in;
    std::filesystem::path out;
    std::filesystem::path errors;
};

// Starts the command (its program first) in `folder` and waits for it: its exit status, or
// what ended it.
ProgramRun startAndWait(std::vector<std::string> command, const ProgramFiles& files,
                        const std::filesystem::path& folder);

// A program's text as lines, whatever the platform ends them with.
std::string linesOf(std::string text);

}  // namespace floorlock::support::detail
