/*
 * Formats numbers and text for SVG output. The classic locale keeps the decimal separator a point
 * whatever the global locale is.
 */
#include "hostprogram/Svg.h"

#include <iomanip>

namespace floorlock::host {

SvgWriter::SvgWriter() {
    out_.imbue(std::locale::classic());
    out_ << std::fixed << std::setprecision(1);
}

std::string opacityText(double opacity) {
    // A stream of its own leaves the writer's one-decimal setting alone: 0.125 gives "0.1250"
    // here, not "0.1".
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(4) << opacity;
    return text.str();
}

std::string escapeXml(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // One pass over the input, so the ampersand of an inserted entity is never escaped again:
    // "a<b" becomes "a&lt;b".
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

}  // namespace floorlock::host
