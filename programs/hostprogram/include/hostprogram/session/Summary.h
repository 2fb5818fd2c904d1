#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>

#include "bakkesmod/wrappers/structs.h"
#include "hostprogram/session/FrameSample.h"

// What a session's frames add up to, as the program prints it at the end.
namespace floorlock::hostprogram {

// Floorlock acts while it is loaded, switched on (Floorlock_Enabled) and the game is in free
// play; the summary, the plot and the canvas picture say "acted" for that alone.
struct Summary {
    std::size_t frames = 0;
    double seconds = 0.0;
    double actedSeconds = 0.0;
    double aboveWhileActing = 0.0;     // seconds the car spent above the threshold while it acted
    double aboveWhileNotActing = 0.0;  // and while it did not
    bool hadCar = false;
    bool hadCarWhileActing = false;
    std::optional<float> highest;  // the highest height that was a number
    std::optional<float> highestWhileActing;
    // Frames in which Floorlock pushed the car down, as the plot marks them, and of those, the
    // ones with a force of 0, which moves nothing.
    std::uint64_t pushedFrames = 0;
    std::uint64_t forcelessPushFrames = 0;
    // The first and the last frame whose height was no number (nan or an infinity).
    std::optional<std::size_t> firstNotANumber;
    std::optional<std::size_t> lastNotANumber;
    std::optional<StickyForceData> stickyForce;  // the car's at the end
};

// Whether the rules of the plug-in count the car as above the threshold: unless the threshold
// is at least the height, so that NaN on either side is above.
constexpr bool aboveThreshold(float height, float threshold) {
    return !(threshold >= height);
}

// Adds up the frames of a session as they are drawn.
class SessionStatistics {
public:
    // One drawn frame, after the car moved on.
    void add(const FrameSample& frame);
    const Summary& summary() const { return summary_; }

private:
    Summary summary_;
};

// The summary as the program prints it.
void printSummary(const Summary& summary, std::ostream& out);

}  // namespace floorlock::hostprogram
