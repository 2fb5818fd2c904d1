#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>

#include "EnvironmentVariable.h"

#if defined(_WIN32)
#include <windows.h>
#endif

int main(int argc, char** argv) {
    // The first thing, so that the program that runs this under Wine can tell a program that
    // never started from one that started and failed.
    if (const std::optional<std::string> marker =
            floorlock::support::environmentVariable("FLOORLOCK_START_MARKER")) {
        std::ofstream{*marker};
    }
#if defined(_WIN32)
    // No dialog may ever wait for a click on a test machine: a crash or a missing DLL ends the
    // program with its error instead.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
