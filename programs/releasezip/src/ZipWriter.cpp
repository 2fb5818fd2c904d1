/*
 * Builds a complete zip archive in memory, every entry stored uncompressed. The names are checked,
 * completed with their folders and sorted first; one pass then writes each local header with its
 * bytes into one string and the matching directory record into a second. That second string is
 * appended once all offsets are known, and the end record closes the archive. Because of the sort
 * and the single timestamp, the order in which entries are passed does not change the output.
 * Input that is refused throws std::invalid_argument, so no partial archive is returned.
 */
#include "releasezip/ZipWriter.h"

#include <algorithm>
#include <array>
#include <limits>
#include <set>
#include <stdexcept>

namespace floorlock::releasezip {

namespace {

constexpr std::uint16_t kVersionNeeded = 20;  // 2.0: folders
// Made on Unix (3) by a 2.0 writer, so that the modes below are read as Unix modes.
constexpr std::uint16_t kVersionMadeBy = (3U << 8U) | 20U;
// Octal Unix modes with the file type in the high bits: a regular file with rw-r--r--, and below
// it a folder with rwxr-xr-x.
constexpr std::uint32_t kFileMode = 0100644U;
constexpr std::uint32_t kFolderMode = 040755U;
constexpr std::uint32_t kMsDosFolder = 0x10U;

void put16(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFFU);
    out += static_cast<char>((value >> 8U) & 0xFFU);
}

// Low half first, so the signature 0x04034B50 comes out as the bytes 50 4B 03 04, whatever the
// byte order of the machine.
void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFFU);
    put16(out, value >> 16U);
}

std::uint32_t sizeOf(std::size_t size, const std::string& name) {
    // 0xFFFFFFFF in a 32-bit size or offset field is the marker for ZIP64, so the largest value
    // let through is 0xFFFFFFFE.
    if (size > std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::invalid_argument(name + " is too large for a zip archive without ZIP64");
    }
    return static_cast<std::uint32_t>(size);
}

// A name the archive may hold: relative, its folders separated by '/', never "..".
void checkName(const std::string& name) {
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos ||
        name.find(':') != std::string::npos) {
        throw std::invalid_argument("\"" + name + "\" is no relative path with '/' in it");
    }
    // The <= lets a trailing slash be seen: "a/" gives the part "a", then an empty part at start
    // 2, and is refused. Callers therefore cannot pass folders themselves, and a final '/' marks
    // only the entries added by withFolders.
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            throw std::invalid_argument("\"" + name + "\" has an empty, '.' or '..' part");
        }
        start = end + 1;
    }
}

// The folders the names need, each ending in '/', and the names themselves, in name order:
// a folder comes before what it holds.
std::vector<Entry> withFolders(std::vector<Entry> entries) {
    // Kept after the duplicate check, because the folder loop below looks up clashes in it.
    std::set<std::string> names;
    for (const Entry& entry : entries) {
        checkName(entry.name);
        if (!names.insert(entry.name).second) {
            throw std::invalid_argument("\"" + entry.name + "\" is given twice");
        }
    }
    std::set<std::string> folders;
    for (const Entry& entry : entries) {
        // "a/b/c.txt" yields "a/" and "a/b/"; the set keeps one of each however many files share
        // them.
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            folders.insert(entry.name.substr(0, slash + 1));
        }
    }
    for (const std::string& folder : folders) {
        // A file "a" beside "a/b" would need "a" to be both, which cannot be unpacked.
        if (names.count(folder.substr(0, folder.size() - 1)) != 0) {
            throw std::invalid_argument("\"" + folder + "\" is a file and a folder");
        }
        entries.push_back(Entry{folder, ""});
    }
    // "a/" is a prefix of "a/b" and so sorts before it. Names are unique by now, which leaves just
    // one possible order.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

}  // namespace

std::uint32_t crc32(const std::string& bytes) {
    // Built on the first call and shared by later ones; the language makes this initialisation
    // thread-safe. Each slot holds the effect of one byte value on the checksum, using the
    // bit-reversed CRC-32 polynomial.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t index = 0; index < 256; ++index) {
            std::uint32_t value = index;
            for (int bit = 0; bit < 8; ++bit) {
                value = (value & 1U) != 0 ? 0xEDB88320U ^ (value >> 1U) : value >> 1U;
            }
            entries[index] = value;
        }
        return entries;
    }();
    std::uint32_t crc = 0xFFFFFFFFU;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (crc >> 8U);
    }
    // Empty input skips the loop and gives 0, which is the checksum folder entries carry.
    return crc ^ 0xFFFFFFFFU;
}

