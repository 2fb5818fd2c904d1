#include "Floorlock.h"

#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/structs.h"

namespace {

// Set again on every enforcing draw: the host may reset a car's record, and a new car has
// its own.
constexpr StickyForceData kStickyWhileEnforcing{0.5F, -2.0F};
// The car's normal stickiness, given back once when Floorlock is switched off.
constexpr StickyForceData kStickyAfterSwitchingOff{0.5F, 1.5F};
// Straight down, along the height axis; the setting gives the strength.
constexpr Vector kPushDirection{0.0F, 0.0F, -1.0F};
// The mode the host's AddForce takes for the push; what it means is the host's.
constexpr unsigned char kForceMode = 1;

}  // namespace

bool Floorlock::enforceGround() {
    // Nothing at all happens while off: not even the free-play question reaches the host.
    if (!*enabled || !gameService->IsInFreeplay()) {
        return false;
    }
    carAboveThreshold = false;
    CarWrapper car = gameService->GetLocalCar();
    if (car.IsNull()) {
        return true;
    }
    // Read afresh: a change callback may have run since the free-play question.
    if (*enabled) {
        car.SetStickyForce(kStickyWhileEnforcing);
    }
    const float height = car.GetLocation().Z;
    const float threshold = *heightThreshold;
    // Written so that a NaN on either side counts as above.
    if (!(threshold >= height)) {
        carAboveThreshold = true;
        const float force = *downwardForce;
        Vector push{kPushDirection.X * force, kPushDirection.Y * force, kPushDirection.Z * force};
        car.AddForce(push, kForceMode);
    }
    return true;
}

void Floorlock::onEnabledChanged() {
    if (*enabled) {
        return;
    }
    CarWrapper car = gameService->GetLocalCar();
    if (!car.IsNull()) {
        car.SetStickyForce(kStickyAfterSwitchingOff);
    }
}
