#include "ValuesText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>

namespace floorlock {
namespace {

constexpr std::string_view kThresholdLabel = "Height Threshold: ";
constexpr std::string_view kForceLabel = ", Downward Force: ";

// The longest number written is the largest float: a sign, 39 digits, the point and two
// decimals. There is room to spare.
using NumberBuffer = std::array<char, 64>;

std::string_view inBuffer(const char* first, const char* last) {
    return {first, static_cast<std::size_t>(last - first)};
}

// A NaN's text after "nan" is the platform's: its C library's %.2f, to which each standard
// library's stream hands a double (MSVC's "-nan(ind)", libc++'s to_chars differing from its
// stream). No locale reaches a NaN's text, and printf switches none. The sign is the rules':
// '-' for a set sign bit, which mingw-w64's printf drops.
std::string_view formatNaN(double value, NumberBuffer& buffer) {
    std::array<char, 32> printed{};
    std::snprintf(printed.data(), printed.size(), "%.2f", value);
    const std::string_view text(printed.data());
    const std::size_t start = text.find_first_not_of('-');
    const std::string_view withoutSign =
        start == std::string_view::npos ? "nan" : text.substr(start);
    char* out = buffer.data();
    if (std::signbit(value)) {
        *out++ = '-';
    }
    std::memcpy(out, withoutSign.data(), withoutSign.size());
    return inBuffer(buffer.data(), out + withoutSign.size());
}

// to_chars reads no locale, so no locale of the process reaches the numbers. It rounds a value
// halfway between two hundredths to even, as the stream does on every library the module is
// built with (HACKING.md lists them).
std::string_view formatFixed(double value, NumberBuffer& buffer) {
    char* const first = buffer.data();
    char* const last = buffer.data() + buffer.size();
    // Whole numbers, which settings mostly hold, have nothing to round: their integer form with
    // ".00" is the same text at a fraction of the cost. Below 2^53 the conversion is exact;
    // -0 keeps its sign through the general form.
    constexpr double kExactIntegers = 9007199254740992.0;  // 2^53
    if (value > -kExactIntegers && value < kExactIntegers &&
        !(value == 0.0 && std::signbit(value))) {
        const auto whole = static_cast<std::int64_t>(value);
        if (static_cast<double>(whole) == value) {
            const std::to_chars_result integer = std::to_chars(first, last - 3, whole);
            if (integer.ec == std::errc{}) {
                std::memcpy(integer.ptr, ".00", 3);
                return inBuffer(first, integer.ptr + 3);
            }
        }
    }
    if (std::isnan(value)) {
        return formatNaN(value, buffer);
    }
    const std::to_chars_result result =
        std::to_chars(first, last, value, std::chars_format::fixed, 2);
    // Cannot fail with room for the largest float; an empty number would still be a whole line.
    if (result.ec != std::errc{}) {
        return {};
    }
    return inBuffer(first, result.ptr);
}

}  // namespace

std::string formatValuesText(float heightThreshold, float downwardForce) {
    NumberBuffer thresholdBuffer;
    NumberBuffer forceBuffer;
    const std::string_view threshold =
        formatFixed(static_cast<double>(heightThreshold), thresholdBuffer);
    const std::string_view force = formatFixed(static_cast<double>(downwardForce), forceBuffer);

    std::string text;
    text.reserve(kThresholdLabel.size() + threshold.size() + kForceLabel.size() + force.size());
    text.append(kThresholdLabel).append(threshold).append(kForceLabel).append(force);
    return text;
}

}  // namespace floorlock
