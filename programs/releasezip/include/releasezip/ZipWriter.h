#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filewriter/WholeFile.h"

// A zip archive whose bytes follow from what it holds and nothing else: its entries in the
// order of their names, each stored as it is, at one fixed time, with fixed modes and no field
// that names its maker's user, folder or clock. Two packages of the same files are the same
// bytes, wherever and whenever they are made. Only what every reader takes is written: no
// ZIP64, so no file of 4 GiB or more and at most 65,535 entries, names of UTF-8 marked so.
namespace floorlock::releasezip {

struct Entry {
    std::string name;  // its path in the archive, '/' between folders; a folder's ends in '/'
    std::string file;  // where its bytes are; none for a folder
    std::uint64_t size = 0;
};

inline constexpr std::uint64_t kLargestFile = 0xFFFFFFFEU;
inline constexpr std::size_t kMostEntries = 0xFFFF;

// The zip format's date and time of an instant in seconds since 1970, in UTC: the date in the
// high half. An instant before 1980, the format's first day, is dated that day; none after its
// last second, 2107-12-31 23:59:58, can be.
std::optional<std::uint32_t> dosTime(std::int64_t epoch);

// The zip format's CRC-32 of the bytes, going on from the CRC of the bytes before them.
std::uint32_t crc32(std::string_view bytes, std::uint32_t before = 0);

// Why the entries' names make no archive, or empty: each is relative UTF-8 with '/' between
// its parts, none of them empty, "." or "..", and no control character; none is given twice
// nor is both a file and a folder. The folders the names need are added, and all put in name
// order, a folder before what it holds.
std::string arrange(std::vector<Entry>& entries);

// The archive of the entries, as `arrange` left them, dated `time`, each file read through
// `system` in pieces as it is written to `out`; why it could not be, or empty.
std::string writeZip(filewriter::WholeFile& out, const std::vector<Entry>& entries,
                     std::uint32_t time, filewriter::System& system);

}  // namespace floorlock::releasezip
