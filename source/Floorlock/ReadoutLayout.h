#pragma once

#include <cstdint>
#include <limits>

// Integer canvas arithmetic of the readout. The host's sizes are floats and may be anything a
// float can hold, so every conversion and sum here stays defined: inside the 32-bit range the
// results are those of plain truncation and int arithmetic, outside it they saturate.
namespace floorlock::layout {

inline constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int32_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Truncates toward zero; NaN gives 0 and values beyond the range give the nearer limit.
constexpr std::int32_t truncateToInt32(float value) noexcept {
    if (value != value) {
        return 0;
    }
    if (value >= 2147483648.0F) {
        return kInt32Max;
    }
    if (value < -2147483648.0F) {
        return kInt32Min;
    }
    return static_cast<std::int32_t>(value);
}

constexpr std::int32_t clampToInt32(std::int64_t value) noexcept {
    if (value > kInt32Max) {
        return kInt32Max;
    }
    if (value < kInt32Min) {
        return kInt32Min;
    }
    return static_cast<std::int32_t>(value);
}

// Each term is halved on its own: centre minus half width, never (canvas - width) / 2.
constexpr std::int32_t centredX(std::int32_t canvasWidth, std::int32_t textWidth) noexcept {
    return clampToInt32(std::int64_t{canvasWidth / 2} - std::int64_t{textWidth / 2});
}

// Line 1's measured middle lies at 50; each further line's middle lies the previous line's
// height plus 10 below the previous middle.
constexpr std::int32_t line1Y(std::int32_t h1) noexcept {
    return clampToInt32(std::int64_t{50} - std::int64_t{h1 / 2});
}

constexpr std::int32_t line2Y(std::int32_t h1, std::int32_t h2) noexcept {
    return clampToInt32(std::int64_t{h1} - std::int64_t{h2 / 2} + 60);
}

constexpr std::int32_t line3Y(std::int32_t h1, std::int32_t h2, std::int32_t h3) noexcept {
    return clampToInt32(std::int64_t{h1} + std::int64_t{h2} - std::int64_t{h3 / 2} + 70);
}

}  // namespace floorlock::layout
