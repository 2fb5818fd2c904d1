#include "ValuesText.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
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

// Below 2^53 a double holds every integer, and its conversion to one is exact.
constexpr double kExactIntegers = 9007199254740992.0;  // 2^53

std::string_view inBuffer(const char* first, const char* last) {
    return {first, static_cast<std::size_t>(last - first)};
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Exactly halfway between two hundredths, where the C runtimes differ: a float times 100 is
// exact in a double, so its fraction is exactly one half there and nowhere else.
bool isTie(double value) {
    const double scaled = value * 100.0;
    if (!(scaled > -kExactIntegers && scaled < kExactIntegers)) {
        return false;
    }
    const double fraction = scaled - static_cast<double>(static_cast<std::int64_t>(scaled));
    return fraction == 0.5 || fraction == -0.5;
}

// The platform's text of a NaN or a tie: its C library's %.2f, to which each standard
// library's stream hands a double (MSVC's "-nan(ind)"; the UCRT before Windows 10 2004 and
// Wine's round a tie away from zero). printf reads the C locale for the decimal point alone,
// which is put back as '.', so the text is the classic locale's. The sign is the rules': '-'
// for a set sign bit, which mingw-w64's printf drops from a NaN. Empty when the printer fails.
std::string_view platformText(double value, detail::FixedPrinter printer, NumberBuffer& buffer) {
    // Room for the sign and the point the text may gain.
    std::array<char, std::tuple_size_v<NumberBuffer> - 2> printed{};
    const int length = printer(printed.data(), printed.size(), value);
    if (length < 0 || static_cast<std::size_t>(length) >= printed.size()) {
        return {};
    }
    std::string_view text(printed.data(), static_cast<std::size_t>(length));
    text.remove_prefix(std::min(text.find_first_not_of('-'), text.size()));
    char* out = buffer.data();
    if (std::signbit(value)) {
        *out++ = '-';
    }
    if (std::isnan(value)) {
        const std::string_view suffix = text.empty() ? std::string_view("nan") : text;
        std::memcpy(out, suffix.data(), suffix.size());
        return inBuffer(buffer.data(), out + suffix.size());
    }
    // The digits, with the point before the last two.
    char* const digits = out;
    for (const char c : text) {
        if (isDigit(c)) {
            *out++ = c;
        }
    }
    if (out - digits < 3) {
        return {};
    }
    std::memmove(out - 1, out - 2, 2);
    out[-2] = '.';
    return inBuffer(buffer.data(), out + 1);
}

// to_chars reads no locale, so no locale of the process reaches the numbers. It rounds a tie
// to even; a tie and a NaN ask the platform instead.
std::string_view formatFixed(double value, detail::FixedPrinter printer, NumberBuffer& buffer) {
    char* const first = buffer.data();
    char* const last = buffer.data() + buffer.size();
    // Whole numbers, which settings mostly hold, have nothing to round: their integer form with
    // ".00" is the same text at a fraction of the cost. -0 keeps its sign through the general
    // form.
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
        const std::string_view text = platformText(value, printer, buffer);
        return text.empty() ? std::string_view(std::signbit(value) ? "-nan" : "nan") : text;
    }
    if (isTie(value)) {
        const std::string_view text = platformText(value, printer, buffer);
        if (!text.empty()) {
            return text;
        }
        // A printer that fails leaves the tie to to_chars, which rounds it to even.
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

namespace detail {

int platformPrinter(char* buffer, std::size_t size, double value) {
    return std::snprintf(buffer, size, "%.2f", value);
}

std::string formatValuesText(float heightThreshold, float downwardForce, FixedPrinter printer) {
    NumberBuffer thresholdBuffer;
    NumberBuffer forceBuffer;
    const std::string_view threshold =
        formatFixed(static_cast<double>(heightThreshold), printer, thresholdBuffer);
    const std::string_view force =
        formatFixed(static_cast<double>(downwardForce), printer, forceBuffer);

    std::string text;
    text.reserve(kThresholdLabel.size() + threshold.size() + kForceLabel.size() + force.size());
    text.append(kThresholdLabel).append(threshold).append(kForceLabel).append(force);
    return text;
}

}  // namespace detail

std::string formatValuesText(float heightThreshold, float downwardForce) {
    return detail::formatValuesText(heightThreshold, downwardForce, &detail::platformPrinter);
}

}  // namespace floorlock
