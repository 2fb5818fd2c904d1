/*
 * Makes text fit for a message by writing bytes outside printable ASCII as \x and two hex digits.
 * The other functions all end in printable and differ in the quotes they add and in how much they
 * let through.
 */
#include "hostprogram/session/MessageText.h"

#include <array>

namespace floorlock::hostprogram {

std::string printable(std::string_view text, std::size_t longest) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    // The limit counts bytes of the input, not of the result: an escaped byte takes four
    // characters, and the dots come on top.
    const std::size_t kept = text.size() > longest ? longest : text.size();
    for (std::size_t index = 0; index < kept; ++index) {
        // A plain char may be negative, and shifting it would then give no valid index into kHex.
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte >= 0x20 && byte < 0x7f) {
            out.push_back(static_cast<char>(byte));
        } else {
            out += "\\x";
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        }
    }
    if (kept < text.size()) {
        out += "...";
    }
    return out;
}

std::string shown(std::string_view text) {
    return '"' + printable(text) + '"';
}

std::string printableWhole(std::string_view message) {
    return printable(message, message.size());
}

std::string withTypedTextShown(std::string_view message, std::string_view typed) {
    std::string quoted = "\"";
    quoted += typed;
    quoted += '"';
    std::string text(message);
    // Only the first quoted occurrence is replaced. The escapes put in here are printable
    // themselves, so the last pass leaves them as they are.
    if (const std::size_t at = text.find(quoted); at != std::string::npos) {
        text.replace(at, quoted.size(), shown(typed));
    }
    return printableWhole(text);
}

std::string shownPath(std::string_view path) {
    return '"' + printable(path, 4096) + '"';
}

}  // namespace floorlock::hostprogram
