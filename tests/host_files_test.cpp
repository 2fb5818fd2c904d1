// The stand-in host program's files: the script, standard input, the config file and the
// panel read line by line with one set of rules, a read that fails told apart from the end; the
// config read whole before any line is applied; the pictures and writeconfig, each written on
// its own, with the messages saying what is on the disk; and when two paths are one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "CaseLabel.h"
#include "FailingSystem.h"
#include "FileContent.h"
#include "FilesFixture.h"
#include "PluginSession.h"
#include "ScratchFolder.h"
#include "filewriter/FileRules.h"
#include "filewriter/WholeFile.h"
#include "hostprogram/files/LineReader.h"
#include "hostprogram/run/CommandLine.h"
#include "hostprogram/run/Program.h"
#include "hostprogram/run/SessionPictures.h"
#include "hostprogram/session/ConfigFile.h"
#include "hostprogram/session/Console.h"
#include "hostprogram/session/Session.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

namespace fs = std::filesystem;
using Call = FailingSystem::Call;

// The program at work on files in a test's own folder, through a system that fails what the
// test arms.
class FilesTest : public FilesFixture {
protected:
    int run(const hostprogram::Arguments& arguments, const hostprogram::ByteSource& input,
            std::ostream& out, std::ostream& errors) {
        return hostprogram::runProgram(arguments, kModulePath, input, out, errors, system_);
    }
};

// Two pictures, each in a replace of its own: when the second cannot be written the first is
// new, and the messages say which is which.
TEST_F(FilesTest, WhenTheSecondPictureFailsTheFirstIsWrittenAndSaidSo) {
    folder_.file("plot.svg", "old plot");
    folder_.file("canvas.svg", "old canvas");
    hostprogram::Session::Options options;
    options.modulePath = kModulePath;
    options.canvasFrame = 1;
    options.system = &system_;
    hostprogram::Session session(options);
    hostprogram::Console console(session);
    ASSERT_TRUE(console.execute("frames 2").ok);
    hostprogram::Arguments arguments;
    arguments.plot = at("plot.svg").string();
    arguments.canvas = at("canvas.svg").string();
    system_.failNext(Call::Rename, 2, EACCES);
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_FALSE(hostprogram::writeSessionPictures(arguments, session, out, errors));
    EXPECT_NE(contentOf(at("plot.svg")).find("<svg"), std::string::npos);
    EXPECT_EQ(contentOf(at("canvas.svg")), "old canvas");
    EXPECT_EQ(out.str(), "Height plot: " + at("plot.svg").string() + "\n");
    EXPECT_EQ(errors.str(),
              "floorlock-host: cannot write the canvas picture \"" + at("canvas.svg").string() +
                  "\": " + reason(EACCES) + "; it is as it was\nfloorlock-host: the plot \"" +
                  at("plot.svg").string() + "\" is written, with this session's picture\n");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"canvas.svg", "plot.svg"}));
}

// One reader for the script, standard input, the config and the panel: a line ends in "\n",
// "\r\n" or a lone "\r", a first line's byte-order mark is left out, a NUL is a byte, and a CR
// whose "\n" comes with the next read ends one line, not two.
struct LinesCase {
    const char* label;
    std::vector<std::string> reads;  // what each read of the source gives
    std::vector<std::string> lines;
};

class LineReaderTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(LineReaderTest, GivesEachLineOnce) {
    const LinesCase& c = GetParam();
    std::size_t next = 0;
    hostprogram::LineReader reader([&](char* buffer, std::size_t size, std::size_t& got) {
        got = 0;
        if (next < c.reads.size()) {
            got = std::min(size, c.reads[next].size());
            std::copy_n(c.reads[next++].data(), got, buffer);
        }
        return std::error_code{};
    });
    std::vector<std::string> lines;
    for (std::string line; reader.next(line);) {
        lines.push_back(line);
        EXPECT_EQ(reader.number(), lines.size());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_FALSE(reader.error());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LineReaderTest,
    ::testing::Values(
        LinesCase{"EveryLineEnd", {"a\nb\r\nc\rd"}, {"a", "b", "c", "d"}},
        LinesCase{"ByteOrderMarkOfTheFirstLineOnly",
                  {"\xEF\xBB\xBF"
                   "a\n\xEF\xBB\xBF"
                   "b\n"},
                  {"a",
                   "\xEF\xBB\xBF"
                   "b"}},
        LinesCase{"ACarriageReturnsNewlineInTheNextRead", {"a\r", "\nb\n"}, {"a", "b"}},
        LinesCase{"ALineAcrossReads", {"fra", "mes 2", "\n"}, {"frames 2"}},
        LinesCase{"EmptyLinesCount", {"\n\r\n\r"}, {"", "", ""}},
        LinesCase{"ANulIsAByte", {std::string("a\0b\n", 4)}, {std::string("a\0b", 3)}},
        LinesCase{"NothingAtAll", {}, {}}),
    caseLabel<LinesCase>);

// A read that fails is no end of the input: the session says so and fails, and what came after
// it in the script (here writeconfig) never runs.
TEST_F(FilesTest, AScriptThatCannotBeReadToItsEndFailsTheRun) {
    const std::string saved = "Floorlock_HeightThreshold \"300\"\n";
    const fs::path config = folder_.file("floorlock.cfg", saved);
    // Longer than one read: the second one fails.
    const fs::path script = folder_.file("session.txt", "frames 1\n" + std::string(70000, '#') +
                                                            "\nFloorlock_HeightThreshold 9\n"
                                                            "writeconfig\n");
    hostprogram::Arguments arguments;
    arguments.script = script.string();
    arguments.config = config.string();
    std::ostringstream out;
    std::ostringstream errors;
    system_.failNext(Call::Read, 4, EIO);  // after the config's two reads, the script's second
    const int status = run(arguments, hostprogram::standardInput(), out, errors);
    EXPECT_EQ(status, 1) << errors.str();
    EXPECT_NE(errors.str().find("floorlock-host: cannot read the script \"" + script.string() +
                                "\" after line 1: " + reason(EIO) + "; the rest of it is not read"),
              std::string::npos)
        << errors.str();
    EXPECT_NE(out.str().find("Session: 1 frame"), std::string::npos) << "the summary is told";
    EXPECT_EQ(contentOf(config), saved) << "writeconfig never ran";
}

TEST_F(FilesTest, StandardInputThatCannotBeReadFailsTheRun) {
    int reads = 0;
    const hostprogram::ByteSource failing = [&](char* buffer, std::size_t size, std::size_t& got) {
        got = 0;
        if (++reads == 1) {
            const std::string_view first = "frames 2\n";
            got = std::min(size, first.size());
            std::copy_n(first.data(), got, buffer);
            return std::error_code{};
        }
        return std::make_error_code(std::errc::io_error);
    };
    hostprogram::Arguments arguments;
    arguments.script = "-";
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(run(arguments, failing, out, errors), 1);
    EXPECT_NE(errors.str().find("cannot read standard input after line 1: " +
                                std::make_error_code(std::errc::io_error).message()),
              std::string::npos)
        << errors.str();
    EXPECT_NE(out.str().find("Session: 2 frames"), std::string::npos) << out.str();
}

// A panel that cannot be opened is refused, as every file that cannot be used is (status 2); one
// that fails part way fails the check (status 1), never said to match.
struct PanelFault {
    const char* label;
    Call call;
    int errno_;
    int status;
    std::string after;  // after the panel's path in the message
};

class PanelFaultTest : public FilesTest, public ::testing::WithParamInterface<PanelFault> {};

TEST_P(PanelFaultTest, FailsTheCheckSayingWhy) {
    const PanelFault& c = GetParam();
    const fs::path panel = folder_.file("floorlock.set", "Floorlock\n8\n");
    hostprogram::Arguments arguments;
    arguments.panel = panel.string();
    std::ostringstream out;
    std::ostringstream errors;
    system_.failNext(c.call, 1, c.errno_);
    EXPECT_EQ(run(arguments, hostprogram::standardInput(), out, errors), c.status);
    EXPECT_NE(errors.str().find("cannot read the settings panel \"" + panel.string() + "\"" +
                                c.after + reason(c.errno_)),
              std::string::npos)
        << errors.str();
    EXPECT_EQ(out.str().find("matches"), std::string::npos) << "never said to match";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PanelFaultTest,
    ::testing::Values(PanelFault{"OpeningRefused", Call::OpenToRead, EACCES, 2, ": "},
                      PanelFault{"ReadingFails", Call::Read, EIO, 1, " after line 0: "}),
    caseLabel<PanelFault>);

#if !defined(_WIN32)
TEST_F(FilesTest, AScriptOnAClosedStandardInputIsRefused) {
    hostprogram::Arguments arguments;
    EXPECT_EXIT(
        {
            ::close(STDIN_FILENO);
            std::ostringstream out;
            std::exit(hostprogram::runProgram(arguments, kModulePath, hostprogram::standardInput(),
                                              out, std::cerr));
        },
        ::testing::ExitedWithCode(2), "the script is standard input, which is closed");
}
#endif

// The config's lines set the world's settings, as the console does.
standin::ConsoleResult setInTheWorld(std::string_view name, std::string_view text, std::string&) {
    return standin::world().variables().set(name, text);
}

// The config file is read whole before a line of it is applied.
struct ReadFault {
    const char* label;
    Call call;
    int occurrence;
    int error;
    bool read;
};

class ConfigReadTest : public FilesTest, public ::testing::WithParamInterface<ReadFault> {
protected:
    void SetUp() override { standin::world().reset(); }
};

TEST_P(ConfigReadTest, SetsEverySettingOrNone) {
    const ReadFault& c = GetParam();
    standin::Setting threshold;
    threshold.name = "Test_Threshold";
    threshold.defaultValue = "350";
    standin::world().variables().declare(threshold);
    // Larger than one read, with a line at each end.
    std::string content = "Test_Threshold 100\n";
    content.append(200000, '#');
    content += "\nTest_Threshold 200\n";
    const fs::path config = folder_.file("floorlock.cfg", content);
    system_.failNext(c.call, c.occurrence, c.error);
    if (c.read) {
        const hostprogram::ConfigReading reading =
            hostprogram::readConfig(config.string(), standin::world(), setInTheWorld, system_);
        EXPECT_TRUE(reading.whole());
        EXPECT_EQ(standin::world().variables().find("Test_Threshold")->text, "200");
        return;
    }
    try {
        hostprogram::readConfig(config.string(), standin::world(), setInTheWorld, system_);
        ADD_FAILURE() << "read";
    } catch (const hostprogram::ConfigError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read the config file \"" + config.string() + "\": " + reason(c.error));
    }
    EXPECT_EQ(standin::world().variables().find("Test_Threshold")->text, "350") << "none set";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ConfigReadTest,
    ::testing::Values(ReadFault{"OpeningRefused", Call::OpenToRead, 1, EACCES, false},
                      ReadFault{"ReadingFailsMidway", Call::Read, 2, EIO, false},
                      ReadFault{"ClosingFails", Call::Close, 1, EIO, false}),
    caseLabel<ReadFault>);

