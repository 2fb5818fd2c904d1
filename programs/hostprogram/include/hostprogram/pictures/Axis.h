#pragma once

#include <cstddef>
#include <string>

namespace floorlock::hostprogram {

// The ticks of an axis from 0 to at least `highest`: about five steps of 1, 2, 2.5 or 5 times a
// power of ten, with labels that tell every tick from its neighbours at any magnitude: plain
// numbers with as many decimals as the step needs, and from ten million up the exponent form.
class Axis {
public:
    // `highest` is taken as 1 when it is not a positive number, or is too small to step by.
    explicit Axis(double highest);
    double top() const { return top_; }
    double step() const { return step_; }
    // The number of ticks, 0 and the top included.
    std::size_t ticks() const { return ticks_; }
    double tick(std::size_t index) const { return static_cast<double>(index) * step_; }
    std::string label(double value) const;

private:
    double step_ = 1.0;
    double top_ = 1.0;
    std::size_t ticks_ = 2;
    int decimals_ = 0;
    bool exponent_ = false;
};

}  // namespace floorlock::hostprogram
