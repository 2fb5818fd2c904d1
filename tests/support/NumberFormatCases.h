#pragma once

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "PlatformFixed.h"

namespace floorlock::support {

// The readout's values line for the two bound floats.
struct NumberFormatCase {
    const char* label;
    float threshold;
    float force;
    std::string values;
};

inline std::string valuesLine(const std::string& threshold, const std::string& force) {
    return "Height Threshold: " + threshold + ", Downward Force: " + force;
}

// A NaN whose sign bit is set, as a bound float holding the bits ffc00000 has it.
inline const float kNegativeNaN = std::bit_cast<float>(std::uint32_t{0xffc00000U});

inline std::vector<NumberFormatCase> numberFormatCases() {
    constexpr float kMax = std::numeric_limits<float>::max();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    return {
        {"Defaults", 350.0F, 3500.0F, "Height Threshold: 350.00, Downward Force: 3500.00"},
        {"LowerBounds", 0.0F, 0.0F, "Height Threshold: 0.00, Downward Force: 0.00"},
        {"UpperBounds", 2500.0F, 5000.0F, "Height Threshold: 2500.00, Downward Force: 5000.00"},
        {"RoundsFromTheFloatsValue", 1234.5678F, 12.345F,
         "Height Threshold: 1234.57, Downward Force: 12.35"},
        // 0.005 is held as 0.00499999988..., so it rounds down.
        {"JustBelowHalfAHundredth", 0.005F, -0.0F, "Height Threshold: 0.00, Downward Force: -0.00"},
        {"NoExponent", 1e20F, kMax,
         "Height Threshold: 100000002004087734272.00, Downward Force: "
         "340282346638528859811704183484516925440.00"},
        {"LargestNegative", -kMax, 1e-45F,
         "Height Threshold: -340282346638528859811704183484516925440.00, Downward Force: 0.00"},
        {"Negative", -1.5F, -1e-7F, "Height Threshold: -1.50, Downward Force: -0.00"},
        {"NegativeWhole", -350.0F, -0.0F, "Height Threshold: -350.00, Downward Force: -0.00"},
        // Around 2^53, where whole numbers stop being written in their integer form.
        {"WholeJustBelowTwoToThe53", 9007198717870080.0F, 9007199254740992.0F,
         "Height Threshold: 9007198717870080.00, Downward Force: 9007199254740992.00"},
        {"NegativeWholeAtTwoToThe53", -9007198717870080.0F, -9007199254740992.0F,
         "Height Threshold: -9007198717870080.00, Downward Force: -9007199254740992.00"},
        // Whole floats beyond 2^53, up to 2^64: no integer conversion may be asked to hold them
        // where it cannot.
        {"BeyondTwoToThe53", 1e17F, -1e17F,
         "Height Threshold: 99999998430674944.00, Downward Force: -99999998430674944.00"},
        {"TwoToThe63", 9223372036854775808.0F, -9223372036854775808.0F,
         "Height Threshold: 9223372036854775808.00, Downward Force: -9223372036854775808.00"},
        {"BeyondTwoToThe63", 1e19F, -9.3e18F,
         "Height Threshold: 9999999980506447872.00, Downward Force: -9300000300729368576.00"},
        {"NearTwoToThe64", 18446559355756085248.0F, -1.8e19F,
         "Height Threshold: 18446559355756085248.00, Downward Force: -18000000404716257280.00"},
        {"NearlyWhole", 349.99999F, 3500.001F, "Height Threshold: 350.00, Downward Force: 3500.00"},
        {"Infinities", kInf, -kInf, "Height Threshold: inf, Downward Force: -inf"},
        // How a value exactly halfway between two hundredths rounds, and what follows "nan", are
        // the platform's: the expectation is its own stream's (PlatformFixed.h).
        {"Halves", 0.125F, -0.375F, valuesLine(platformFixed(0.125F), platformFixed(-0.375F))},
        {"HalvesOfLargerNumbers", 1048575.875F, 2.5F,
         valuesLine(platformFixed(1048575.875F), "2.50")},
        // 2.675 is held as 2.67499995..., no tie: every platform writes 2.67.
        {"HalfAndNearlyHalf", 0.625F, 2.675F, valuesLine(platformFixed(0.625F), "2.67")},
        {"NaNs", kNaN, -kNaN, valuesLine(platformFixed(kNaN), platformFixed(-kNaN))},
        {"NegativeNaNBits", kNegativeNaN, 350.0F,
         valuesLine(platformFixed(kNegativeNaN), "350.00")},
        {"NaNWithAPayload", std::bit_cast<float>(std::uint32_t{0xffc00001U}),
         std::bit_cast<float>(std::uint32_t{0x7fc00001U}),
         valuesLine(platformFixed(std::bit_cast<float>(std::uint32_t{0xffc00001U})),
                    platformFixed(std::bit_cast<float>(std::uint32_t{0x7fc00001U})))},
    };
}

}  // namespace floorlock::support