TEST_F(FilesTest, AFolderIsNoConfig) {
    EXPECT_THROW(
        hostprogram::readConfig(folder_.path().string(), standin::world(), setInTheWorld, system_),
        hostprogram::ConfigError);
}

// writeconfig's one file: replaced in one step, or kept as it was, and said so.
TEST_F(FilesTest, WriteconfigThatCannotRenameKeepsTheConfig) {
    const fs::path config = folder_.file("floorlock.cfg", "Floorlock_HeightThreshold \"300\"\n");
    hostprogram::Session::Options options;
    options.modulePath = kModulePath;
    options.configPath = config.string();
    options.system = &system_;
    hostprogram::Session session(options);
    hostprogram::Console console(session);
    system_.failNext(Call::Rename, 1, EACCES);
    const hostprogram::Outcome outcome = console.execute("writeconfig");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.output, "cannot write the config file \"" + config.string() +
                                  "\": " + reason(EACCES) + "; it is kept as it was");
    EXPECT_EQ(contentOf(config), "Floorlock_HeightThreshold \"300\"\n");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"floorlock.cfg"});
}

#if !defined(_WIN32)
// When two paths are one file: through hard links, chains of links and linked folders.
TEST_F(FilesTest, OneFileUnderManyNamesIsOneFile) {
    const fs::path real = folder_.file("real.txt", "one file\n");
    fs::create_hard_link(real, at("hard.txt"));
    const auto same = [](const fs::path& first, const fs::path& second) {
        return filewriter::sameFile(first.string(), second.string());
    };
    EXPECT_TRUE(same(real, at("hard.txt"))) << "a hard link";

    fs::create_symlink("real.txt", at("second.txt"));
    fs::create_symlink("second.txt", at("first.txt"));
    EXPECT_TRUE(same(at("first.txt"), real)) << "every link of the chain";

    fs::create_directory(at("folder"));
    fs::create_directory_symlink("folder", at("linked"));
    EXPECT_TRUE(same(at("linked/new.svg"), at("folder/new.svg")))
        << "a file not made yet, in a linked folder";
    EXPECT_FALSE(same(at("folder/new.svg"), at("folder/other.svg")));

    // A dangling link and the file it names, not made yet, are one file.
    fs::create_symlink("not-yet.svg", at("link.svg"));
    EXPECT_TRUE(same(at("link.svg"), at("not-yet.svg")));
    EXPECT_FALSE(same(at("link.svg"), at("other.svg")));
}

#endif

}  // namespace
}  // namespace floorlock::test
