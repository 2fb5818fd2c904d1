/*
 * Works out, as a list of text entries, the host calls the plug-in is expected to make. observe
 * copies the world into a HostState, and draw runs through its own copy of such a state, adding an
 * entry for each call. A change armed for a draw alters that copy as soon as its call is logged,
 * so steps before and after it may see different values. load and enabledChanged give the lists
 * for loading and for the change callback, and a draw takes in the latter when the switch changes
 * midway. Spacing, order and number format are part of the entries.
 */
#include "PluginRules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string_view>
#include <utility>

#include "standin/Operations.h"

namespace floorlock::fuzz::rules {
namespace {

namespace op = standin::op;

const std::string kBanner = "Floorlock is enabled";
const std::string kWarning = "Car is above threshold";

// The bracket directly after the name matters: Draw::emit recognises an operation by it, and the
// starting inputs cut the name off at it.
std::string call(std::string_view operation, const std::string& arguments = "") {
    return std::string(operation) + "(" + arguments + ")";
}

std::string textCall(std::string_view operation, const std::string& text, const char* scales) {
    return call(operation, standin::quote(text) + ", " + scales);
}

// Fixed point with two decimals as the C library writes it, the form the platform's stream
// takes; a NaN's sign is the rules' own, '-' for a set sign bit.
std::string fixedTwo(float value) {
    // Large enough for the longest finite float: a sign, 39 digits, the point, two decimals and
    // the closing zero make 44 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    std::string text = buffer;
    if (std::isnan(value)) {
        // Drops whatever sign the library printed, then puts one back from the sign bit, so the
        // result does not depend on how a library signs its NaNs.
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
    // The range is checked before the conversion, which is undefined for infinity or 1e30.
    // 2147483648 is exact as a float but one beyond the largest integer, hence >=, while
    // -2147483648 is itself in range, hence < below. So 3e9 gives 2147483647 and -7.9 gives -7.
    if (value >= 2147483648.0F) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < -2147483648.0F) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

// Holds a sum made in 64 bits to the 32-bit range: 2147483647 + 60 comes back as 2147483647.
std::int64_t held(std::int64_t value) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    return value > kMax ? kMax : value < kMin ? kMin : value;
}

std::string position(std::int64_t x, std::int64_t y) {
    return call(op::kSetPosition, std::to_string(held(x)) + ", " + std::to_string(held(y)));
}

}  // namespace

// The canvas size comes from the caller; the rest is read from the world at this moment and does
// not follow later changes of its settings or car.
HostState observe(const standin::World& world, Vector2 canvasSize) {
    HostState state;
    const auto value = [&world](const char* name) {
        const standin::Setting* setting = world.variables().find(name);
        // A variable that is not registered reads as 0.
        return setting == nullptr ? 0.0F : setting->value;
    };
    state.enabled = standin::boolView(value("Floorlock_Enabled"));
    state.render = standin::boolView(value("Floorlock_Render"));
    state.heightThreshold = value("Floorlock_HeightThreshold");
    state.downwardForce = value("Floorlock_DownwardForce");
    state.freeplay = world.game().inFreeplay();
    if (const standin::Car* car = world.game().car()) {
        state.carHeight = car->location.Z;
    }
    state.canvasSize = canvasSize;
    state.measure = world.drawing().textMeasure();
    return state;
}

// 350 and 3500 give "Height Threshold: 350.00, Downward Force: 3500.00".
std::string valuesLine(float heightThreshold, float downwardForce) {
    return "Height Threshold: " + fixedTwo(heightThreshold) +
           ", Downward Force: " + fixedTwo(downwardForce);
}

namespace {

// One draw as the rules make it, step by step: each host call logged, and a change armed for one
// of them applied the moment it is logged, so that every later read of a bound value sees it.
class Draw {
public:
    // The state is the draw's own, since a change may alter it. The change is not copied: it must
    // outlive this object, and null means none.
    Draw(HostState state, const ChangeDuring* change) : state_(std::move(state)), change_(change) {}

    std::vector<std::string> run() {
        // The gate: off, and not even the free-play question.
        if (!state_.enabled) {
            return calls_;
        }
        // If the switch goes off with this call, the callback's entries follow it and the draw
        // still goes on, because the gate above is already passed.
        emit(call(op::kIsInFreeplay));
        if (!state_.freeplay) {
            return calls_;
        }
        emit(call(op::kGetLocalCar));
        // Logged with no car too, as the question comes before the answer is known.
        emit(call(op::kIsNull));
        bool above = false;
        if (state_.carHeight) {
            // Read again, not the gate's value.
            if (state_.enabled) {
                emit(call(op::kSetStickyForce, "0.5, -2"));
            }
            emit(call(op::kGetLocation));
            // Above unless the threshold is at least the height, so NaN on either side is above.
            above = !(state_.heightThreshold >= *state_.carHeight);
            if (above) {
                // Read once for the three components, before the call is logged, so a change that
                // comes with kAddForce shows in the readout but not in this push.
                const float force = state_.downwardForce;
                // The zeros are products, not constants, so that they keep the sign and the NaN
                // that the multiplication gives. A force of 3500 gives 0, 0 and -3500.
                emit(call(op::kAddForce, standin::formatFloat(force * 0.0F) + ", " +
                                             standin::formatFloat(force * 0.0F) + ", " +
                                             standin::formatFloat(force * -1.0F) + ", 1"));
            }
        }
        // Read only now, so a change made during the push counts. The warning, in contrast, keeps
        // the answer found above even if the threshold changes later.
        if (state_.render) {
            readout(above);
        }
        return calls_;
    }

private:
    void emit(std::string entry) {
        // A prefix test that includes the bracket, so an operation whose name merely begins
        // another's does not match. It must come before the entry is moved away.
        const bool triggers = change_ != nullptr && entry.rfind(change_->operation + "(", 0) == 0;
        calls_.push_back(std::move(entry));
        // The count meets the occurrence once, so the change is applied at most once in a draw.
        if (triggers && ++seen_ == change_->occurrence) {
            apply();
        }
    }

