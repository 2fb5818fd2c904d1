#include "ValuesText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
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

// to_chars reads no locale and never calls into the C runtime's printf, whose Windows form
// switches the process-wide locale and writes a NaN's sign its own way.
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
                return {first, static_cast<std::size_t>(integer.ptr + 3 - first)};
            }
        }
    }
    const std::to_chars_result result =
        std::to_chars(first, last, value, std::chars_format::fixed, 2);
    // Cannot fail with room for the largest float; an empty number would still be a whole line.
    if (result.ec != std::errc{}) {
        return {};
    }
    return {first, static_cast<std::size_t>(result.ptr - first)};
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
