#include "Floorlock.h"

#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/structs.h"

namespace {

constexpr StickyForceData kStickyWhileEnforcing{0.5F, -2.0F};
constexpr StickyForceData kStickyAfterSwitchingOff{0.5F, 1.5F};
constexpr Vector kPushDirection{0.0F, 0.0F, -1.0F};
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
