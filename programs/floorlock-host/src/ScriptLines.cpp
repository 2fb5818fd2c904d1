/*
 * Reads text line by line, taking LF, CR LF or a lone CR as the end, and hands each line with its
 * number, from 1, to a callback until that returns false.
 */
#include "hostprogram/ScriptLines.h"

#include <string_view>

namespace floorlock::host {

bool readLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        any = true;
        if (c == '\n') {
            return true;
        }
        if (c == '\r') {
            if (in.peek() == '\n') {
                in.get();
            }
            return true;
        }
        line.push_back(static_cast<char>(c));
    }
    // A last line without an ending still counts, while a final ending is not followed by an extra
    // empty line.
    return any;
}

void forEachLine(std::istream& in,
                 const std::function<bool(std::size_t, const std::string&)>& each) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::size_t number = 0;
    for (std::string line; readLine(in, line);) {
        ++number;
        if (number == 1 && line.rfind(kByteOrderMark, 0) == 0) {
            line.erase(0, kByteOrderMark.size());
        }
        if (!each(number, line)) {
            return;
        }
    }
}

}  // namespace floorlock::host
