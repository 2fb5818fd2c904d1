/*
 * Runs one program to its end through the platform's startAndWait, then joins its exit or crash
 * with the text it printed. A second run with the same scratch folder overwrites the files of the
 * first.
 */
#include "ProgramRunner.h"

#include <gtest/gtest.h>

#include <fstream>

#include "FileContent.h"
#include "ProgramStart.h"

namespace floorlock::support {

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input, const std::filesystem::path& scratch,
                      const std::filesystem::path& folder, const std::vector<std::string>& launcher,
                      bool crashExpected) {
    detail::ProgramFiles files{scratch / "stdin.txt", scratch / "stdout.txt",
                               scratch / "stderr.txt"};
    // The temporary stream is closed at the end of this statement, so the input is written out
    // before the program opens it.
    std::ofstream(files.in, std::ios::binary) << input;
    std::vector<std::string> command = launcher;
    command.push_back(program);
    command.insert(command.end(), arguments.begin(), arguments.end());
    ProgramRun run = detail::startAndWait(command, files, folder);
    if (run.crash != 0 && !crashExpected) {
        ADD_FAILURE() << command.front() << " crashed (" << run.crash << ")";
    }
    run.out = detail::linesOf(contentOf(files.out));
    run.errors = detail::linesOf(contentOf(files.errors));
    return run;
}

}  // namespace floorlock::support
