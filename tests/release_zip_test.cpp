// The release package's zip: the same bytes from the same files, whenever and by whomever it
// is made; each entry stored whole with its CRC, one fixed time and fixed modes, in name order
// with the folders its names need, as another reader reads it too; and what would make no zip
// every reader takes, or a wrong one, refused with nothing written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Capability.h"
#include "CaseLabel.h"
#include "FileContent.h"
#include "ProgramRunner.h"
#include "ScratchFolder.h"
#include "releasezip/ZipWriter.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

namespace fs = std::filesystem;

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

// The CRC-32 of the zip format, at its standard check value and a few more: its polynomial,
// its first and final inversions, and a CRC carried on from the bytes before.
TEST(ReleaseZipTest, TheCrcIsTheFormatsOwn) {
    EXPECT_EQ(releasezip::crc32(""), 0U);
    EXPECT_EQ(releasezip::crc32("a"), 0xE8B7BE43U);
    EXPECT_EQ(releasezip::crc32("123456789"), 0xCBF43926U);
    EXPECT_EQ(releasezip::crc32("6789", releasezip::crc32("12345")), 0xCBF43926U);
    EXPECT_EQ(releasezip::crc32(std::string(32, '\0')), 0x190A55ADU);
}

// An entry as the archive's central directory and its local header tell it, read back: both
// must say the same of it.
struct ReadEntry {
    std::string name;
    std::string content;
    std::uint32_t time = 0;
    std::uint32_t flags = 0;
    std::uint32_t madeBy = 0;
    std::uint32_t attributes = 0;
};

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
        entry.madeBy = field(zip, at + 4, 2);
        entry.flags = field(zip, at + 8, 2);
        entry.time = field(zip, at + 12, 4);
        const std::uint32_t size = field(zip, at + 24, 4);
        const std::uint32_t nameLength = field(zip, at + 28, 2);
        entry.attributes = field(zip, at + 38, 4);
        entry.name = zip.substr(at + 46, nameLength);
        const std::size_t local = field(zip, at + 42, 4);
        EXPECT_EQ(field(zip, local, 4), 0x04034B50U);
        EXPECT_EQ(zip.substr(local + 6, 24), zip.substr(at + 8, 24))
            << entry.name << ": the local header's flags, time, CRC and sizes are the directory's";
        EXPECT_EQ(field(zip, local + 28, 2), 0U) << "no extra field in the local header either";
        entry.content = zip.substr(local + 30 + nameLength, size);
        EXPECT_EQ(field(zip, at + 16, 4), releasezip::crc32(entry.content)) << entry.name;
        entries.push_back(entry);
        at += 46 + nameLength;
    }
    return entries;
}

// A package made by floorlock-zip from files of a test's own folder, as a person runs it.
class ZipProgramTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(folder_.path() / "runs"); }
    fs::path file(const std::string& name, const std::string& content) const {
        return folder_.file(name, content);
    }
    ProgramRun zip(const std::vector<std::string>& arguments,
                   const std::vector<std::string>& launcher = {}) const {
        return runProgram(FLOORLOCK_ZIP_PROGRAM, arguments, "", folder_.path() / "runs",
                          folder_.path(), launcher);
    }
    // The package of the three files of a release, dated `epoch`.
    std::string package(const std::string& epoch, const std::string& name = "out.zip") const {
        file("set", "Floorlock\n");
        file("dll", std::string("MZ\0\0\x90", 5));
        file("guide", "read me\r\n");
        const ProgramRun run =
            zip({name, epoch, "plugins/settings/floorlock.set=set", "plugins/Floorlock.dll=dll",
                 "plugins/Floorlock-README.txt=guide"});
        EXPECT_EQ(run.status, 0) << run.errors;
        return contentOf(folder_.path() / name);
    }
    ScratchFolder folder_;
};

