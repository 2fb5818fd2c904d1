/*
 * Builds an uncompressed zip. arrange must run first, to check the names, add folders and sort,
 * and dosTime gives the packed date that writeZip takes. writeZip passes the entries one by one to
 * writeEntry, which writes a local header and the file's bytes, goes back to fill in the CRC, and
 * adds a matching record to a directory string held in memory. That string and the end record
 * close the archive. Failures come back as a sentence, with an empty string for success.
 */
#include "releasezip/ZipWriter.h"

#include <algorithm>
#include <array>
#include <set>

namespace floorlock::releasezip {

namespace {

// Made on Unix (3) by a 2.0 writer, so that the modes below are read as Unix modes; 2.0 is
// what folders need.
constexpr std::uint32_t kVersionMadeBy = (3U << 8U) | 20U;
constexpr std::uint32_t kVersionNeeded = 20;
// Bit 11 of an entry's flags declares its name to be UTF-8.
constexpr std::uint32_t kUtf8Names = 1U << 11U;
// Octal Unix modes with the file type on top: a regular file, rw-r--r--, and below it a folder,
// rwxr-xr-x.
constexpr std::uint32_t kFileMode = 0100644U;
constexpr std::uint32_t kFolderMode = 040755U;
// The folder bit of the DOS attributes, for readers that go by those and not by the Unix mode.
constexpr std::uint32_t kMsDosFolder = 0x10U;

// Appends the low `bytes` bytes, lowest first, as zip wants: 0x04034B50 in 4 bytes becomes 50 4B
// 03 04. Higher bytes are dropped silently, so callers must know that the value fits.
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int byte = 0; byte < bytes; ++byte) {
        out += static_cast<char>((value >> (8 * byte)) & 0xFFU);
    }
}

// Whether the bytes are UTF-8, no sequence overlong, no surrogate, nothing past U+10FFFF.
bool isUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const auto first = static_cast<unsigned char>(text[at]);
        // The lead byte gives the length, and 0 marks a byte that cannot lead: 0x80 to 0xBF only
        // continue a sequence, 0xC0 and 0xC1 would start overlong ones, and 0xF5 upwards would
        // pass U+10FFFF.
        const std::size_t length = first < 0x80   ? 1
                                   : first < 0xC2 ? 0
                                   : first < 0xE0 ? 2
                                   : first < 0xF0 ? 3
                                   : first < 0xF5 ? 4
                                                  : 0;
        if (length == 0 || text.size() - at < length) {
            return false;
        }
        // The shift leaves the lead byte's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and
        // 4. So E2 82 AC starts as 2, grows to 0x82 and ends as 0x20AC.
        char32_t code = length == 1 ? first : first & (0x7FU >> length);
        for (std::size_t next = 1; next < length; ++next) {
            const auto byte = static_cast<unsigned char>(text[at + next]);
            if ((byte & 0xC0U) != 0x80U) {
                return false;
            }
            code = (code << 6U) | (byte & 0x3FU);
        }
        // The smallest code that needs this length; two-byte sequences need no bound, as overlong
        // ones were refused by their lead byte.
        const char32_t least = length == 3 ? 0x800 : length == 4 ? 0x10000 : 0;
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        at += length;
    }
    return true;
}

// A name in a message: quoted, and no more than a line's worth of it. Appended piece by piece:
// g++ 12 at -O3 sees a false overlap in a chain of operator+ on a temporary.
std::string shownName(std::string_view name) {
    std::string shown = "\"";
    shown += name.substr(0, 80);
    shown += name.size() > 80 ? "...\"" : "\"";
    return shown;
}

// Why a name may not be in the archive, or empty.
std::string whyNotAName(const std::string& name) {
    const std::string shown = shownName(name);
    // The headers give a name's length in two bytes.
    if (name.size() > 0xFFFF) {
        return shown + " is " + std::to_string(name.size()) +
               " bytes long: a zip's names are at most 65535";
    }
    if (!isUtf8(name)) {
        return shown + " is no UTF-8";
    }
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; })) {
        return shown + " holds a control character";
    }
    if (name.empty() || name.front() == '/' || name.find_first_of("\\:") != std::string::npos) {
        return shown + " is no relative path with '/' in it";
    }
    for (std::size_t start = 0; start < name.size();) {
        // With no further '/', find gives npos and min turns it into the name's end. In "a//b" the
        // second part starts on a '/' and comes out empty.
        const std::size_t end = std::min(name.find('/', start), name.size());
        const std::string part = name.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") {
            return shown + " has an empty, '.' or '..' part";
        }
        start = end + 1;
    }
    return "";
}

}  // namespace

