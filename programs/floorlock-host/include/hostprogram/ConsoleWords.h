#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the console reads what a person types: lines, words and numbers, and how it shows them
// back.
namespace floorlock::host {

// Splits a console line into words; a word in double quotes may hold blanks.
std::vector<std::string> splitWords(std::string_view line);

// True for a line of no words, or one whose first word starts a comment (# or //).
bool isBlankOrComment(const std::vector<std::string>& words);

// Reads one line ending in "\n", "\r\n" or a lone "\r"; false at the end of the input.
bool readLine(std::istream& in, std::string& line);

// Calls `each` with every line of the input and its number from 1, a leading byte-order mark
// left out, until the input ends or `each` returns false.
void forEachLine(std::istream& in,
                 const std::function<bool(std::size_t, const std::string&)>& each);

// A whole number as typed: decimal digits only, no sign, no blanks; none if the text is
// anything else or too large.
std::optional<std::uint64_t> parseWholeNumber(std::string_view text);

// Text from outside made fit to show in a message: bytes that are not printable ASCII as
// \xNN, and anything past `longest` characters cut, marked with "...".
std::string printable(std::string_view text, std::size_t longest = 80);

// printable() in double quotes.
std::string shown(std::string_view text);

// A path in a message: in double quotes, so that an empty one shows, printable and not cut.
std::string shownPath(std::string_view path);

}  // namespace floorlock::host
