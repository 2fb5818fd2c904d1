#include "hostprogram/ConsoleWords.h"

#include <array>
#include <charconv>
#include <system_error>

namespace floorlock::host {

std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        std::string word;
        if (line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            word = std::string(line.substr(at + 1, end - at - 1));
            at = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t end = line.find_first_of(" \t\r", at);
            const std::size_t stop = end == std::string_view::npos ? line.size() : end;
            word = std::string(line.substr(at, stop - at));
            at = stop;
        }
        words.push_back(std::move(word));
    }
    return words;
}

bool isBlankOrComment(const std::vector<std::string>& words) {
    return words.empty() || words.front().rfind('#', 0) == 0 || words.front().rfind("//", 0) == 0;
}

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

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
    // from_chars takes no blanks and no '+'; a '-' is refused here before it could wrap.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

std::string printable(std::string_view text, std::size_t longest) {
    static constexpr std::array<char, 16> kHex = {'0', '1', '2', '3', '4', '5', '6', '7',
                                                  '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    std::string out;
    const std::size_t kept = text.size() > longest ? longest : text.size();
    for (std::size_t index = 0; index < kept; ++index) {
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

std::string shownPath(std::string_view path) {
    return '"' + printable(path, 4096) + '"';
}

}  // namespace floorlock::host
