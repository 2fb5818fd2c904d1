#pragma once

#include <locale>
#include <sstream>
#include <string>

// What the session's pictures share: writing SVG text.
namespace floorlock::host {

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

// Text made safe for an XML document's character data and attribute values.
std::string escapeXml(const std::string& text);

// An opacity from 0 to 1 in four decimals, fine enough to tell every one of 256 steps apart.
std::string opacityText(double opacity);

}  // namespace floorlock::host