TEST_F(ZipProgramTest, HoldsEachFileWholeInNameOrderWithTheFoldersItNeeds) {
    const std::vector<ReadEntry> entries = readBack(package("1766102400"));
    std::vector<std::string> names;
    for (const ReadEntry& entry : entries) {
        names.push_back(entry.name);
        const bool folder = entry.name.back() == '/';
        EXPECT_EQ(entry.attributes, folder ? (040755U << 16U) | 0x10U : 0100644U << 16U)
            << entry.name << ": Unix modes, and the DOS folder bit for a folder";
        EXPECT_EQ(entry.madeBy >> 8U, 3U) << "made on Unix, so that the modes are read";
        EXPECT_EQ(entry.time, *releasezip::dosTime(1766102400)) << entry.name;
        EXPECT_EQ(entry.flags, 0U) << "an ASCII name needs no flag";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"plugins/", "plugins/Floorlock-README.txt",
                                               "plugins/Floorlock.dll", "plugins/settings/",
                                               "plugins/settings/floorlock.set"}));
    EXPECT_EQ(entries[2].content, std::string("MZ\0\0\x90", 5)) << "every byte, a NUL too";
    EXPECT_EQ(entries[4].content, "Floorlock\n");
}

// The same files make the same bytes in any order given; another time, or other bytes, other.
TEST_F(ZipProgramTest, TheSameFilesMakeTheSameBytes) {
    const std::string first = package("1766102400", "a.zip");
    const ProgramRun reversed =
        zip({"b.zip", "1766102400", "plugins/Floorlock-README.txt=guide",
             "plugins/Floorlock.dll=dll", "plugins/settings/floorlock.set=set"});
    ASSERT_EQ(reversed.status, 0) << reversed.errors;
    EXPECT_EQ(contentOf(folder_.path() / "b.zip"), first);
    EXPECT_NE(package("1766102402", "c.zip"), first);
    file("set", "Floorlock!\n");
    ASSERT_EQ(zip({"d.zip", "1766102400", "plugins/settings/floorlock.set=set",
                   "plugins/Floorlock.dll=dll", "plugins/Floorlock-README.txt=guide"})
                  .status,
              0);
    EXPECT_NE(contentOf(folder_.path() / "d.zip"), first);
}

// A name beyond ASCII is UTF-8, and flagged so, for every reader to read it so.
TEST_F(ZipProgramTest, AUtf8NameIsMarkedSo) {
    file("e.txt", "x");
    ASSERT_EQ(zip({"out.zip", "0", "plugins/Floorlock-\xC3\xA9.txt=e.txt"}).status, 0);
    const std::vector<ReadEntry> entries = readBack(contentOf(folder_.path() / "out.zip"));
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[1].name, "plugins/Floorlock-\xC3\xA9.txt");
    EXPECT_EQ(entries[1].flags, 1U << 11U) << "the flag of UTF-8 names";
    EXPECT_EQ(entries[0].flags, 0U);
}

