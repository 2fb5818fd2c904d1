#include "PluginRules.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>

#include "standin/Operations.h"

namespace floorlock::fuzz::rules {
namespace {

namespace op = standin::op;

const std::string kBanner = "Floorlock is enabled";
const std::string kWarning = "Car is above threshold";

std::string call(std::string_view operation, const std::string& arguments = "") {
    return std::string(operation) + "(" + arguments + ")";
}

std::string textCall(std::string_view operation, const std::string& text, const char* scales) {
    return call(operation, standin::quote(text) + ", " + scales);
}

// Fixed point with two decimals as the C library writes it, the form the platform's stream
// takes; a NaN's sign is the rules' own, '-' for a set sign bit.
std::string fixedTwo(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    std::string text = buffer;
    if (std::isnan(value)) {
        text.erase(0, text.find_first_not_of('-'));
        if (std::signbit(value)) {
            text.insert(0, 1, '-');
        }
    }
    return text;
}

// A measured size as a canvas integer: truncated toward zero, NaN as 0, and held to the
// 32-bit range.
std::int64_t canvasInteger(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483648.0F) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -2147483648.0F) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

std::int64_t held(std::int64_t value) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    return value > kMax ? kMax : value < kMin ? kMin : value;
}

std::string position(std::int64_t x, std::int64_t y) {
    return call(op::kSetPosition, std::to_string(held(x)) + ", " + std::to_string(held(y)));
}

void readout(const HostState& state, bool above, std::vector<std::string>& calls) {
    const std::string values = valuesLine(state.heightThreshold, state.downwardForce);
    calls.push_back(call(op::kSetColor, "0, 255, 0, 255"));
    const char* measureScales = "2, 1";
    calls.push_back(textCall(op::kGetStringSize, kBanner, measureScales));
    calls.push_back(textCall(op::kGetStringSize, values, measureScales));
    calls.push_back(textCall(op::kGetStringSize, kWarning, measureScales));
    const Vector2F banner = state.measure(kBanner, 2.0F, 1.0F);
    const Vector2F line = state.measure(values, 2.0F, 1.0F);
    const Vector2F warning = state.measure(kWarning, 2.0F, 1.0F);
    calls.push_back(call(op::kGetSize));
    const std::int64_t middle = state.canvasSize.X / 2;
    const std::int64_t h1 = canvasInteger(banner.Y);
    const std::int64_t h2 = canvasInteger(line.Y);
    const std::int64_t h3 = canvasInteger(warning.Y);
    // Each line's measured middle: 50, then the previous middle plus its height plus 10.
    calls.push_back(position(middle - canvasInteger(banner.X) / 2, 50 - h1 / 2));
    calls.push_back(textCall(op::kDrawString, kBanner, "2, 2"));
    calls.push_back(position(middle - canvasInteger(line.X) / 2, held(h1 - h2 / 2 + 60)));
    calls.push_back(textCall(op::kDrawString, values, "2, 2"));
    if (above) {
        calls.push_back(call(op::kSetColor, "255, 0, 0, 255"));
        calls.push_back(
            position(middle - canvasInteger(warning.X) / 2, held(h1 + h2 - h3 / 2 + 70)));
        calls.push_back(textCall(op::kDrawString, kWarning, "2, 2"));
    }
}

}  // namespace

HostState observe(const standin::World& host, Vector2 canvasSize) {
    HostState state;
    const auto value = [&host](const char* name) {
        const standin::Setting* setting = host.variables().find(name);
        return setting == nullptr ? 0.0F : setting->value;
    };
    state.enabled = standin::boolView(value("Floorlock_Enabled"));
    state.render = standin::boolView(value("Floorlock_Render"));
    state.heightThreshold = value("Floorlock_HeightThreshold");
    state.downwardForce = value("Floorlock_DownwardForce");
    state.freeplay = host.game().inFreeplay();
    if (const standin::Car* car = host.game().car()) {
        state.carHeight = car->location.Z;
    }
    state.canvasSize = canvasSize;
    state.measure = host.drawing().textMeasure();
    return state;
}

std::string valuesLine(float heightThreshold, float downwardForce) {
    return "Height Threshold: " + fixedTwo(heightThreshold) +
           ", Downward Force: " + fixedTwo(downwardForce);
}

std::vector<std::string> draw(const HostState& state) {
    std::vector<std::string> calls;
    // Off: not even the free-play question.
    if (!state.enabled) {
        return calls;
    }
    calls.push_back(call(op::kIsInFreeplay));
    if (!state.freeplay) {
        return calls;
    }
    calls.push_back(call(op::kGetLocalCar));
    calls.push_back(call(op::kIsNull));
    bool above = false;
    if (state.carHeight) {
        calls.push_back(call(op::kSetStickyForce, "0.5, -2"));
        calls.push_back(call(op::kGetLocation));
        // Above unless the threshold is at least the height, so NaN on either side is above.
        above = !(state.heightThreshold >= *state.carHeight);
        if (above) {
            const float force = state.downwardForce;
            calls.push_back(call(op::kAddForce, standin::formatFloat(force * 0.0F) + ", " +
                                                    standin::formatFloat(force * 0.0F) + ", " +
                                                    standin::formatFloat(force * -1.0F) + ", 1"));
        }
    }
    if (state.render) {
        readout(state, above, calls);
    }
    return calls;
}

std::vector<std::string> load() {
    struct Row {
        const char* name;
        const char* defaultValue;
        const char* description;
        float max;
        const char* cell;
    };
    static const Row kRows[] = {
        {"Floorlock_Enabled", "0", "Enable the Floorlock plugin", 1.0F, "bool cell"},
        {"Floorlock_Render", "1", "Render text showing values", 1.0F, "bool cell"},
        {"Floorlock_HeightThreshold", "350", "Threshold above which car will be pushed downward",
         2500.0F, "float cell"},
        {"Floorlock_DownwardForce", "3500", "Force with which car will be pushed downward", 5000.0F,
         "float cell"},
    };
    std::vector<std::string> calls;
    for (const Row& row : kRows) {
        calls.push_back(call(op::kRegisterCvar, standin::quote(row.name) + ", " +
                                                    standin::quote(row.defaultValue) + ", " +
                                                    standin::quote(row.description) +
                                                    ", true, true, 0, true, " +
                                                    standin::formatFloat(row.max) + ", true"));
        calls.push_back(call(op::kBindTo, std::string(row.name) + ", " + row.cell));
        if (std::string_view(row.name) == "Floorlock_Enabled") {
            calls.push_back(call(op::kAddOnValueChanged, row.name));
        }
    }
    calls.push_back(call(op::kRegisterDrawable));
    return calls;
}

std::vector<std::string> enabledChanged(const HostState& state) {
    std::vector<std::string> calls;
    if (state.enabled) {
        return calls;
    }
    calls.push_back(call(op::kGetLocalCar));
    calls.push_back(call(op::kIsNull));
    if (state.carHeight) {
        calls.push_back(call(op::kSetStickyForce, "0.5, 1.5"));
    }
    return calls;
}

}  // namespace floorlock::fuzz::rules
