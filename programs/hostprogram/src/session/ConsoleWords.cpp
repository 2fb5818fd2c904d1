/*
 * Cuts console lines into words, tells how far two words are apart and reads whole numbers.
 * splitWords and afterFirstWord share skipBlanks, which finds where a word starts, and wordAt,
 * which finds where it ends, so both cut a line at the same places. What afterFirstWord returns
 * points into the caller's line and lasts no longer than that line's characters.
 */
#include "hostprogram/session/ConsoleWords.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace floorlock::hostprogram {

namespace {

constexpr std::string_view kBlanks = " \t\r";

// Gives the line's size rather than npos when only blanks are left, so callers can compare it with
// the size or pass it to substr.
std::size_t skipBlanks(std::string_view line, std::size_t at) {
    const std::size_t next = line.find_first_not_of(kBlanks, at);
    return next == std::string_view::npos ? line.size() : next;
}

// The word that starts at `at`, and where the line goes on after it.
std::string_view wordAt(std::string_view line, std::size_t at, std::size_t& end) {
    // Needs `at` to be inside the line; both callers check that first.
    if (line[at] == '"') {
        // For `"a b" c` at 0 the closing quote is at 4: the word is `a b` and the line goes on at
        // 5. Without a closing quote the word runs to the line's end.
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

// Words past `most` are dropped. A quoted empty pair counts as a word, and each word moves `at`
// forward by at least one character, so the loop ends.
Words splitWords(std::string_view line, std::size_t most) {
    Words words;
    for (std::size_t at = skipBlanks(line, 0); at < line.size() && words.size() < most;
         at = skipBlanks(line, at)) {
        std::size_t end = at;
        words.push_back(wordAt(line, at, end));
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

// Looks at the first word after its quotes are gone. On an empty word substr(0, 1) gives an empty
// text, so such a line is no comment.
bool isBlankOrComment(const Words& words) {
    return words.empty() || words.front().substr(0, 1) == "#" || words.front().substr(0, 2) == "//";
}

// Counts insertions, removals, changed characters and swapped neighbours, with `atLeast` as the
// highest answer, so a result equal to it means "that far or farther".
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t atLeast) {
    // The lengths alone tell of words far apart, whatever their size: no table is made.
    if ((a.size() > b.size() ? a.size() - b.size() : b.size() - a.size()) >= atLeast) {
        return atLeast;
    }
    // Three rows of the table of the distances between the words' starts.
    std::vector<std::size_t> beforeLast(b.size() + 1);
    std::vector<std::size_t> last(b.size() + 1);
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        // From an empty start, j characters take j insertions.
        last[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t changed = last[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            row[j] = std::min({last[j] + 1, row[j - 1] + 1, changed});
            // Two swapped neighbours cost one step: "ab" to "ba" takes beforeLast[0] + 1 = 1,
            // where changing both characters would cost 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                row[j] = std::min(row[j], beforeLast[j - 2] + 1);
            }
        }
        // After both swaps `last` is the row just filled, `beforeLast` the one before it, and
        // `row` the oldest, which the next round overwrites.
        std::swap(beforeLast, last);
        std::swap(last, row);
    }
    return std::min(last[b.size()], atLeast);
}

std::optional<std::uint64_t> parseWholeNumber(std::string_view text) {
    // from_chars takes no blanks and no '+'; a '-' is refused here before it could wrap.
    if (text.empty() || text.front() < '0' || text.front() > '9') {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // A number too large for 64 bits sets ec; "12x" stops from_chars before the end. Both are
    // refused.
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

}  // namespace floorlock::hostprogram
