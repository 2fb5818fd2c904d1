#pragma once

#include <optional>
#include <string>

namespace floorlock::support {

// The value of an environment variable, or nothing when it is not set. MSVC's C runtime
// deprecates getenv (C4996), whose pointer another thread's change may invalidate; this copies
// the value instead, on every platform.
std::optional<std::string> environmentVariable(const char* name);

}  // namespace floorlock::support
