#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace floorlock::support {

// What a host might set process-wide: a C locale with a decimal comma, if the machine has one,
// and a C++ global locale with a decimal comma and points between groups of three digits.
// Both are put back when this goes.
class CommaLocales {
public:
    CommaLocales()
        : previousCpp_(std::locale::global(std::locale(std::locale::classic(), new Numpunct))),
          previousC_(std::setlocale(LC_ALL, nullptr)) {
        for (const char* name :
             {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "German_Germany.1252", "de-DE"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr) {
                cLocale_ = name;
                break;
            }
        }
    }
    ~CommaLocales() {
        std::setlocale(LC_ALL, previousC_.c_str());
        std::locale::global(previousCpp_);
    }
    CommaLocales(const CommaLocales&) = delete;
    CommaLocales& operator=(const CommaLocales&) = delete;

    // The C locale set, or empty when the machine has none with a decimal comma.
    const std::string& cLocale() const { return cLocale_; }

private:
    class Numpunct : public std::numpunct<char> {
    protected:
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };

    std::locale previousCpp_;
    std::string previousC_;
    std::string cLocale_;
};

}  // namespace floorlock::support
