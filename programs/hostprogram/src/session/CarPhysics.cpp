#include "hostprogram/session/CarPhysics.h"

namespace floorlock::hostprogram {

void CarPhysics::reset() {
    velocity_ = 0.0F;
    boosting_ = false;
}

bool CarPhysics::jump(const standin::Car& car) {
    if (car.location.Z > physics::kRestHeight) {
        return false;
    }
    velocity_ = physics::kJumpSpeed;
    return true;
}

void CarPhysics::advance(standin::Car& car, float seconds) {
    float acceleration =
        boosting_ ? physics::kBoostAcceleration - physics::kGravity : -physics::kGravity;
    for (const standin::AppliedForce& applied : car.forces) {
        if (applied.mode == 1) {
            acceleration += applied.force.Z;
        }
    }
    // Used up, so that a long session keeps no history of its pushes.
    car.forces.clear();
    velocity_ += acceleration * seconds;
    car.location.Z += velocity_ * seconds;
    if (car.location.Z <= physics::kRestHeight) {
        // The ground stops the car; its sticky force only presses it harder onto the ground.
        car.location.Z = physics::kRestHeight;
        velocity_ = velocity_ < 0.0F ? 0.0F : velocity_;
    }
}

}  // namespace floorlock::hostprogram
