#pragma once

#include <optional>
#include <string>
#include <vector>

#include "standin/World.h"

// The fuzzer's own model of what Floorlock does, written from its rules and never from its
// code: given what the host holds, the host operations a draw or a switch-off callback must
// make, in order, as the stand-in logs them.
namespace floorlock::fuzz::rules {

// What the plug-in can learn from the host in one call.
struct HostState {
    bool enabled = false;
    bool render = false;
    float heightThreshold = 0.0F;
    float downwardForce = 0.0F;
    bool freeplay = false;
    std::optional<float> carHeight;  // none: no local car
    Vector2 canvasSize{};
    standin::TextMeasure measure;
};

// The host's current state, as the plug-in's bound values and the game show it.
HostState observe(const standin::World& world, Vector2 canvasSize);

// The operations of onLoad: the four settings registered and bound, the change callback of
// Floorlock_Enabled, the drawable.
std::vector<std::string> load();
// A setting the host's console changes while a draw runs, between two of its own steps: when
// the `occurrence`-th call of the operation in the draw is logged, before it does its work. The
// console holds the value to the setting's bounds, refuses nan, writes the bound values, then
// calls the change callbacks, which run inside the draw.
struct ChangeDuring {
    std::string operation;
    int occurrence = 1;
    std::string setting;
    std::string text;
};

// The value the console gives a setting of the plug-in for a text, or none when it refuses it.
std::optional<float> consoleValue(const std::string& setting, const std::string& text);

// The operations of one draw of the plug-in's drawable, with a change while it runs, if any:
// each bound value is read at its own step of the draw.
std::vector<std::string> draw(HostState state, const ChangeDuring* change = nullptr);
// The operations of one call of the change callback of Floorlock_Enabled.
std::vector<std::string> enabledChanged(const HostState& state);

// The values line as the rules write it: fixed point, two decimals, the C library's
// formatting in the classic locale, a NaN's sign from its sign bit.
std::string valuesLine(float heightThreshold, float downwardForce);

}  // namespace floorlock::fuzz::rules
