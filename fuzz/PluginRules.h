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
HostState observe(const standin::World& host, Vector2 canvasSize);

// The operations of onLoad: the four settings registered and bound, the change callback of
// Floorlock_Enabled, the drawable.
std::vector<std::string> load();
// The operations of one draw of the plug-in's drawable.
std::vector<std::string> draw(const HostState& state);
// The operations of one call of the change callback of Floorlock_Enabled.
std::vector<std::string> enabledChanged(const HostState& state);

// The values line as the rules write it: fixed point, two decimals, the C library's
// formatting in the classic locale, a NaN's sign from its sign bit.
std::string valuesLine(float heightThreshold, float downwardForce);

}  // namespace floorlock::fuzz::rules
