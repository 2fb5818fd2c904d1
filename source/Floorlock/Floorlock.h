#pragma once

#include <memory>
#include <type_traits>

#include "PluginRecord.h"
#include "bakkesmod/plugin/bakkesmodplugin.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"

// Trains ground play in free play: while Floorlock_Enabled is on, every drawn frame makes the
// local car stick to the ground and pushes it down whenever it rises above a height threshold.
class Floorlock final : public BakkesMod::Plugin::BakkesModPlugin {
public:
    Floorlock() = default;
    // The host's callbacks hold this object's address, so it never moves or copies.
    Floorlock(const Floorlock&) = delete;
    Floorlock& operator=(const Floorlock&) = delete;

    void onLoad() override;

    // The change callback of Floorlock_Enabled lands here.
    void onEnabledChanged();
    // The drawable lands here once per drawn frame.
    void onDraw(CanvasWrapper canvas);

private:
    // The enforcement phase of a draw: false while Floorlock is off or the game is not in
    // free play, and the draw ends there. Releases the car handle before it returns.
    bool enforceGround();
    // The second phase, while Floorlock_Render is on.
    void drawReadout(CanvasWrapper& canvas) const;

    // Bound values: shared with the host, which keeps each equal to its setting.
    std::shared_ptr<bool> enabled;
    std::shared_ptr<bool> render;
    std::shared_ptr<float> heightThreshold;
    std::shared_ptr<float> downwardForce;
    // Set by the enforcement phase of a draw, read by the readout of the same draw.
    bool carAboveThreshold = false;
};

// The host destroys the plug-in through the control block made for this class and calls it
// through a vtable of exactly the two hooks: a virtual destructor would add slots to it.
static_assert(!std::has_virtual_destructor_v<Floorlock>);

extern "C" {
FLOORLOCK_EXPORT extern const floorlock::PluginRecord<Floorlock> exports;
FLOORLOCK_EXPORT std::shared_ptr<Floorlock>* getPlugin();
FLOORLOCK_EXPORT void deleteMe();
}