#if !defined(_WIN32)
// What another reader (Info-ZIP's, from the unzip package) finds in the package: each entry's
// origin, modes and DOS attributes, its CRC at the known check value, its sizes, the local
// headers matching, and a UTF-8 name as it was given.
TEST_F(ZipProgramTest, AnotherReaderReadsWhatWasWritten) {
    FLOORLOCK_REQUIRE_CAPABILITY(fs::exists("/usr/bin/zipinfo") && fs::exists("/usr/bin/unzip"),
                                 "no zipinfo and unzip here", "apt-get install unzip");
    file("nine.txt", "123456789");
    ASSERT_EQ(
        zip({"out.zip", "1766102400", "plugins/nine.txt=nine.txt", "plugins/\xC3\xA9.txt=nine.txt"})
            .status,
        0);
    const ProgramRun info = runProgram("/usr/bin/zipinfo", {"-v", "out.zip"}, "",
                                       folder_.path() / "runs", folder_.path());
    ASSERT_EQ(info.status, 0) << info.errors;
    for (const char* said :
         {"file system or operating system of origin:      Unix",
          "Unix file attributes (040755 octal):            drwxr-xr-x",
          "MS-DOS file attributes (10 hex):                dir",
          "Unix file attributes (100644 octal):            -rw-r--r--",
          "32-bit CRC value (hex):                         cbf43926",
          "compressed size:                                9 bytes",
          "uncompressed size:                              9 bytes",
          "file last modified on (DOS date/time):          2025 Dec 19 00:00:00"}) {
        EXPECT_NE(info.out.find(said), std::string::npos) << said << "\n" << info.out;
    }
    const ProgramRun extracted = runProgram("/usr/bin/unzip", {"out.zip", "-d", "unzipped"}, "",
                                            folder_.path() / "runs", folder_.path());
    EXPECT_EQ(extracted.status, 0) << extracted.errors;
    EXPECT_EQ(contentOf(folder_.path() / "unzipped/plugins/\xC3\xA9.txt"), "123456789");
    EXPECT_EQ(contentOf(folder_.path() / "unzipped/plugins/nine.txt"), "123456789");
}
#endif

// The zip format's dates, in UTC: its first day for anything earlier, two seconds a step, and
// none after its last second.
struct DateCase {
    const char* label;
    std::int64_t epoch;
    // The second is the one read back, so it is always even.
    unsigned year, month, day, hour, minute, second;
};

class ReleaseZipDateTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(ReleaseZipDateTest, IsTheUtcDateAndTime) {
    const DateCase& c = GetParam();
    const std::optional<std::uint32_t> when = releasezip::dosTime(c.epoch);
    if (c.year == 0) {
        EXPECT_FALSE(when) << "no date of the format's";
        return;
    }
    ASSERT_TRUE(when);
    EXPECT_EQ((*when >> 25U) + 1980U, c.year);
    EXPECT_EQ((*when >> 21U) & 0xFU, c.month);
    EXPECT_EQ((*when >> 16U) & 0x1FU, c.day);
    EXPECT_EQ((*when >> 11U) & 0x1FU, c.hour);
    EXPECT_EQ((*when >> 5U) & 0x3FU, c.minute);
    EXPECT_EQ((*when & 0x1FU) * 2U, c.second);
}

INSTANTIATE_TEST_SUITE_P(
    Dates, ReleaseZipDateTest,
    ::testing::Values(DateCase{"ARelease", 1797638400, 2026, 12, 19, 0, 0, 0},
                      DateCase{"OddSecondsRoundDown", 1797687039, 2026, 12, 19, 13, 30, 38},
                      DateCase{"LeapDay", 1709164800, 2024, 2, 29, 0, 0, 0},
                      DateCase{"TheFormatsFirstDay", 315532800, 1980, 1, 1, 0, 0, 0},
                      DateCase{"BeforeTheFormat", 0, 1980, 1, 1, 0, 0, 0},
                      DateCase{"TheLastSecondOfAYear", 1735689599, 2024, 12, 31, 23, 59, 58},
                      DateCase{"TheFormatsLastSecond", 4354819198, 2107, 12, 31, 23, 59, 58},
                      DateCase{"AfterTheFormat", 4354819200, 0, 0, 0, 0, 0, 0},
                      // The milliseconds of a date in 2026, taken for seconds.
                      DateCase{"Milliseconds", 1797638400000, 0, 0, 0, 0, 0, 0}),
    caseLabel<DateCase>);

// What floorlock-zip refuses, each before anything is read or written, or fails at with nothing
// written: its status, its reason, and the package there as it was (or none there).
struct Refusal {
    const char* label;
    std::string output;
    std::vector<std::string> arguments;  // after OUTPUT; "{big}" is a file of 5 GiB
    int status;
    std::string reason;  // found in what it printed
};

