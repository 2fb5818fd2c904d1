#pragma once

#include <string>

namespace floorlock {

// The readout's second line, "Height Threshold: 350.00, Downward Force: 3500.00" with the
// defaults: each float widened to double and written in fixed notation with two decimals,
// rounded from its exact value, never with an exponent, '-' only for a set sign bit, and no
// locale of the process involved. A value halfway between two hundredths rounds, and a NaN's
// text after "nan" reads, as the platform's classic-locale stream writes them. Made at its
// final length in one allocation.
std::string formatValuesText(float heightThreshold, float downwardForce);

}  // namespace floorlock
