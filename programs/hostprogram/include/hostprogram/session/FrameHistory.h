#pragma once

#include <cstddef>
#include <vector>

#include "hostprogram/session/FrameSample.h"

// What a session remembers of its frames for its pictures, in memory that does not grow with
// the session's length.
namespace floorlock::hostprogram {

// The frames of a whole session, at a resolution that halves whenever it is full.
class FrameHistory {
public:
    static constexpr std::size_t kCapacity = 4096;

    void add(const FrameSample& frame);
    const std::vector<FrameSample>& samples() const { return samples_; }
    // How many frames each sample stands for, at most.
    std::size_t framesPerSample() const { return framesPerSample_; }

private:
    std::vector<FrameSample> samples_;
    std::size_t framesPerSample_ = 1;
    std::size_t pending_ = 0;  // frames merged into the last sample so far
};

}  // namespace floorlock::hostprogram
