#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the console reads what a person types: the words of a line and whole numbers.
namespace floorlock::hostprogram {

// Splits a console line into words; a word in double quotes may hold blanks.
std::vector<std::string> splitWords(std::string_view line);

// What follows the line's first word, as splitWords reads it, without the blanks before it.
std::string_view afterFirstWord(std::string_view line);

// True for a line of no words, or one whose first word starts a comment (# or //).
bool isBlankOrComment(const std::vector<std::string>& words);

// A whole number as typed: decimal digits only, no sign, no blanks; none if the text is
// anything else or too large.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

}  // namespace floorlock::hostprogram
