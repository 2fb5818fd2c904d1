// floorlock-host: the stand-in host as a program. It loads the Floorlock module by path as the
// host does, runs a free-play session from a script or a prompt, and reports what happened.
#include <iostream>
#include <string>
#include <vector>

#include "filewriter/WholeFile.h"
#include "hostprogram/files/LineReader.h"
#include "hostprogram/run/CommandLine.h"
#include "hostprogram/run/Program.h"
#include "hostprogram/session/Console.h"

int main(int argc, char** argv) {
    namespace hostprogram = floorlock::hostprogram;
    const hostprogram::CommandLine commandLine =
        hostprogram::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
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
    floorlock::filewriter::removeUnfinishedFilesOnSignal();
    return hostprogram::runProgram(std::get<hostprogram::Arguments>(commandLine),
                                   FLOORLOCK_DEFAULT_MODULE, hostprogram::standardInput(),
                                   std::cout, std::cerr);
}
