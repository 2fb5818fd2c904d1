#pragma once

#include <optional>

// What held when a frame was drawn, and what Floorlock did in it by its rules: the one answer
// that the summary, the plot and the canvas picture each put in their own words.
namespace floorlock::hostprogram {

// What the plug-in could see in a frame, and the car where it saw it.
struct FrameState {
    bool pluginLoaded = false;
    bool enabled = false;  // Floorlock_Enabled, as its bound value reads it
    bool render = false;   // Floorlock_Render
    bool freeplay = false;
    float threshold = 0.0F;
    float force = 0.0F;
    std::optional<float> height;  // none: no car
};

// What Floorlock did in a frame: the first of these that holds. It acts while it is loaded,
// switched on and the game is in free play, and draws its readout too while Floorlock_Render
// is on.
enum class Activity { NotLoaded, Off, OutsideFreeplay, ActedWithoutReadout, ActedWithReadout };

constexpr Activity activityIn(const FrameState& state) {
    if (!state.pluginLoaded) {
        return Activity::NotLoaded;
    }
    if (!state.enabled) {
        return Activity::Off;
    }
    if (!state.freeplay) {
        return Activity::OutsideFreeplay;
    }
    return state.render ? Activity::ActedWithReadout : Activity::ActedWithoutReadout;
}

constexpr bool acted(Activity activity) {
    return activity == Activity::ActedWithoutReadout || activity == Activity::ActedWithReadout;
}

}  // namespace floorlock::hostprogram
