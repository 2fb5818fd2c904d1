#pragma once

#include <gtest/gtest.h>

#include <optional>

#include "EnvironmentVariable.h"

namespace floorlock::support {

// What underContinuousIntegration answers instead of the environment, while set: the seam a
// test of the rule below takes, since only a machine that lacks something would show it.
inline std::optional<bool>& continuousIntegrationForTests() {
    static std::optional<bool> answer;
    return answer;
}

// Whether the suite runs under CI (CI=true), where every capability a test needs must be there.
inline bool underContinuousIntegration() {
    if (const std::optional<bool>& answer = continuousIntegrationForTests()) {
        return *answer;
    }
    return environmentVariable("CI") == "true";
}

}  // namespace floorlock::support

// Goes no further in a test that needs what this machine lacks: skipped, saying what to
// install, on a developer's machine; failed under CI, where nothing a test needs may be missing.
#define FLOORLOCK_REQUIRE_CAPABILITY(available, missing, install)             \
    do {                                                                      \
        if (!(available)) {                                                   \
            if (::floorlock::support::underContinuousIntegration()) {         \
                FAIL() << (missing) << ", which CI must have: " << (install); \
            }                                                                 \
            GTEST_SKIP() << (missing) << " (" << (install) << ")";            \
        }                                                                     \
    } while (false)