    // The console's change: the bound value first, then the change callback, within the draw.
    void apply() {
        // A refused text uses up the occurrence but changes no value and calls no callback.
        const std::optional<float> value = consoleValue(change_->setting, change_->text);
        if (!value) {
            return;
        }
        if (change_->setting == "Floorlock_Enabled") {
            state_.enabled = standin::boolView(*value);
            // These entries go straight into the list, not through emit, so the callback's calls
            // neither count as occurrences nor set off the change again.
            for (std::string& entry : enabledChanged(state_)) {
                calls_.push_back(std::move(entry));
            }
        } else if (change_->setting == "Floorlock_Render") {
            state_.render = standin::boolView(*value);
        } else if (change_->setting == "Floorlock_HeightThreshold") {
            state_.heightThreshold = *value;
        } else if (change_->setting == "Floorlock_DownwardForce") {
            state_.downwardForce = *value;
        }
    }

    void readout(bool above) {
        emit(call(op::kSetColor, "0, 255, 0, 255"));
        // The values line is made after the first colour, from the bound values as they are then.
        const std::string values = valuesLine(state_.heightThreshold, state_.downwardForce);
        // Must agree with the 2.0F and 1.0F handed to measure below; the lines are drawn at "2,
        // 2".
        const char* measureScales = "2, 1";
        emit(textCall(op::kGetStringSize, kBanner, measureScales));
        emit(textCall(op::kGetStringSize, values, measureScales));
        emit(textCall(op::kGetStringSize, kWarning, measureScales));
        const Vector2F banner = state_.measure(kBanner, 2.0F, 1.0F);
        const Vector2F line = state_.measure(values, 2.0F, 1.0F);
        const Vector2F warning = state_.measure(kWarning, 2.0F, 1.0F);
        emit(call(op::kGetSize));
        const std::int64_t middle = state_.canvasSize.X / 2;
        const std::int64_t h1 = canvasInteger(banner.Y);
        const std::int64_t h2 = canvasInteger(line.Y);
        const std::int64_t h3 = canvasInteger(warning.Y);
        // Each line's measured middle: 50, then the previous middle plus its height plus 10.
        emit(position(middle - canvasInteger(banner.X) / 2, 50 - h1 / 2));
        emit(textCall(op::kDrawString, kBanner, "2, 2"));
        // With three heights of 20 the lines are placed at 40, 70 and 100. The sums are made in 64
        // bits from values already within 32, so they cannot overflow before being held.
        emit(position(middle - canvasInteger(line.X) / 2, held(h1 - h2 / 2 + 60)));
        emit(textCall(op::kDrawString, values, "2, 2"));
        if (above) {
            emit(call(op::kSetColor, "255, 0, 0, 255"));
            emit(position(middle - canvasInteger(warning.X) / 2, held(h1 + h2 - h3 / 2 + 70)));
            emit(textCall(op::kDrawString, kWarning, "2, 2"));
        }
    }

    HostState state_;
    const ChangeDuring* change_;
    int seen_ = 0;
    std::vector<std::string> calls_;
};

}  // namespace

std::optional<float> consoleValue(const std::string& setting, const std::string& text) {
    const std::optional<float> parsed = standin::parseConsoleNumber(text);
    // Every setting of the plug-in has bounds, within which nan lies nowhere.
    if (!parsed || std::isnan(*parsed)) {
        return std::nullopt;
    }
    // A name other than these two gets 1, the bound of the two switches. The bounds have to agree
    // with the rows in load.
    const float most = setting == "Floorlock_HeightThreshold" ? 2500.0F
                       : setting == "Floorlock_DownwardForce" ? 5000.0F
                                                              : 1.0F;
    // A parsed 1e30 becomes 2500 for the threshold and -1 becomes 0, while -0 keeps its sign
    // because it is not below 0.
    return std::clamp(*parsed, 0.0F, most);
}

// Takes the state by value, so a caller can use the same one for several draws.
std::vector<std::string> draw(HostState state, const ChangeDuring* change) {
    return Draw(std::move(state), change).run();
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
    // A setting is registered before it is bound, and the switch gets its callback before the next
    // setting begins. The drawable comes last.
    for (const Row& row : kRows) {
        calls.push_back(call(op::kRegisterCvar, standin::quote(row.name) + ", " +
                                                    standin::quote(row.defaultValue) + ", " +
                                                    standin::quote(row.description) +
                                                    ", true, true, 0, true, " +
                                                    standin::formatFloat(row.max) + ", true"));
        calls.push_back(call(op::kBindTo, std::string(row.name) + ", " + row.cell));
        // Wrapped in a string_view to compare characters; two bare pointers would compare
        // addresses.
        if (std::string_view(row.name) == "Floorlock_Enabled") {
            calls.push_back(call(op::kAddOnValueChanged, row.name));
        }
    }
    calls.push_back(call(op::kRegisterDrawable));
    return calls;
}

// Switched on, it makes no call. Switched off without a car it makes two, and with a car a third
// that sets the sticky force.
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
