// floorlock-host: the stand-in host as a program. It loads the Floorlock module by path as the
// host does, runs a free-play session from a script or a prompt, and reports what happened.
#include <iostream>
#include <string>
#include <vector>

#include "hostprogram/files/LineReader.h"
#include "hostprogram/files/SignalCleanup.h"
#include "hostprogram/files/SystemCalls.h"
#include "hostprogram/files/WholeLineOutput.h"
#include "hostprogram/run/CommandLine.h"
#include "hostprogram/run/Program.h"
#include "hostprogram/session/Console.h"

namespace {

// Standard error through a buffer of whole lines for as long as main runs.
class ErrorsInWholeLines {
public:
    ErrorsInWholeLines() : previous_(std::cerr.rdbuf(&lines_)) {}
    ErrorsInWholeLines(const ErrorsInWholeLines&) = delete;
    ErrorsInWholeLines& operator=(const ErrorsInWholeLines&) = delete;
    ~ErrorsInWholeLines() {
        std::cerr.flush();
        std::cerr.rdbuf(previous_);
    }

private:
    floorlock::hostprogram::WholeLineOutput lines_{
        floorlock::hostprogram::system::standardStream(2)};
    std::streambuf* previous_;
};

int run(const std::vector<std::string>& words) {
    namespace hostprogram = floorlock::hostprogram;
    const hostprogram::CommandLine commandLine = hostprogram::parseCommandLine(words);
    if (std::holds_alternative<hostprogram::HelpWanted>(commandLine)) {
        std::cout << hostprogram::usageText() << hostprogram::consoleHelp() << std::flush;
        if (!std::cout) {
            std::cerr << "floorlock-host: the standard output could not be written, so the help "
                         "is lost\n";
            return 1;
        }
        return 0;
    }
    if (const auto* problem = std::get_if<std::string>(&commandLine)) {
        std::cerr << "floorlock-host: " << *problem << '\n';
        return 2;
    }
    hostprogram::removeUnfinishedFileOnSignal();
    return hostprogram::runProgram(std::get<hostprogram::Arguments>(commandLine),
                                   FLOORLOCK_DEFAULT_MODULE, hostprogram::standardInput(),
                                   std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    floorlock::hostprogram::system::reportFailuresInTheProgram();
    const ErrorsInWholeLines errors;
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
