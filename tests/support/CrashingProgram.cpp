// A program for the tests of the program runner: run without arguments it crashes the moment
// it starts, by SIGABRT on POSIX, by an unhandled exception on Windows; run with the name of an
// environment variable it prints that variable's value and exits.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "EnvironmentVariable.h"

int main(int argc, char** argv) {
    if (argc == 2) {
        const std::optional<std::string> value = floorlock::support::environmentVariable(argv[1]);
        std::printf("%s\n", value.value_or("").c_str());
        return 0;
    }
#if defined(_WIN32)
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, nullptr);
#else
    std::abort();
#endif
}
