#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace floorlock::support {

struct ProgramRun {
    int status = -1;  // the exit status, or -1 when the program did not exit by itself
    // The signal that ended it (POSIX), or the exception code it crashed with (Windows); 0 for
    // a program that exited by itself.
    long crash = 0;
    std::string out;
    std::string errors;
};

// Runs a program as a person would from a terminal, with no shell in between: those arguments,
// standard input read from `input`, standard output and error caught in files of `scratch`,
// started in `folder` (the current folder when empty) behind `launcher` (another user, say).
// What it printed is read back as lines, whatever the platform ends them with. A program that
// crashes fails the test that ran it, unless `crashExpected`.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input, const std::filesystem::path& scratch,
                      const std::filesystem::path& folder = {},
                      const std::vector<std::string>& launcher = {}, bool crashExpected = false);

}  // namespace floorlock::support
