#pragma once

#include <cstddef>
#include <vector>

// Counts what the process allocates through the global allocation functions, which this
// instrumentation replaces. The loaded module allocates through them too: on ELF platforms
// because the test programs export them, on Windows, where every DLL carries its own C++
// runtime, because the counter redirects the C runtime heap functions that the program's own
// DLLs (the module and the SDK library beside the program) import.
namespace floorlock::instrumentation {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    // False where the global allocation functions cannot be replaced (ThreadSanitizer's
    // runtime brings its own); the counts are then always zero.
    static bool available();
    // Why not, where it is not.
    static const char* unavailableReason();

    // Allocations that succeeded while this counter was alive.
    std::size_t allocations() const;
    // The nth allocation from now fails as memory exhaustion does: std::bad_alloc, or null
    // from the non-throwing forms and from malloc. 0 takes the failure back.
    void failAllocation(std::size_t nth);
    // Whether the failure asked for has happened.
    bool failed() const;
    // Addresses freed while this counter was alive, oldest first (at most a few thousand).
    std::vector<const void*> freed() const;
};

}  // namespace floorlock::instrumentation

// Goes no further in a test that needs allocation counts where there are none: skipped, saying
// why, in a ThreadSanitizer build, which brings its own allocation functions; failed in any
// other, where counting that does not work would leave every such test passing unseen.
#if defined(__SANITIZE_THREAD__)
#define FLOORLOCK_COUNTING_MISSING_BY_DESIGN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FLOORLOCK_COUNTING_MISSING_BY_DESIGN 1
#endif
#endif
#ifndef FLOORLOCK_COUNTING_MISSING_BY_DESIGN
#define FLOORLOCK_COUNTING_MISSING_BY_DESIGN 0
#endif

#define FLOORLOCK_REQUIRE_ALLOCATION_COUNTING()                                              \
    do {                                                                                     \
        if (!::floorlock::instrumentation::AllocationCounter::available()) {                 \
            if constexpr (FLOORLOCK_COUNTING_MISSING_BY_DESIGN != 0) {                       \
                GTEST_SKIP()                                                                 \
                    << "no allocation counting: "                                            \
                    << ::floorlock::instrumentation::AllocationCounter::unavailableReason(); \
            } else {                                                                         \
                FAIL() << "allocation counting does not work in this build";                 \
            }                                                                                \
        }                                                                                    \
    } while (false)
