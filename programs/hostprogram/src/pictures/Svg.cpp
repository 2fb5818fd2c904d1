/*
 * Formats numbers and escapes text for SVG output. The writer's stream and the opacity text are
 * both pinned to the classic locale, because another locale could write a decimal comma or digit
 * grouping that SVG cannot read. Text goes through escapeXml, which consumes it from the front and
 * asks allowedCharacter how many bytes the next character takes, so its result holds only
 * characters that XML allows.
 */
#include "hostprogram/pictures/Svg.h"

#include <iomanip>
#include <string_view>

namespace floorlock::hostprogram {

SvgWriter::SvgWriter() {
    out_.imbue(std::locale::classic());
    out_ << std::fixed << std::setprecision(1);
}

// Uses a stream of its own with four decimals, because the writer's single decimal would turn an
// opacity of 0.04 into 0.0.
std::string opacityText(double opacity) {
    std::ostringstream text;
    text.imbue(std::locale::classic());
    text << std::fixed << std::setprecision(4) << opacity;
    return text.str();
}

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// The length of the UTF-8 sequence at the start of `text` if it encodes a character XML
// allows, or 0.
std::size_t allowedCharacter(std::string_view text) {
    // The cast matters where char is signed: a byte such as 0xE2 would otherwise be negative and
    // pass for ASCII. Index 0 is read unchecked, so the text must not be empty.
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char first = byte(0);
    if (first < 0x80) {
        return first >= 0x20 || first == '\t' || first == '\n' || first == '\r' ? 1 : 0;
    }
    std::size_t length = 0;
    char32_t code = 0;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and bytes above
    // 0xF4 because they lead past U+10FFFF.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        code = first & 0x1FU;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        code = first & 0x0FU;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        code = first & 0x07U;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the loop could read past
    // it.
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xC0U) != 0x80U) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        code = (code << 6U) | (byte(index) & 0x3FU);
    }
    // No overlong form, no surrogate, nothing past U+10FFFF, and neither U+FFFE nor U+FFFF.
    const char32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    const bool allowed = code >= least && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF) &&
                         code != 0xFFFE && code != 0xFFFF;
    return allowed ? length : 0;
}

}  // namespace

std::string escapeXml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    while (!text.empty()) {
        const char c = text.front();
        std::size_t used = 1;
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
                used = allowedCharacter(text);
                if (used == 0) {
                    // A byte no character of XML's begins with: one replacement character each.
                    escaped += kReplacement;
                    // Only the bad byte is skipped, so what follows it is looked at afresh: E2 82
                    // followed by '<' gives two replacement characters and then an escaped '<'.
                    used = 1;
                } else {
                    escaped.append(text.substr(0, used));
                }
        }
        text.remove_prefix(used);
    }
    return escaped;
}

}  // namespace floorlock::hostprogram
