// The release package's zip: the same bytes from the same files, whenever and by whomever it
// is made; each entry stored whole with its CRC, one fixed time and fixed modes, in name order
// with the folders its names need; and names a player's unzip would put elsewhere refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "releasezip/ZipWriter.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

using releasezip::Entry;

// Reads a little-endian number of up to four bytes, as the zip format stores them: it starts at
// the highest offset and shifts left, so the byte at the given position ends lowest. The bytes 50
// 4B 03 04 give 0x04034B50. The cast to unsigned char keeps a byte such as 0x90 from being
// sign-extended over the bits already read, and at() throws if the archive is cut short.
std::uint32_t field(const std::string& bytes, std::size_t at, std::size_t size) {
    std::uint32_t value = 0;
    for (std::size_t index = size; index > 0; --index) {
        value = (value << 8U) | static_cast<unsigned char>(bytes.at(at + index - 1));
    }
    return value;
}

// An entry as the archive's central directory and local header tell it, read back.
struct ReadEntry {
    std::string name;
    std::string content;
    std::uint32_t time = 0;
    std::uint32_t mode = 0;
};

// Reads from the back, as an unzip does: the end record gives the count and the offset of the
// central directory, and each directory record gives the offset of its local header. The 22 is the
// size of an end record with no comment.
std::vector<ReadEntry> readBack(const std::string& zip) {
    const std::size_t end = zip.size() - 22;
    EXPECT_EQ(field(zip, end, 4), 0x06054B50U) << "the end of the central directory, last";
    EXPECT_EQ(field(zip, end + 20, 2), 0U) << "no comment";
    const std::uint32_t count = field(zip, end + 10, 2);
    std::size_t at = field(zip, end + 16, 4);
    std::vector<ReadEntry> entries;
    for (std::uint32_t index = 0; index < count; ++index) {
        EXPECT_EQ(field(zip, at, 4), 0x02014B50U);
        EXPECT_EQ(field(zip, at + 10, 2), 0U) << "stored";
        EXPECT_EQ(field(zip, at + 30, 2), 0U) << "no extra field: no user, no folder, no clock";
        ReadEntry entry;
        entry.time = field(zip, at + 12, 4);
        const std::uint32_t size = field(zip, at + 24, 4);
        const std::uint32_t nameLength = field(zip, at + 28, 2);
        // The upper 16 bits of the external attributes hold the Unix mode, so 0x81A40000 reads
        // back as 0100644.
        entry.mode = field(zip, at + 38, 4) >> 16U;
        entry.name = zip.substr(at + 46, nameLength);
        const std::size_t local = field(zip, at + 42, 4);
        EXPECT_EQ(field(zip, local, 4), 0x04034B50U);
        // Four bytes take in the time and the date, two adjoining fields of two bytes each.
        EXPECT_EQ(field(zip, local + 10, 4), entry.time);
        EXPECT_EQ(field(zip, local + 28, 2), 0U) << "no extra field in the local header either";
        // The content follows the 30 fixed bytes and the name directly, which holds only with no
        // extra field. The uncompressed size serves as its length because the entry is stored.
        entry.content = zip.substr(local + 30 + nameLength, size);
        EXPECT_EQ(field(zip, local + 14, 4), releasezip::crc32(entry.content)) << entry.name;
        EXPECT_EQ(field(zip, at + 16, 4), releasezip::crc32(entry.content)) << entry.name;
        entries.push_back(entry);
        // A record is 46 fixed bytes and its name. Anything more after the name would misplace the
        // next read, and the next signature check would fail.
        at += 46 + nameLength;
    }
    return entries;
}

// Neither in name order nor listing any folder, so both must come from zipArchive. The explicit
// length 5 keeps the bytes after the first NUL, where a plain literal would end at "MZ".
const std::vector<Entry> kPackage = {{"plugins/settings/floorlock.set", "Floorlock\n"},
                                     {"plugins/Floorlock.dll", std::string("MZ\0\0\x90", 5)},
                                     {"plugins/Floorlock-README.txt", "read me\r\n"}};

TEST(ReleaseZipTest, HoldsEachFileWholeInNameOrderWithTheFoldersItNeeds) {
    const std::vector<ReadEntry> entries = readBack(releasezip::zipArchive(kPackage, 1766102400));
    std::vector<std::string> names;
    for (const ReadEntry& entry : entries) {
        names.push_back(entry.name);
        // A trailing slash marks a folder. The octal modes include the file type: 040000 for a
        // folder, 0100000 for a regular file.
        EXPECT_EQ(entry.mode, entry.name.back() == '/' ? 040755U : 0100644U) << entry.name;
        EXPECT_EQ(entry.time, releasezip::dosTime(1766102400)) << entry.name;
    }
    // The order is by byte value: a folder's name is a prefix of its contents' names and so
    // precedes them, '-' precedes '.', and 'F' precedes 's'.
    EXPECT_EQ(names, (std::vector<std::string>{"plugins/", "plugins/Floorlock-README.txt",
                                               "plugins/Floorlock.dll", "plugins/settings/",
                                               "plugins/settings/floorlock.set"}));
    EXPECT_EQ(entries[2].content, std::string("MZ\0\0\x90", 5)) << "every byte, a NUL too";
    EXPECT_EQ(entries[4].content, "Floorlock\n");
}

