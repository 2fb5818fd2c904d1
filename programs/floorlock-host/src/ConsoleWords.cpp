/*
 * Takes a console line apart into words, tells lines without a command from the rest, and reads
 * whole numbers strictly. isBlankOrComment works on what splitWords returns, so leading blanks are
 * gone by then.
 */
#include "hostprogram/ConsoleWords.h"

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
            // A quote without its partner runs to the end of the line. A closed pair with nothing
            // in it gives an empty word, which still counts.
            const std::size_t close = line.find('"', at + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            word = std::string(line.substr(at + 1, end - at - 1));
            at = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            // Quotes count only at the start of a word: a"b c" gives the two words a"b and c".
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

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
    // from_chars takes no blanks and no '+'; a '-' is refused here before it could wrap.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // "12x" stops short of the end, and 18446744073709551616 is one too large for 64 bits; both
    // are refused.
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace floorlock::host
