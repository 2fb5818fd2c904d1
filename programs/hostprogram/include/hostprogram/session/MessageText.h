#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How the program shows, in its messages, text that came from outside: what a person typed, a
// file's lines, a path.
namespace floorlock::hostprogram {

// The most of one thing from outside (a typed word, a line) that a message shows.
inline constexpr std::size_t kLongestMessage = 240;

// Text from outside made fit to show in a message: bytes that are not printable ASCII as
// \xNN, and anything past `longest` characters cut, marked with "...".
std::string printable(std::string_view text, std::size_t longest = 80);

// printable() in double quotes.
std::string shown(std::string_view text);

// A path in a message: in double quotes, so that an empty one shows, printable and not cut.
std::string shownPath(std::string_view path);

// A message whose parts from outside were cut where they went in: whatever in it is not
// printable escaped, nothing cut, so that its reason is never lost.
std::string printableWhole(std::string_view message);

// A message of the host's console, which quotes what was typed as it came: that text shown as
// messages show it, printable and cut, and the rest whole.
std::string withTypedTextShown(std::string_view message, std::string_view typed);

}  // namespace floorlock::hostprogram