class ZipRefusalTest : public ZipProgramTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(ZipRefusalTest, LeavesTheOldPackageAsItWas) {
    const Refusal& c = GetParam();
    file("in.txt", "input\n");
    file("old.zip", "the old package");
    fs::create_directory(folder_.path() / "folder");
    std::vector<std::string> arguments = {c.output};
    for (const std::string& argument : c.arguments) {
        arguments.push_back(argument);
        if (const std::size_t at = argument.find("{big}"); at != std::string::npos) {
            { std::ofstream{folder_.path() / "big"}; }
            fs::resize_file(folder_.path() / "big", std::uint64_t{5} << 30U);
            arguments.back().replace(at, 5, "big");
        }
    }
    const ProgramRun run = zip(arguments);
    EXPECT_EQ(run.status, c.status) << run.errors;
    EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    EXPECT_EQ(contentOf(folder_.path() / "old.zip"), "the old package");
    EXPECT_TRUE(fs::is_directory(folder_.path() / "folder")) << "a folder named is kept";
    std::vector<std::string> names = folder_.names();
    names.erase(std::remove(names.begin(), names.end(), "big"), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"folder", "in.txt", "old.zip", "runs"}))
        << "no half-written package beside it";
}

std::vector<Refusal> refusals() {
    std::vector<Refusal> rows = {
        {"NoFileAtAll", "old.zip", {"0"}, 2, "usage: floorlock-zip OUTPUT EPOCH NAME=FILE..."},
        {"NoPackageNamed", "", {"0", "a=in.txt"}, 2, "OUTPUT is empty: name the package to write"},
        {"NoNameAndFile", "old.zip", {"0", "in.txt"}, 2, "\"in.txt\" is no NAME=FILE"},
        {"EpochWithLetters",
         "old.zip",
         {"123abc", "a=in.txt"},
         2,
         "\"123abc\" is no date a zip can hold"},
        {"NegativeEpoch", "old.zip", {"-5", "a=in.txt"}, 2, "\"-5\" is no date a zip can hold"},
        {"EpochAfterTheFormat",
         "old.zip",
         {"4354819200", "a=in.txt"},
         2,
         "is no date a zip can hold"},
        {"MissingInput",
         "old.zip",
         {"0", "a=none.txt"},
         2,
         "cannot read none.txt: there is no such file"},
        {"AFolderAsAnInput", "old.zip", {"0", "a=folder"}, 2, "cannot read folder: it is a folder"},
        // Judged from its size, before a byte of it is read.
        {"AnInputTooLarge",
         "old.zip",
         {"0", "a={big}"},
         2,
         "cannot read big: 5368709120 bytes are too many for a zip without ZIP64"},
        {"ANameOfNoUtf8", "old.zip", {"0", "a\xFF=in.txt"}, 2, "is no UTF-8"},
        {"ANameWithAControlCharacter",
         "old.zip",
         {"0", "a\x1b[31m=in.txt"},
         2,
         "holds a control character"},
        {"AnAbsoluteName", "old.zip", {"0", "/plugins/a=in.txt"}, 2, "is no relative path"},
        {"AClimbingName",
         "old.zip",
         {"0", "plugins/../../a=in.txt"},
         2,
         "has an empty, '.' or '..' part"},
        {"ANameTwice", "old.zip", {"0", "a=in.txt", "a=in.txt"}, 2, "\"a\" is given twice"},
        {"AFileAndAFolder",
         "old.zip",
         {"0", "a=in.txt", "a/b=in.txt"},
         2,
         "\"a\" is a file and a folder"},
        {"ThePackageIsAnInput",
         "old.zip",
         {"0", "a=in.txt", "b=old.zip"},
         2,
         "the package old.zip is one of its own files"},
        {"ThePackageIsAnInputSpeltAnotherWay",
         "old.zip",
         {"0", "a=in.txt", "b=folder/../old.zip"},
         2,
         "the package old.zip is one of its own files"},
        {"AFolderAsThePackage",
         "folder",
         {"0", "a=in.txt"},
         1,
         "cannot write folder: it is a folder; folder is as it was"},
        {"APackageInNoFolder",
         "missing/out.zip",
         {"0", "a=in.txt"},
         1,
         "its folder missing does not exist; no package is there"},
    };
#if !defined(_WIN32)
    // Windows says a path through a file is not there.
    rows.push_back({"AnInputThroughAFile",
                    "old.zip",
                    {"0", "a=in.txt/more"},
                    2,
                    "cannot read in.txt/more: " + std::generic_category().message(ENOTDIR)});
    // Longer than a Windows command line takes.
    rows.push_back({"ANameTooLong",
                    "old.zip",
                    {"0", std::string(70000, 'n') + "=in.txt"},
                    2,
                    "is 70000 bytes long: a zip's names are at most 65535"});
#endif
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Packages, ZipRefusalTest, ::testing::ValuesIn(refusals()),
                         caseLabel<Refusal>);

