/*
 * Chooses a round step that divides a plot's axis into about five parts, and writes the labels to
 * match. The constructor works out step, top, tick count and decimals once, and label() relies on
 * them. From a top of 1e7 on, labels change to exponents.
 */
#include "hostprogram/Axis.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace floorlock::host {

// A highest of 2300 gives raw 460, step 500, top 2500 and 6 ticks, the one at 0 included.
Axis::Axis(double highest) {
    if (!(highest > 0.0) || !std::isfinite(highest)) {
        highest = 1.0;
    }
    const double raw = highest / 5.0;
    const int power = static_cast<int>(std::floor(std::log10(raw)));
    const double magnitude = std::pow(10.0, power);
    double factor = 10.0;
    for (const double candidate : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (raw <= candidate * magnitude) {
            factor = candidate;
            break;
        }
    }
    step_ = factor * magnitude;
    // The small allowance keeps a rounding error, as in 5.0000000001, from adding an empty sixth
    // step.
    const double steps = std::ceil(highest / step_ - 1e-9);
    top_ = steps * step_;
    ticks_ = static_cast<std::size_t>(steps) + 1;
    // The step's last digit: 2.5 x 10^p has one more than 1, 2 or 5 x 10^p.
    const int lastDigit = factor == 2.5 ? power - 1 : factor == 10.0 ? power + 1 : power;
    exponent_ = top_ >= 1e7;
    if (exponent_) {
        const int topPower = static_cast<int>(std::floor(std::log10(top_)));
        // A step of 5e6 under a top of 2.5e7 needs 7 - 6 = 1 decimal, as in "2.5e+07".
        decimals_ = std::max(0, topPower - lastDigit);
    } else {
        decimals_ = std::max(0, -lastDigit);
    }
}

std::string Axis::label(double value) const {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    if (exponent_ && value != 0.0) {
        text << std::scientific << std::setprecision(decimals_) << value;
    } else {
        text << std::fixed << std::setprecision(exponent_ ? 0 : decimals_) << value;
    }
    return text.str();
}

}  // namespace floorlock::host
