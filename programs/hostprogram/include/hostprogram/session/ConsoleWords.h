#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the console reads what a person types: the words of a line and whole numbers.
namespace floorlock::hostprogram {

// The words of a line, each a view into it; they are valid as long as the line is.
using Words = std::vector<std::string_view>;

// No command takes more words than this, one less: a line's words past it are never read, so
// that a line of many words costs no more than its own size.
inline constexpr std::size_t kMostWords = 5;

// Splits a console line into at most `most` words; a word in double quotes may hold blanks.
Words splitWords(std::string_view line, std::size_t most = kMostWords);

// What follows the line's first word, as splitWords reads it, without the blanks before it.
std::string_view afterFirstWord(std::string_view line);

// True for a line of no words, or one whose first word starts a comment (# or //).
bool isBlankOrComment(const Words& words);

// How many single-character slips (a character left out, added, changed, or two swapped) turn
// one word into the other; `atLeast` or more once it is that many.
std::size_t editDistance(std::string_view a, std::string_view b, std::size_t atLeast);

// A whole number as typed: decimal digits only, no sign, no blanks; none if the text is
// anything else or too large.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

}  // namespace floorlock::hostprogram
