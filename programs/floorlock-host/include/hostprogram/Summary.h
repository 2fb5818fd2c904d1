#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>

#include "bakkesmod/wrappers/structs.h"
#include "hostprogram/FrameRecord.h"

// What a session's frames add up to, as the program prints it at the end.
namespace floorlock::host {

struct Summary {
    std::size_t frames = 0;
    double seconds = 0.0;
    double aboveWhileOn = 0.0;   // seconds the car spent above the threshold, plug-in on
    double aboveWhileOff = 0.0;  // and off
    bool hadCar = false;
    bool hadCarWhileOn = false;
    std::optional<float> highest;  // the highest height that was a number
    std::optional<float> highestWhileOn;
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
    // One drawn frame, after the car moved on, and whether the plug-in was on in it.
    void add(const FrameRecord& frame, bool pluginOn);
    const Summary& summary() const { return summary_; }

private:
    Summary summary_;
};

// The summary as the program prints it.
void printSummary(const Summary& summary, std::ostream& out);

}  // namespace floorlock::host
