// libFuzzer's entry points: each input is read as a sequence of host events and run through the
// harness against the real module.
//   host_events_fuzzer --self-check   shows the oracle sees wrong results, then exits
//   host_events_fuzzer [libFuzzer options] CORPUS...
#include <dlfcn.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Harness.h"
#include "HostEvents.h"

namespace floorlock::fuzz {
namespace {

// Host events applied over the whole run, reported when it ends.
std::size_t eventsApplied = 0;
std::chrono::steady_clock::time_point runStarted;

// A process that ran no input (the parent of several jobs) has nothing to report.
void reportEvents() {
    if (eventsApplied == 0) {
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStarted).count();
    std::fprintf(stderr, "host events: %zu in %.0f s, %.0f per second\n", eventsApplied, seconds,
                 seconds > 0.0 ? static_cast<double>(eventsApplied) / seconds : 0.0);
}

// Exits: 0 when the oracle sees every wrong result it is shown and passes the right one.
[[noreturn]] void selfCheck() {
    const std::vector<std::string> problems = oracleSelfCheck();
    for (const std::string& problem : problems) {
        std::fprintf(stderr, "host_events_fuzzer: %s\n", problem.c_str());
    }
    if (problems.empty()) {
        std::fprintf(stderr, "host_events_fuzzer: the oracle sees every wrong result shown\n");
    }
    std::exit(problems.empty() ? 0 : 1);
}

}  // namespace
}  // namespace floorlock::fuzz

// The module stays mapped for the whole run, however often an input unloads and reloads it:
// libFuzzer keeps the addresses of the module's coverage counters, which must stay valid. An
// unload then leaves the module's function-local statics as they were.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int index = 1; index < *argc; ++index) {
        if (std::strcmp((*argv)[index], "--self-check") == 0) {
            floorlock::fuzz::selfCheck();
        }
    }
    if (dlopen(FLOORLOCK_MODULE_PATH, RTLD_NOW | RTLD_NODELETE) == nullptr) {
        std::fprintf(stderr, "cannot keep %s mapped: %s\n", FLOORLOCK_MODULE_PATH, dlerror());
        std::abort();
    }
    floorlock::fuzz::runStarted = std::chrono::steady_clock::now();
    std::atexit(floorlock::fuzz::reportEvents);
    return 0;
}

// A broken rule aborts, so that libFuzzer keeps the input that broke it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    floorlock::fuzz::Reader input(data, size);
    floorlock::fuzz::Harness harness(FLOORLOCK_MODULE_PATH);
    try {
        harness.run(input);
    } catch (const floorlock::fuzz::HarnessFailure& failure) {
        std::fprintf(stderr, "invariant broken after %s\n", failure.what());
        std::abort();
    }
    floorlock::fuzz::eventsApplied += harness.eventsApplied();
    return 0;
}
