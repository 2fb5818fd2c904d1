#include "hostprogram/session/FrameHistory.h"

#include <cmath>

namespace floorlock::hostprogram {
namespace {

// Two neighbouring records as one: the later one's time and threshold, the highest and the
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
    // started being a number starts a record of its own, so that the plot shows the gap or
    // the jump.
    const bool mergeable = !records_.empty() && pending_ < framesPerRecord_ && !frame.moved &&
                           frame.hasCar == records_.back().hasCar &&
                           std::isfinite(frame.height) == std::isfinite(records_.back().height);
    if (mergeable) {
        records_.back() = merged(records_.back(), frame);
        ++pending_;
        return;
    }
    if (records_.size() == kCapacity) {
        // Full: every two neighbours become one, and each record stands for twice as many
        // frames from now on. A gap or a move shorter than a record then no longer shows.
        std::vector<FrameSample> halved;
        halved.reserve(kCapacity);
        for (std::size_t index = 0; index + 1 < records_.size(); index += 2) {
            halved.push_back(merged(records_[index], records_[index + 1]));
        }
        if (records_.size() % 2 != 0) {
            halved.push_back(records_.back());
        }
        records_ = std::move(halved);
        framesPerRecord_ *= 2;
    }
    records_.push_back(frame);
    pending_ = 1;
}

}  // namespace floorlock::hostprogram