std::optional<std::uint32_t> dosTime(std::int64_t epoch) {
    constexpr std::int64_t kFirstDay = 315532800;  // 1980-01-01, UTC
    constexpr std::int64_t kLast = 4354819198;     // 2107-12-31 23:59:58, UTC
    if (epoch > kLast) {
        return std::nullopt;
    }
    // From here on the value is positive, so the divisions and remainders below round down as the
    // calendar needs.
    const std::int64_t when = std::max(epoch, kFirstDay);
    const std::int64_t seconds = when % 86400;
    // The civil date of a day count since 1970 (Howard Hinnant's algorithm).
    const std::int64_t days = when / 86400 + 719468;
    // An era is 400 years, 146097 days. Years are counted from 1 March, which puts the leap day
    // last.
    const std::int64_t era = days / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    const std::int64_t day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    // Month index 0 is March, so 10 and 11 are January and February, which belong to the next
    // calendar year.
    const std::int64_t month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    const std::int64_t year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    // Seven bits of year since 1980, four of month, five of day: 1980-01-01 gives 0x0021.
    const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
    // Seconds are stored halved to fit five bits, so an odd second is rounded down.
    const auto time = static_cast<std::uint32_t>(
        ((seconds / 3600) << 11) | (((seconds / 60) % 60) << 5) | ((seconds % 60) / 2));
    // Written lowest byte first, this puts the time before the date, the order the headers use.
    return (date << 16U) | time;
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t before) {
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
    // Undoes the inversion that ended the call before, so a file's pieces can be chained; a
    // `before` of 0 starts afresh.
    std::uint32_t crc = ~before;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (crc >> 8U);
    }
    return ~crc;
}

std::string arrange(std::vector<Entry>& entries) {
    std::set<std::string> names;
    for (const Entry& entry : entries) {
        if (std::string why = whyNotAName(entry.name); !why.empty()) {
            return why;
        }
        if (!names.insert(entry.name).second) {
            return shownName(entry.name) + " is given twice";
        }
    }
    std::set<std::string> folders;
    for (const Entry& entry : entries) {
        // "a/b/c.txt" adds "a/" and "a/b/"; the set keeps a folder shared by several files single.
        for (std::size_t slash = entry.name.find('/'); slash != std::string::npos;
             slash = entry.name.find('/', slash + 1)) {
            folders.insert(entry.name.substr(0, slash + 1));
        }
    }
    for (const std::string& folder : folders) {
        if (names.count(folder.substr(0, folder.size() - 1)) != 0) {
            return shownName(std::string_view(folder).substr(0, folder.size() - 1)) +
                   " is a file and a folder";
        }
        // The empty file path is what tells writeEntry that this is a folder. Adding waits until
        // the loops over `entries` are done, as push_back may move its elements.
        entries.push_back(Entry{folder, "", 0});
    }
    // A folder's name, '/' included, begins the names of what it holds, so it sorts before them.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return "";
}