std::uint32_t dosTime(std::int64_t epoch) {
    constexpr std::int64_t kFirstDay = 315532800;  // 1980-01-01, UTC
    constexpr std::int64_t kLastDay = 4354819199;  // 2107-12-31 23:59:59, UTC
    // Keeps year - 1980 within the seven bits it has, and the value positive, so that the
    // divisions below round down. Epoch 0 becomes 1980-01-01 and returns 0x00210000.
    const std::int64_t clamped = std::clamp(epoch, kFirstDay, kLastDay);
    std::int64_t days = clamped / 86400;
    const std::int64_t seconds = clamped % 86400;
    // The civil date of a day count since 1970 (Howard Hinnant's algorithm).
    days += 719468;
    // Day zero is now 1 March of year 0, which puts a leap day at the end of its year. An era is
    // 400 years, or 146097 days.
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Months count from March, so index 10 is January and belongs to the next civil year.
    // 1980-01-01 gives day 306 of its year, index 10, month 1, and the year goes from 1979 to
    // 1980.
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored in steps of two: 59 is written as 29 and reads back as 58.
    const auto time = static_cast<std::uint32_t>(
        ((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
    return (date << 16U) | time;
}

std::string zipArchive(std::vector<Entry> entries, std::int64_t epoch) {
    const std::uint32_t when = dosTime(epoch);
    std::string archive;
    std::string directory;
    const std::vector<Entry> all = withFolders(std::move(entries));
    for (const Entry& entry : all) {
        const bool folder = entry.name.back() == '/';
        const std::uint32_t size = sizeOf(entry.content.size(), entry.name);
        const std::uint32_t crc = crc32(entry.content);
        // Taken before the header is appended, so it points at this entry's local header; the
        // first entry gets 0.
        const std::uint32_t offset = sizeOf(archive.size(), entry.name);
        const auto nameLength = static_cast<std::uint32_t>(entry.name.size());
        // The local header, then the bytes as they are (method 0, stored).
        put32(archive, 0x04034B50U);
        put16(archive, kVersionNeeded);
        put16(archive, 0);  // no flags
        put16(archive, 0);  // stored
        put32(archive, when);
        put32(archive, crc);
        put32(archive, size);
        put32(archive, size);
        put16(archive, nameLength);
        put16(archive, 0);  // no extra field
        archive += entry.name;
        archive += entry.content;
        // Its central directory entry.
        put32(directory, 0x02014B50U);
        put16(directory, kVersionMadeBy);
        put16(directory, kVersionNeeded);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, when);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, nameLength);
        put16(directory, 0);  // no extra field
        put16(directory, 0);  // no comment
        put16(directory, 0);  // disk 0
        put16(directory, 0);  // no internal attributes
        // The Unix mode fills the upper half and the MS-DOS attributes the low byte: 0x81A40000
        // for a file, 0x41ED0010 for a folder.
        put32(directory,
              ((folder ? kFolderMode : kFileMode) << 16U) | (folder ? kMsDosFolder : 0U));
        put32(directory, offset);
        directory += entry.name;
    }
    // Must be read before the directory is appended. One file "a.txt" of 3 bytes puts it at 30 + 5
    // + 3 = 38.
    const std::uint32_t directoryAt = sizeOf(archive.size(), "the archive");
    archive += directory;
    const auto count = static_cast<std::uint32_t>(all.size());
    if (count > 0xFFFFU) {
        throw std::invalid_argument("too many entries for a zip archive without ZIP64");
    }
    // With no entries this record is the whole archive, 22 bytes long.
    put32(archive, 0x06054B50U);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, count);
    put16(archive, count);
    put32(archive, sizeOf(directory.size(), "the archive's directory"));
    put32(archive, directoryAt);
    put16(archive, 0);  // no comment
    return archive;
}

}  // namespace floorlock::releasezip
