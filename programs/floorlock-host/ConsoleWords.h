#pragma once

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

// How the console reads what a person types: lines, words, and how it shows them back.
namespace floorlock_host {

// Splits a console line into words; a word in double quotes may hold blanks.
std::vector<std::string> splitWords(std::string_view line);

// Reads one line ending in "\n", "\r\n" or a lone "\r"; false at the end of the input.
bool readLine(std::istream& in, std::string& line);

// Text from outside made fit to show in a message: bytes that are not printable ASCII as
// \xNN, and anything past `longest` characters cut, marked with "...".
std::string printable(std::string_view text, std::size_t longest = 80);

// printable() in double quotes.
std::string shown(std::string_view text);

}  // namespace floorlock_host