// The same files make the same bytes in any order given; another time, or other bytes, other.
TEST(ReleaseZipTest, TheSameFilesMakeTheSameBytes) {
    std::vector<Entry> reversed(kPackage.rbegin(), kPackage.rend());
    EXPECT_EQ(releasezip::zipArchive(kPackage, 1766102400),
              releasezip::zipArchive(reversed, 1766102400));
    // Two seconds apart, since the format cannot tell an even second from the odd one after it.
    EXPECT_NE(releasezip::zipArchive(kPackage, 1766102400),
              releasezip::zipArchive(kPackage, 1766102402));
    std::vector<Entry> changed = kPackage;
    changed[0].content = "Floorlock!\n";
    EXPECT_NE(releasezip::zipArchive(kPackage, 1766102400),
              releasezip::zipArchive(changed, 1766102400));
}

// The zip format's dates, in UTC: its first day for anything earlier, two seconds a step.
struct DateCase {
    const char* label;
    std::int64_t epoch;
    // The second is the one read back, so it is always even.
    unsigned year, month, day, hour, minute, second;
};

class ReleaseZipDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ReleaseZipDateTest, IsTheUtcDateAndTime) {
    const DateCase& c = GetParam();
    // The packed value holds, from the top, 7 bits of years since 1980, 4 of month, 5 of day, 5 of
    // hour, 6 of minute and 5 of half seconds. For 13:30:39 the last field is 19, which reads back
    // as 38.
    const std::uint32_t when = releasezip::dosTime(c.epoch);
    EXPECT_EQ((when >> 25U) + 1980U, c.year);
    EXPECT_EQ((when >> 21U) & 0xFU, c.month);
    EXPECT_EQ((when >> 16U) & 0x1FU, c.day);
    EXPECT_EQ((when >> 11U) & 0x1FU, c.hour);
    EXPECT_EQ((when >> 5U) & 0x3FU, c.minute);
    EXPECT_EQ((when & 0x1FU) * 2U, c.second);
}

// The last case packs 59 seconds as 29 and reads back 58, so rounding down never carries into the
// next year.
INSTANTIATE_TEST_SUITE_P(
    Dates, ReleaseZipDateTest,
    ::testing::Values(DateCase{"ARelease", 1797638400, 2026, 12, 19, 0, 0, 0},
                      DateCase{"OddSecondsRoundDown", 1797687039, 2026, 12, 19, 13, 30, 38},
                      DateCase{"LeapDay", 1709164800, 2024, 2, 29, 0, 0, 0},
                      DateCase{"TheFormatsFirstDay", 315532800, 1980, 1, 1, 0, 0, 0},
                      DateCase{"BeforeTheFormat", 0, 1980, 1, 1, 0, 0, 0},
                      DateCase{"TheLastSecondOfAYear", 1735689599, 2024, 12, 31, 23, 59, 58}),
    caseLabel<DateCase>);

// A name an unzip would put outside the folder it unzips into, or two entries of one name.
struct BadName {
    const char* label;
    // A list, because a clash of names takes two entries to show.
    std::vector<Entry> entries;
};

class ReleaseZipNameTest : public ::testing::TestWithParam<BadName> {};

TEST_P(ReleaseZipNameTest, IsRefused) {
    // Time 0 is itself accepted, as the BeforeTheFormat case shows, which leaves the names as the
    // reason for the throw.
    EXPECT_THROW(releasezip::zipArchive(GetParam().entries, 0), std::invalid_argument);
}

// In the Climbing case the first ".." only undoes "plugins"; the second leaves the folder. In the
// last case "plugins" would have to be a file and also the folder that "plugins/x" needs.
INSTANTIATE_TEST_SUITE_P(
    Names, ReleaseZipNameTest,
    ::testing::Values(BadName{"Empty", {{"", "x"}}}, BadName{"Absolute", {{"/plugins/x", "x"}}},
                      BadName{"Climbing", {{"plugins/../../x", "x"}}},
                      BadName{"Backslashes", {{"plugins\\x", "x"}}},
                      BadName{"ADrive", {{"C:/x", "x"}}},
                      BadName{"Twice", {{"plugins/x", "a"}, {"plugins/x", "b"}}},
                      BadName{"AFileAndAFolder", {{"plugins", "a"}, {"plugins/x", "b"}}}),
    caseLabel<BadName>);

}  // namespace
}  // namespace floorlock::test
