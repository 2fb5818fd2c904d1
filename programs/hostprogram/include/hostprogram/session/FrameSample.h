#pragma once

#include <cstdint>

// One drawn frame as the session's pictures need it, after the car moved on; or, once the
// history is full, several neighbouring frames merged into one, which keeps what each of them
// was: the highest and the lowest height, and how many of them Floorlock acted or pushed in.
namespace floorlock::hostprogram {

struct FrameSample {
    double time = 0.0;     // seconds since the session began, at the end of the frame
    double seconds = 0.0;  // how long the frame (or the frames merged here) lasted
    std::uint64_t frames = 1;
    bool hasCar = false;
    float height = 0.0F;  // the highest the car was; nan or inf when its height was no number
    float lowest = 0.0F;  // the lowest
    // Frames in which Floorlock acted: it was loaded, switched on, and the game in free play.
    std::uint64_t actedFrames = 0;
    // Frames in which it pushed the car down, and of those, with a force of 0, moving nothing.
    std::uint64_t pushedFrames = 0;
    std::uint64_t forcelessPushFrames = 0;
    float threshold = 0.0F;
    bool moved = false;  // the car was put somewhere (car spawn, car height) before it

    bool actedThroughout() const { return actedFrames == frames; }
    bool actedInPart() const { return actedFrames != 0 && actedFrames != frames; }
};

}  // namespace floorlock::hostprogram
