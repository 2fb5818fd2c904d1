#include "hostprogram/pictures/Axis.h"

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace floorlock::hostprogram {

namespace {

// 10 to that power, exact for the powers a double holds exactly (up to 10^22) and correctly
// rounded for their inverses: no pow, whose last bit no runtime promises.
double powerOfTen(int power) {
    double exact = 1.0;
    for (int step = 0; step < (power < 0 ? -power : power) && step < 22; ++step) {
        exact *= 10.0;
    }
    if (power > 22 || power < -22) {
        return std::pow(10.0, power);
    }
    return power < 0 ? 1.0 / exact : exact;
}

// Values within rounding noise of each other count as equal, so that a range of exactly 2, 2.5
// or 5 times a power of ten takes that step however its division rounded.
constexpr double kSlack = 1e-9;

// The power p with 10^p <= value < 10^(p + 1); log10 may land a hair off at an exact power of
// ten, so its guess is checked against the powers themselves.
int decimalExponent(double value) {
    int power = static_cast<int>(std::floor(std::log10(value)));
    while (value / powerOfTen(power) >= 10.0 * (1.0 - kSlack)) {
        ++power;
    }
    while (value / powerOfTen(power) < 1.0 - kSlack) {
        --power;
    }
    return power;
}

}  // namespace

Axis::Axis(double highest) {
    // A fifth of it must be a normal number, for a power of ten to step by.
    if (!(highest >= 1e-300) || !std::isfinite(highest)) {
        highest = 1.0;
    }
    const double raw = highest / 5.0;
    const int power = decimalExponent(raw);
    const double mantissa = raw / powerOfTen(power);
    double factor = 10.0;
    for (const double candidate : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        if (mantissa <= candidate * (1.0 + kSlack)) {
            factor = candidate;
            break;
        }
    }
    // factor / 10^-p, not factor * 10^p: 10^-p is exact where 10^p is not.
    step_ = power < 0 ? factor / powerOfTen(-power) : factor * powerOfTen(power);
    const double steps = std::ceil(highest / step_ - 1e-9);
    top_ = steps * step_;
    ticks_ = static_cast<std::size_t>(steps) + 1;
    // The step's last digit: 2.5 x 10^p has one more than 1, 2 or 5 x 10^p.
    const int lastDigit = factor == 2.5 ? power - 1 : factor == 10.0 ? power + 1 : power;
    exponent_ = top_ >= 1e7;
    if (exponent_) {
        decimals_ = std::max(0, decimalExponent(top_) - lastDigit);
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

}  // namespace floorlock::hostprogram
