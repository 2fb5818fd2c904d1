#pragma once

#include <cstddef>

#include "standin/World.h"

// The session's physics of the car's height, in the host's units (uu) and seconds. Only the
// vertical axis moves; the ground is the plane z = 0 and a resting car's origin lies
// kRestHeight above it. The host keeps the car's state (where it is, its sticky force, the
// pushes it was given); this keeps how it moves.
namespace floorlock::hostprogram {

namespace physics {
inline constexpr float kGravity = 650.0F;              // uu/s^2, downwards
inline constexpr float kRestHeight = 17.0F;            // uu
inline constexpr float kJumpSpeed = 500.0F;            // uu/s, given by a jump from the ground
inline constexpr float kBoostAcceleration = 991.667F;  // uu/s^2, upwards, while boosting
// AddForce's mode 1, the one the plug-in gives, is an acceleration F in uu/s^2 over the frame
// that follows the call. Other modes are kept but move nothing.
}  // namespace physics

class CarPhysics {
public:
    // A car that has just appeared, or been put somewhere: at rest, and not boosting.
    void reset();
    void stop() { velocity_ = 0.0F; }
    void setBoosting(bool boosting) { boosting_ = boosting; }
    bool boosting() const { return boosting_; }

    // Gives the car the jump speed if it stands on the ground; false if it cannot jump.
    bool jump(const standin::Car& car);
    // Moves the car on by one step of that many seconds: gravity, boost, the pushes it was
    // given since the last step (which are then used up), then ground contact.
    void advance(standin::Car& car, float seconds);

private:
    float velocity_ = 0.0F;
    bool boosting_ = false;
};

}  // namespace floorlock::hostprogram
