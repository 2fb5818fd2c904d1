#pragma once

#include <locale>
#include <sstream>
#include <string>
#include <string_view>

// What the session's pictures share: writing SVG text.
namespace floorlock::hostprogram {

// Every number in the pictures: fixed, one decimal, classic locale, so that files read the
// same everywhere.
class SvgWriter {
public:
    SvgWriter();
    template <class T>
    SvgWriter& operator<<(const T& value) {
        out_ << value;
        return *this;
    }
    std::string str() const { return out_.str(); }

private:
    std::ostringstream out_;
};

// Text made safe for an XML document's character data and attribute values: the five markup
// characters escaped, and every byte that does not begin a character XML allows (a control
// character, invalid UTF-8, a surrogate, U+FFFE, U+FFFF) replaced by U+FFFD, so that a viewer
// opens the picture whatever a module drew.
std::string escapeXml(std::string_view text);

// An opacity from 0 to 1 in four decimals, fine enough to tell every one of 256 steps apart.
std::string opacityText(double opacity);

}  // namespace floorlock::hostprogram
