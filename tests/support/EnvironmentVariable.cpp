/*
 * Reads environment variables into owned strings, keeping unset apart from empty, and uses that
 * same read to save a variable's state before a scoped change and write it back afterwards.
 */
#include "EnvironmentVariable.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace floorlock::support {

std::optional<std::string> environmentVariable(const char* name) {
#if defined(_WIN32)
    // The size asked for includes the terminating null; a value that grows between the two
    // calls is asked for again.
    DWORD size = GetEnvironmentVariableA(name, nullptr, 0);
    while (size != 0) {
        std::string value(size, '\0');
        const DWORD length = GetEnvironmentVariableA(name, value.data(), size);
        // On success the length leaves out the null, otherwise it is the size needed with it:
        // "abc" asks for 4 and gets 3, but if it has grown to "abcdef" the call gives 7 and the
        // loop retries.
        if (length < size) {
            value.resize(length);
            return value;
        }
        size = length;
    }
    return std::nullopt;
#else
    const char* value = std::getenv(name);
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
#endif
}

namespace {

void setOrUnset(const char* name, const std::optional<std::string>& value) {
#if defined(_WIN32)
    // A null value deletes the variable.
    SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
#else
    if (value) {
        ::setenv(name, value->c_str(), 1);
    } else {
        ::unsetenv(name);
    }
#endif
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name,
                                                     const std::optional<std::string>& value)
    : name_(name), kept_(environmentVariable(name)) {
    // The old value is already in kept_, read by the initializer list; setting first would lose
    // it.
    setOrUnset(name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    // An empty kept_ unsets the variable again. Overlapping objects for one name must end in
    // reverse order, or an inner value comes back.
    setOrUnset(name_.c_str(), kept_);
}

}  // namespace floorlock::support
