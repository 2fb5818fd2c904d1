#pragma once

#include <optional>
#include <string>

namespace floorlock::support {

// The value of an environment variable, or nothing when it is not set. MSVC's C runtime
// deprecates getenv (C4996), whose pointer another thread's change may invalidate; this copies
// the value instead, on every platform.
std::optional<std::string> environmentVariable(const char* name);

// An environment variable set (or, with no value, unset) for as long as the object lives, then
// as it was.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::optional<std::string>& value);
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
    ~ScopedEnvironmentVariable();

private:
    std::string name_;
    std::optional<std::string> kept_;
};

}  // namespace floorlock::support
