// floorlock-host: the stand-in host as a program. It loads the Floorlock module by path as the
// host does, runs a free-play session from a script or a prompt, and reports what happened.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <iostream>
#include <string>
#include <vector>

#include "hostprogram/CommandLine.h"
#include "hostprogram/Console.h"
#include "hostprogram/LineReader.h"
#include "hostprogram/Program.h"
#include "hostprogram/SignalCleanup.h"

int main(int argc, char** argv) {
#if defined(_WIN32)
    // A failed load is reported here, never in a dialog that waits for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    const floorlock::hostprogram::CommandLine commandLine =
        floorlock::hostprogram::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (std::holds_alternative<floorlock::hostprogram::HelpWanted>(commandLine)) {
        std::cout << floorlock::hostprogram::usageText() << floorlock::hostprogram::consoleHelp()
                  << std::flush;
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
    floorlock::hostprogram::removeUnfinishedFileOnSignal();
    return floorlock::hostprogram::runProgram(
        std::get<floorlock::hostprogram::Arguments>(commandLine), FLOORLOCK_DEFAULT_MODULE,
        floorlock::hostprogram::standardInput(), std::cout, std::cerr);
}