namespace {

constexpr const char* kTooLarge =
    "the archive would be 4 GiB or more, which a zip without ZIP64 cannot hold";

// A file's bytes into the archive as they are read, in pieces, and their CRC; why not, or empty.
std::string copied(filewriter::WholeFile& out, const Entry& entry, filewriter::System& system,
                   std::uint32_t& crc) {
    filewriter::File file = filewriter::kNoFile;
    std::error_code error = system.openToRead(entry.file, file);
    std::array<char, 65536> buffer{};
    std::uint64_t read = 0;
    // `got` starts at 1 only to enter the loop. Reading goes on at exactly entry.size, since only
    // a read of nothing shows the end, and stops once a grown file has given more.
    for (std::size_t got = 1; !error && got != 0 && out.ok() && read <= entry.size;) {
        error = system.read(file, buffer.data(), buffer.size(), got);
        crc = crc32(std::string_view(buffer.data(), got), crc);
        out.write(std::string_view(buffer.data(), got));
        read += got;
    }
    if (file != filewriter::kNoFile) {
        system.close(file);
    }
    if (!out.ok()) {
        return out.error();
    }
    if (error) {
        return "cannot read " + entry.file + ": " + error.message();
    }
    // The size already stands in the header written before the bytes, so any other length would
    // make that header false.
    return read == entry.size ? "" : "cannot read " + entry.file + ": it changed while it was read";
}

// One entry: its local header, its bytes as they are (method 0, stored) and then its CRC in
// the header, which its central directory entry, added to `directory`, repeats.
std::string writeEntry(filewriter::WholeFile& out, const Entry& entry, std::uint32_t time,
                       filewriter::System& system, std::string& directory) {
    const bool folder = entry.file.empty();
    const bool ascii = std::all_of(entry.name.begin(), entry.name.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Taken before the header is written: the CRC is patched relative to it, and the directory
    // points to it.
    const auto offset = out.size();
    const auto size = static_cast<std::uint32_t>(entry.size);
    if (offset > 0xFFFFFFFFU) {
        return kTooLarge;
    }
    std::string header;
    put(header, 0x04034B50U, 4);
    put(header, kVersionNeeded, 2);
    put(header, ascii ? 0 : kUtf8Names, 2);
    put(header, 0, 2);
    put(header, time, 4);
    // Holds the CRC's place until the bytes have been read.
    put(header, 0, 4);
    // Compressed and uncompressed size, equal because the bytes are stored as they are.
    put(header, size, 4);
    put(header, size, 4);
    put(header, static_cast<std::uint32_t>(entry.name.size()), 2);
    put(header, 0, 2);  // no extra field
    out.write(header + entry.name);
    std::uint32_t crc = 0;
    // A folder has no bytes, and its CRC stays 0, which is the CRC of nothing.
    if (std::string why = folder ? "" : copied(out, entry, system, crc); !why.empty()) {
        return why;
    }
    std::string crcBytes;
    put(crcBytes, crc, 4);
    // The CRC follows 14 bytes: signature 4, version 2, flags 2, method 2, time and date 4.
    out.writeAt(offset + 14, crcBytes);
    put(directory, 0x02014B50U, 4);
    put(directory, kVersionMadeBy, 2);
    // Both headers share the 26 bytes from the version needed to the extra field's length. Without
    // the signature the CRC's place moves from 14 to 10, and the zeros there are replaced.
    directory += header.substr(4, 26).replace(10, 4, crcBytes);
    put(directory, 0, 2);  // no comment
    put(directory, 0, 2);  // disk 0
    put(directory, 0, 2);  // no internal attributes
    // The Unix mode goes in the upper half and the DOS attributes in the low byte.
    put(directory, ((folder ? kFolderMode : kFileMode) << 16U) | (folder ? kMsDosFolder : 0U), 4);
    put(directory, static_cast<std::uint32_t>(offset), 4);
    directory += entry.name;
    return "";
}

}  // namespace

std::string writeZip(filewriter::WholeFile& out, const std::vector<Entry>& entries,
                     std::uint32_t time, filewriter::System& system) {
    std::string directory;
    for (const Entry& entry : entries) {
        if (std::string why = writeEntry(out, entry, time, system, directory); !why.empty()) {
            return why;
        }
    }
    const auto directoryAt = out.size();
    // Keeps the directory's offset and size within their four-byte fields.
    if (directoryAt + directory.size() > 0xFFFFFFFFU) {
        return kTooLarge;
    }
    std::string end;
    put(end, 0x06054B50U, 4);
    put(end, 0, 4);  // this disk, and the directory's
    // Entries on this disk, then in all. Two bytes hold at most kMostEntries, a limit the caller
    // must have kept.
    put(end, static_cast<std::uint32_t>(entries.size()), 2);
    put(end, static_cast<std::uint32_t>(entries.size()), 2);
    put(end, static_cast<std::uint32_t>(directory.size()), 4);
    put(end, static_cast<std::uint32_t>(directoryAt), 4);
    put(end, 0, 2);  // no comment
    out.write(directory + end);
    // Reports failed writes, the last one included; committing the output is left to the caller.
    return out.error();
}

}  // namespace floorlock::releasezip
