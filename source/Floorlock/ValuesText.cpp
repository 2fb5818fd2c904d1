#include "ValuesText.h"

#include <array>
#include <charconv>
#include <cstddef>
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
    const std::to_chars_result result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                                      value, std::chars_format::fixed, 2);
    // Cannot fail with room for the largest float; an empty number would still be a whole line.
    if (result.ec != std::errc{}) {
        return {};
    }
    return {buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())};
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
