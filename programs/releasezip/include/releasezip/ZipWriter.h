#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A zip archive whose bytes follow from what it holds and nothing else: its entries in the
// order of their names, each stored as it is, at one fixed time, with fixed modes and no field
// that names its maker's user, folder or clock. Two packages of the same files are the same
// bytes, wherever and whenever they are made.
namespace floorlock::releasezip {

struct Entry {
    std::string name;     // its path in the archive, '/' between folders
    std::string content;  // its bytes
};

// The archive of those files, with the folders their names need as entries of their own, all
// dated `epoch` (seconds since 1970 in UTC, as SOURCE_DATE_EPOCH gives it; before 1980, the
// zip format's first day). Throws std::invalid_argument for a name that is empty, absolute,
// climbs out of the archive, is given twice, or a file too large for the format.
std::string zipArchive(std::vector<Entry> entries, std::int64_t epoch);

// The zip format's date and time of an instant, in UTC: the date in the high half.
std::uint32_t dosTime(std::int64_t epoch);

// The CRC-32 of the zip format.
std::uint32_t crc32(const std::string& bytes);

}  // namespace floorlock::releasezip
