/*
 * Turns floats and strings into the text that log entries and console messages are made of.
 */
#include "standin/LogText.h"

#include <array>
#include <charconv>
#include <cmath>

namespace floorlock::standin {

std::string formatFloat(float value) {
    // Spelled out here because standard libraries differ in how to_chars writes a NaN.
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    // Without a precision, to_chars writes the shortest text that reads back as the same float,
    // such as 0.1, which fits easily.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string quote(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

}  // namespace floorlock::standin
