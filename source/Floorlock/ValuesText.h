#pragma once

#include <cstddef>
#include <string>

namespace floorlock {

// The readout's second line, "Height Threshold: 350.00, Downward Force: 3500.00" with the
// defaults: each float widened to double and written in fixed notation with two decimals,
// rounded from its exact value, never with an exponent, '-' only for a set sign bit, and no
// locale of the process involved. A value halfway between two hundredths rounds, and a NaN's
// text after "nan" reads, as the platform's classic-locale stream writes them. Made at its
// final length in one allocation.
std::string formatValuesText(float heightThreshold, float downwardForce);

namespace detail {

// Writes a double as printf's "%.2f" does into a buffer of the size given, with its
// terminating null, and returns the length of the text or a negative number on failure. The
// platform's is the C library's snprintf.
using FixedPrinter = int (*)(char* buffer, std::size_t size, double value);

int platformPrinter(char* buffer, std::size_t size, double value);

// The line with the texts that are the platform's (a tie's digits, a NaN's suffix) asked of
// the printer given.
std::string formatValuesText(float heightThreshold, float downwardForce, FixedPrinter printer);

}  // namespace detail

}  // namespace floorlock
