#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a session remembers of its frames for its pictures, in memory that does not grow with
// the session's length.
namespace floorlock_host {

// One drawn frame, after the car moved on; or, once the history is full, several neighbouring
// frames merged into one.
struct FrameRecord {
    double time = 0.0;     // seconds since the session began, at the end of the frame
    double seconds = 0.0;  // how long the frame (or the frames merged here) lasted
    bool hasCar = false;
    float height = 0.0F;     // the highest the car was in the frames merged here
    bool enforcing = false;  // Floorlock on, loaded and in free play in any of them
    float threshold = 0.0F;
    bool moved = false;  // the car was put somewhere (car spawn, car height) before it
};

// Something the script did, to be marked on the plot: a setting changed, a switch.
struct SessionMark {
    double time = 0.0;
    std::string text;
};

// The frames of a whole session, at a resolution that halves whenever it is full.
class FrameHistory {
public:
    static constexpr std::size_t kCapacity = 4096;

    void add(const FrameRecord& frame);
    const std::vector<FrameRecord>& records() const { return records_; }
    // How many frames each record stands for, at most.
    std::size_t framesPerRecord() const { return framesPerRecord_; }

private:
    std::vector<FrameRecord> records_;
    std::size_t framesPerRecord_ = 1;
    std::size_t pending_ = 0;  // frames merged into the last record so far
};

}  // namespace floorlock_host
