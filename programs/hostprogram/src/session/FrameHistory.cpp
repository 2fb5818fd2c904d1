#include "hostprogram/session/FrameHistory.h"

#include <cmath>

namespace floorlock::hostprogram {
namespace {

// Two neighbouring samples as one: the later one's time and threshold, the highest and the
// lowest height, a height that was no number winning, so that its gap shows, and the counts of
// both.
FrameSample merged(const FrameSample& earlier, const FrameSample& later) {
    FrameSample both = later;
    both.seconds = earlier.seconds + later.seconds;
    both.frames = earlier.frames + later.frames;
    both.hasCar = earlier.hasCar || later.hasCar;
    if (earlier.hasCar &&
        (!later.hasCar || !std::isfinite(earlier.height) || earlier.height > later.height)) {
        both.height = earlier.height;
    }
    if (earlier.hasCar && (!later.hasCar || earlier.lowest < later.lowest)) {
        both.lowest = earlier.lowest;
    }
    both.actedFrames = earlier.actedFrames + later.actedFrames;
    both.pushedFrames = earlier.pushedFrames + later.pushedFrames;
    both.forcelessPushFrames = earlier.forcelessPushFrames + later.forcelessPushFrames;
    both.moved = earlier.moved || later.moved;
    return both;
}

}  // namespace

void FrameHistory::add(const FrameSample& frame) {
    // A frame without a car, one the car was put into, or one where its height stopped or
    // started being a number starts a sample of its own, so that the plot shows the gap or
    // the jump.
    const bool mergeable = !samples_.empty() && pending_ < framesPerSample_ && !frame.moved &&
                           frame.hasCar == samples_.back().hasCar &&
                           std::isfinite(frame.height) == std::isfinite(samples_.back().height);
    if (mergeable) {
        samples_.back() = merged(samples_.back(), frame);
        ++pending_;
        return;
    }
    if (samples_.size() == kCapacity) {
        // Full: every two neighbours become one, and each sample stands for twice as many
        // frames from now on. A gap or a move shorter than a sample then no longer shows.
        std::vector<FrameSample> halved;
        halved.reserve(kCapacity);
        for (std::size_t index = 0; index + 1 < samples_.size(); index += 2) {
            halved.push_back(merged(samples_[index], samples_[index + 1]));
        }
        if (samples_.size() % 2 != 0) {
            halved.push_back(samples_.back());
        }
        samples_ = std::move(halved);
        framesPerSample_ *= 2;
    }
    samples_.push_back(frame);
    pending_ = 1;
}

}  // namespace floorlock::hostprogram
