#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <string>

// How the program reads a script, a config file or standard input line by line.
namespace floorlock::host {

// Reads one line ending in "\n", "\r\n" or a lone "\r"; false at the end of the input.
bool readLine(std::istream& in, std::string& line);

// Calls `each` with every line of the input and its number from 1, a leading byte-order mark
// left out, until the input ends or `each` returns false.
void forEachLine(std::istream& in,
                 const std::function<bool(std::size_t, const std::string&)>& each);

}  // namespace floorlock::host
