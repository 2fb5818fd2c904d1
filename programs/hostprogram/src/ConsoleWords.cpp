/*
 * Cuts a console line into words and reads whole numbers strictly. splitWords and afterFirstWord
 * share the same helpers, so they agree on where the first word ends, quotes included.
 * afterFirstWord returns a view into the caller's text, while splitWords copies.
 */
#include "hostprogram/ConsoleWords.h"

#include <charconv>
#include <system_error>

namespace floorlock::hostprogram {

namespace {

constexpr std::string_view kBlanks = " \t\r";

// Gives line.size() instead of npos when nothing is left, so callers can compare and cut with it.
std::size_t skipBlanks(std::string_view line, std::size_t at) {
    const std::size_t next = line.find_first_not_of(kBlanks, at);
    return next == std::string_view::npos ? line.size() : next;
}

// The word that starts at `at`, and where the line goes on after it.
std::string_view wordAt(std::string_view line, std::size_t at, std::size_t& end) {
    // Needs `at` inside the line. For `"a b" c` the word is `a b` and end is 5, past the closing
    // quote; an unclosed quote runs to the line's end.
    if (line[at] == '"') {
        const std::size_t close = line.find('"', at + 1);
        const std::size_t stop = close == std::string_view::npos ? line.size() : close;
        end = close == std::string_view::npos ? line.size() : close + 1;
        return line.substr(at + 1, stop - at - 1);
    }
    const std::size_t stop = line.find_first_of(kBlanks, at);
    end = stop == std::string_view::npos ? line.size() : stop;
    return line.substr(at, end - at);
}

}  // namespace

std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    // wordAt moves end on by at least one character, so the loop finishes. `""` counts as an empty
    // word.
    for (std::size_t at = skipBlanks(line, 0); at < line.size(); at = skipBlanks(line, at)) {
        std::size_t end = at;
        words.emplace_back(wordAt(line, at, end));
        at = end;
    }
    return words;
}

std::string_view afterFirstWord(std::string_view line) {
    const std::size_t at = skipBlanks(line, 0);
    if (at == line.size()) {
        return {};
    }
    std::size_t end = at;
    wordAt(line, at, end);
    return line.substr(skipBlanks(line, end));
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
    // Overflow sets ec, and `12x` leaves ptr short of end.
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace floorlock::hostprogram
