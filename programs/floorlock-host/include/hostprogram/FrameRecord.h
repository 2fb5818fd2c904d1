#pragma once

// One drawn frame as the session's pictures need it, after the car moved on; or, once the
// history is full, several neighbouring frames merged into one.
namespace floorlock::host {

struct FrameRecord {
    double time = 0.0;     // seconds since the session began, at the end of the frame
    double seconds = 0.0;  // how long the frame (or the frames merged here) lasted
    bool hasCar = false;
    float height = 0.0F;     // the highest the car was in the frames merged here; nan or inf
                             // when its height was no number
    bool enforcing = false;  // Floorlock on, loaded and in free play in any of them
    bool pushed = false;     // Floorlock pushed the car down in any of them
    float threshold = 0.0F;
    bool moved = false;  // the car was put somewhere (car spawn, car height) before it
};

}  // namespace floorlock::host
