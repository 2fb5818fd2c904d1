#pragma once

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

namespace floorlock::support {

// The platform's own fixed-point text of a number with two decimals: what a classic-locale
// string stream of this standard library writes. It is the reference where the rules leave the
// form to the platform: what follows "nan", and how a value halfway between two hundredths
// rounds. A NaN's sign is the rules' own, '-' for a set sign bit, which not every platform's
// stream keeps (mingw-w64's drops it).
inline std::string platformFixed(float value) {
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << std::fixed << std::setprecision(2) << static_cast<double>(value);
    std::string text = stream.str();
    if (std::isnan(value)) {
        text.erase(0, text.find_first_not_of('-'));
        if (std::signbit(value)) {
            text.insert(0, 1, '-');
        }
    }
    return text;
}

}  // namespace floorlock::support