#if !defined(_WIN32)
// Beyond the file size limit, the package fails as a write, with the old one kept whole and no
// half of the new one left; a FILE whose path holds '=' is the file after the first '='.
TEST_F(ZipProgramTest, ASizeLimitFailsTheWriteAndKeepsTheOldPackage) {
    file("old.zip", "the old package");
    file("a=b.txt", std::string(4096, 'x'));
    const ProgramRun run = zip({"old.zip", "0", "plugins/a=a=b.txt"},
                               {"sh", "-c", "ulimit -f 2 && exec \"$0\" \"$@\""});
    EXPECT_EQ(run.status, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot write old.zip: " + std::generic_category().message(EFBIG) +
                              "; old.zip is as it was"),
              std::string::npos)
        << run.errors;
    EXPECT_EQ(contentOf(folder_.path() / "old.zip"), "the old package");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 3)
        << "no half of the new package beside the old one";
    ASSERT_EQ(zip({"new.zip", "0", "plugins/a=a=b.txt"}).status, 0);
    const std::vector<ReadEntry> entries = readBack(contentOf(folder_.path() / "new.zip"));
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[1].name, "plugins/a");
    EXPECT_EQ(entries[1].content, std::string(4096, 'x'));
}

// The new package replaces the old one's name: another name of the old package (a hard link)
// keeps the old bytes, and a link to it is followed.
TEST_F(ZipProgramTest, ANewPackageReplacesTheNameAndKeepsTheOldFilesOtherNames) {
    file("in.txt", "input\n");
    const fs::path old = file("old.zip", "the old package");
    fs::create_hard_link(old, folder_.path() / "kept.zip");
    fs::create_symlink("old.zip", folder_.path() / "link.zip");
    ASSERT_EQ(zip({"link.zip", "0", "a=in.txt"}).status, 0);
    EXPECT_TRUE(fs::is_symlink(folder_.path() / "link.zip"));
    EXPECT_EQ(readBack(contentOf(old)).size(), 1U);
    EXPECT_EQ(contentOf(folder_.path() / "kept.zip"), "the old package");
}

// More entries than the format counts are refused before any input is read.
TEST_F(ZipProgramTest, MoreEntriesThanAZipCountsAreRefusedUnread) {
    file("in.txt", "input\n");
    std::vector<std::string> arguments = {"out.zip", "0"};
    for (int index = 0; index < 65534; ++index) {
        arguments.push_back("f" + std::to_string(index) + "=in.txt");
    }
    arguments.push_back("folder/f=in.txt");  // with its folder, one entry too many
    const ProgramRun run = zip(arguments);
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.errors.find("the files make 65536 entries, too many for a zip without ZIP64"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(folder_.path() / "out.zip"));
    arguments.push_back("g=in.txt");
    EXPECT_NE(zip(arguments).errors.find("65536 files are too many"), std::string::npos);
}
#endif

}  // namespace
}  // namespace floorlock::test
