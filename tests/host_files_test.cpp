// The stand-in host program's files: each written in one replace or not at all, whichever call
// to the system fails at whichever step, with the message saying what is on disk; an unfinished
// copy removed by a signal; the config read whole before any line is applied; and the rules
// that tell what may be written and when two paths are one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Capability.h"
#include "CaseLabel.h"
#include "EnvironmentVariable.h"
#include "FileContent.h"
#include "PluginSession.h"
#include "ScratchFolder.h"
#include "hostprogram/files/FileReplace.h"
#include "hostprogram/files/FileRules.h"
#include "hostprogram/files/LineReader.h"
#include "hostprogram/files/SignalCleanup.h"
#include "hostprogram/files/SystemCalls.h"
#include "hostprogram/files/WholeLineOutput.h"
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
using hostprogram::system::Call;

std::string reason(int error) {
    return std::generic_category().message(error);
}

// A folder of the test's own, and the seam to the system disarmed afterwards: every fault a
// test armed must have fired.
class FilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(hostprogram::system::faultArmed()) << "an armed fault never fired";
        hostprogram::system::clearFaults();
    }
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_.path())) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path at(const std::string& name) const { return folder_.path() / name; }
    ScratchFolder folder_;
};

// One call of the system failing while a file replaces an old one.
struct OneFault {
    const char* label;
    Call call;
    int occurrence;
    int errno_;
    bool written;         // whether the new content is in place afterwards
    std::string message;  // the message's reason, when it is not
};

class OneFaultTest : public FilesTest, public ::testing::WithParamInterface<OneFault> {};

TEST_P(OneFaultTest, LeavesTheOldFileOrTheNewOneAndNothingBeside) {
    const OneFault& c = GetParam();
    const fs::path target = folder_.file("saved.cfg", "old content\n");
#if !defined(_WIN32)
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
#endif
    hostprogram::system::failNext(c.call, c.occurrence, c.errno_);
    const hostprogram::Replacement replacement =
        hostprogram::replaceFile(target.string(), "new content\n");
    EXPECT_EQ(replacement.ok(), c.written) << replacement.error;
    EXPECT_EQ(replacement.target, target);
    if (c.written) {
        EXPECT_EQ(contentOf(target), "new content\n");
    } else {
        EXPECT_EQ(contentOf(target), "old content\n") << "kept as it was";
        EXPECT_EQ(replacement.error, c.message);
    }
#if !defined(_WIN32)
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the file's permissions are kept";
#endif
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"saved.cfg"}) << "nothing left beside it";
}

#if !defined(_WIN32)
// The owner the test's file has, as the message names it.
std::string ownerOf(const fs::path& file) {
    struct stat status {};
    ::stat(file.c_str(), &status);
    return std::to_string(status.st_uid) + ":" + std::to_string(status.st_gid);
}
#endif

std::vector<OneFault> oneFaults() {
    return {{"MakingRefused", Call::Open, 1, EACCES, false, reason(EACCES)},
            {"MakingInterrupted", Call::Open, 1, EINTR, true, ""},
            {"WritingFails", Call::Write, 1, ENOSPC, false, reason(ENOSPC)},
            {"WritingInterrupted", Call::Write, 1, EINTR, true, ""},
            {"FlushingFails", Call::Flush, 1, EIO, false, reason(EIO)},
            {"FlushingInterrupted", Call::Flush, 1, EINTR, true, ""},
            {"ClosingFails", Call::Close, 1, EIO, false, reason(EIO)},
            {"RenamingFails", Call::Rename, 1, EACCES, false, reason(EACCES)},
            {"RenamingInterrupted", Call::Rename, 1, EINTR, true, ""}};
}

INSTANTIATE_TEST_SUITE_P(Calls, OneFaultTest, ::testing::ValuesIn(oneFaults()),
                         caseLabel<OneFault>);

#if !defined(_WIN32)
TEST_F(FilesTest, AnOwnerThatCannotBeKeptLeavesTheFileAsItWas) {
    const fs::path target = folder_.file("saved.cfg", "old content\n");
    hostprogram::system::failNext(Call::Attributes, 1, EPERM);
    const hostprogram::Replacement replacement = hostprogram::replaceFile(target.string(), "new\n");
    EXPECT_EQ(replacement.error, "its mode and owner (" + ownerOf(target) +
                                     ") could not be kept (" + reason(EPERM) + ")");
    EXPECT_EQ(contentOf(target), "old content\n");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"saved.cfg"});
}
#endif

#if !defined(_WIN32)
// A replaced file keeps its owner, its group and every bit of its mode (set-user, set-group
// and sticky too), whichever of them differs from what a new file of root's would have.
struct KeptAttributes {
    const char* label;
    bool otherOwner;  // owned by nobody, not by root
    bool otherGroup;  // of nobody's group
    unsigned mode;
};

class KeptAttributesTest : public FilesTest,
                           public ::testing::WithParamInterface<KeptAttributes> {};

TEST_P(KeptAttributesTest, AReplacedFileKeepsItsOwnerGroupAndMode) {
    const KeptAttributes& c = GetParam();
    FLOORLOCK_REQUIRE_CAPABILITY(::geteuid() == 0, "only root can give a file to another user",
                                 "run the suite as root, as CI does");
    const fs::path target = folder_.file("theirs.cfg", "old\n");
    const uid_t owner = c.otherOwner ? 65534 : ::geteuid();
    const gid_t group = c.otherGroup ? 65534 : ::getegid();
    ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(c.mode)), 0);
    const hostprogram::Replacement replacement = hostprogram::replaceFile(target.string(), "new\n");
    ASSERT_TRUE(replacement.ok()) << replacement.error;
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, owner);
    EXPECT_EQ(status.st_gid, group);
    EXPECT_EQ(status.st_mode & 07777U, c.mode);
    EXPECT_EQ(contentOf(target), "new\n");
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, KeptAttributesTest,
    ::testing::Values(KeptAttributes{"AnotherUsers", true, true, 0640U},
                      KeptAttributes{"OnlyItsGroupDiffers", false, true, 0664U},
                      KeptAttributes{"SetGroupAndSticky", false, false, 03644U},
                      // A change of owner clears the set-group bit, which the mode gives back.
                      KeptAttributes{"AnotherUsersWithSetGroup", true, true, 02750U}),
    caseLabel<KeptAttributes>);
#endif

// The rename is put on the disk too: the folder is flushed once it is made, through the seam,
// and never for a replace that did not rename.
TEST_F(FilesTest, TheFolderIsFlushedAfterTheRenameOnly) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    const std::uint64_t before = hostprogram::system::callsMade(Call::FolderFlush);
    hostprogram::system::whenCalled(
        Call::FolderFlush, [&] { EXPECT_EQ(contentOf(target), "new\n") << "after the rename"; });
    ASSERT_TRUE(hostprogram::replaceFile(target.string(), "new\n").ok());
    EXPECT_EQ(hostprogram::system::callsMade(Call::FolderFlush), before + 1);
    hostprogram::system::failNext(Call::Rename, 1, EACCES);
    EXPECT_FALSE(hostprogram::replaceFile(target.string(), "newer\n").ok());
    EXPECT_EQ(hostprogram::system::callsMade(Call::FolderFlush), before + 1);
    // A folder that cannot be flushed changes nothing of what is there.
    hostprogram::system::failNext(Call::FolderFlush, 1, EIO);
    EXPECT_TRUE(hostprogram::replaceFile(target.string(), "newest\n").ok());
    EXPECT_EQ(contentOf(target), "newest\n");
}

// A write the system cuts short goes on from where it stopped: the whole content arrives.
TEST_F(FilesTest, AShortWriteGoesOnWhereItStopped) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    const std::string content = "Floorlock_Enabled \"1\"\nFloorlock_Render \"0\"\n";
    hostprogram::system::shortenNextWrite(1, 5);
    hostprogram::system::shortenNextWrite(2, 1);
    ASSERT_TRUE(hostprogram::replaceFile(target.string(), content).ok());
    EXPECT_EQ(contentOf(target), content);
}

#if !defined(_WIN32)
// A dangling link and the file it names, not made yet, are one file to the rule that two of
// the program's files are never one.
TEST_F(FilesTest, ADanglingLinkIsTheFileItNames) {
    fs::create_symlink("not-yet.svg", at("link.svg"));
    EXPECT_TRUE(hostprogram::sameFile(at("link.svg").string(), at("not-yet.svg").string()));
    EXPECT_FALSE(hostprogram::sameFile(at("link.svg").string(), at("other.svg").string()));
}

// The signals the replace holds back while it makes its copy are let through again after it:
// Ctrl-C works as before, whether the write succeeded or not.
TEST_F(FilesTest, AfterAWriteTheSignalMaskIsAsItWas) {
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
    ASSERT_TRUE(hostprogram::replaceFile(at("new.svg").string(), "picture").ok());
    hostprogram::system::failNext(Call::Open, 1, EACCES);
    EXPECT_FALSE(hostprogram::replaceFile(at("new.svg").string(), "picture").ok());
    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
    }
}
#endif

TEST_F(FilesTest, AnUnfinishedCopyThatCannotBeRemovedIsNamed) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    hostprogram::system::failNext(Call::Rename, 1, EACCES);
    hostprogram::system::failNext(Call::Remove, 1, EIO);
    const hostprogram::Replacement replacement = hostprogram::replaceFile(target.string(), "new\n");
    const std::string unfinished = hostprogram::unfinishedName(target, 0).filename().string();
    EXPECT_EQ(replacement.error, reason(EACCES) + "; its unfinished copy stays beside it as " +
                                     unfinished + " (" + reason(EIO) + ")");
    EXPECT_EQ(contentOf(target), "old\n");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"saved.cfg", unfinished}));
}

#if !defined(_WIN32)
long processId() {
    return static_cast<long>(::getpid());
}

TEST_F(FilesTest, ANewFileHasThePermissionsTheUsersMaskAllows) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const hostprogram::Replacement replacement =
        hostprogram::replaceFile(at("new.cfg").string(), "content\n");
    ASSERT_TRUE(replacement.ok()) << replacement.error;
    EXPECT_EQ(static_cast<mode_t>(fs::status(at("new.cfg")).permissions()), 0666U & ~mask)
        << "readable and writable as the mask allows, never executable";
}

// A name the content would take beside the target, already someone else's: a file of another
// process, or a link planted to another file. Neither is touched; the next name is taken.
TEST_F(FilesTest, WhatIsThereUnderAnUnfinishedNameIsNeverTouched) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    const std::string pending = "saved.cfg." + std::to_string(processId());
    const fs::path theirs = folder_.file(pending + "-0.partial", "another process's\n");
    const fs::path victim = folder_.file("victim.txt", "not to be written\n");
    fs::create_symlink(victim, at(pending + "-1.partial"));
    EXPECT_EQ(hostprogram::unfinishedName(target, 2), at(pending + "-2.partial"))
        << "beside its target, so that the rename stays within one file system";
    const hostprogram::Replacement replacement = hostprogram::replaceFile(target.string(), "new\n");
    ASSERT_TRUE(replacement.ok()) << replacement.error;
    EXPECT_EQ(contentOf(target), "new\n");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"saved.cfg", pending + "-0.partial",
                                                         pending + "-1.partial", "victim.txt"}));
    EXPECT_EQ(contentOf(theirs), "another process's\n");
    EXPECT_EQ(contentOf(victim), "not to be written\n");
    EXPECT_TRUE(fs::is_symlink(at(pending + "-1.partial")));
}

TEST_F(FilesTest, AReplaceNeedsNoTemporaryFolder) {
    const std::optional<std::string> previous = environmentVariable("TMPDIR");
    ::setenv("TMPDIR", (folder_.path() / "no such folder").c_str(), 1);
    const hostprogram::Replacement replacement =
        hostprogram::replaceFile(at("new.cfg").string(), "content\n");
    if (previous) {
        ::setenv("TMPDIR", previous->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_TRUE(replacement.ok()) << replacement.error;
}

// A signal that ends the program while a file's unfinished copy exists removes the copy and
// ends the program as the signal would; a signal the program was started with ignored stays
// ignored, and the replace goes on. A file replaced before is left as it was written.
struct SignalCase {
    const char* label;
    int signal;
    bool inheritedIgnored;
};

class SignalTest : public FilesTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, RemovesTheUnfinishedCopyAndEndsAsTheSignalWould) {
    const SignalCase& c = GetParam();
    const fs::path plot = folder_.file("plot.svg", "old plot");
    const fs::path canvas = folder_.file("canvas.svg", "old canvas");
    const auto run = [&] {
        // What the program inherits, set here: a suite run in the background has SIGINT
        // ignored already. No core file, whatever the signal.
        std::signal(c.signal, c.inheritedIgnored ? SIG_IGN : SIG_DFL);
        const struct rlimit noCore {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        hostprogram::removeUnfinishedFileOnSignal();
        if (!hostprogram::replaceFile(canvas.string(), "new canvas").ok()) {
            std::exit(4);
        }
        // Sent while the plot's new content is being flushed to the disk.
        hostprogram::system::whenCalled(Call::Flush, [&] { std::raise(c.signal); });
        std::exit(hostprogram::replaceFile(plot.string(), "new plot").ok() ? 3 : 5);
    };
    if (c.inheritedIgnored) {
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(contentOf(plot), "new plot") << "an ignored signal does nothing";
    } else {
        EXPECT_EXIT(run(), ::testing::KilledBySignal(c.signal), "");
        EXPECT_EQ(contentOf(plot), "old plot");
    }
    EXPECT_EQ(contentOf(canvas), "new canvas") << "a file replaced before is left alone";
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"canvas.svg", "plot.svg"}))
        << "no unfinished copy left";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(SignalCase{"Interrupt", SIGINT, false},
                      SignalCase{"Terminate", SIGTERM, false}, SignalCase{"HangUp", SIGHUP, false},
                      SignalCase{"Quit", SIGQUIT, false}, SignalCase{"UserOne", SIGUSR1, false},
                      SignalCase{"UserTwo", SIGUSR2, false}, SignalCase{"Alarm", SIGALRM, false},
                      SignalCase{"BrokenPipe", SIGPIPE, false},
                      SignalCase{"ProcessorTimeLimit", SIGXCPU, false},
                      SignalCase{"VirtualTimer", SIGVTALRM, false},
                      SignalCase{"ProfilingTimer", SIGPROF, false},
                      SignalCase{"HangUpUnderNohup", SIGHUP, true},
                      SignalCase{"InterruptInTheBackground", SIGINT, true},
                      SignalCase{"QuitIgnored", SIGQUIT, true}),
    caseLabel<SignalCase>);
#endif

// Standard error goes to the system a whole line at a time, however many pieces the line was
// written in, so that two programs appending to one log never cut each other's lines; what is
// left of a last line without its end goes out too.
TEST_F(FilesTest, EachLineOfStandardErrorIsOneWrite) {
    hostprogram::system::File file = hostprogram::system::kNoFile;
    bool exists = false;
    ASSERT_FALSE(hostprogram::system::createNew(at("errors.txt"), file, exists));
    const std::uint64_t before = hostprogram::system::callsMade(Call::Write);
    {
        hostprogram::WholeLineOutput lines(file);
        std::ostream errors(&lines);
        errors.setf(std::ios::unitbuf);  // as std::cerr is: flushed after every piece
        errors << "floorlock-host: "
               << "cannot write "
               << "the plot" << '\n';
        errors << "line " << 2 << ": unknown command" << '\n'
               << "3 lines"
               << " failed\n";
        errors << "the rest";
        EXPECT_EQ(hostprogram::system::callsMade(Call::Write) - before, 3U);
    }
    EXPECT_EQ(hostprogram::system::callsMade(Call::Write) - before, 4U);
    hostprogram::system::close(file);
    EXPECT_EQ(contentOf(at("errors.txt")),
              "floorlock-host: cannot write the plot\nline 2: unknown command\n3 lines "
              "failed\nthe rest");
}

#if !defined(_WIN32)
// Beyond the file size limit (ulimit -f) a write fails as a write, with the system's reason:
// the program is not killed half-way through it, the old file stays and no copy is left. A
// program started with the limit's signal ignored keeps it so.
TEST_F(FilesTest, AFileSizeLimitFailsTheWriteAndKeepsTheFile) {
    const fs::path plot = folder_.file("p.svg", "an old plot");
    for (const bool inheritedIgnored : {false, true}) {
        const auto run = [&] {
            std::signal(SIGXFSZ, inheritedIgnored ? SIG_IGN : SIG_DFL);
            hostprogram::removeUnfinishedFileOnSignal();
            const struct rlimit small { 1000, 1000 };
            ::setrlimit(RLIMIT_FSIZE, &small);
            const hostprogram::Replacement replacement =
                hostprogram::replaceFile(plot.string(), std::string(5000, 'x'));
            std::exit(replacement.error == reason(EFBIG) ? 0 : 1);
        };
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << inheritedIgnored;
        EXPECT_EQ(contentOf(plot), "an old plot");
        EXPECT_EQ(filesInFolder(), std::vector<std::string>{"p.svg"}) << "no copy left";
    }
}
#endif

// Two pictures, each in a replace of its own: when the second cannot be written the first is
// new, and the messages say which is which.
TEST_F(FilesTest, WhenTheSecondPictureFailsTheFirstIsWrittenAndSaidSo) {
    folder_.file("plot.svg", "old plot");
    folder_.file("canvas.svg", "old canvas");
    hostprogram::Session::Options options;
    options.modulePath = kModulePath;
    options.canvasFrame = 1;
    hostprogram::Session session(options);
    hostprogram::Console console(session);
    ASSERT_TRUE(console.execute("frames 2").ok);
    hostprogram::Arguments arguments;
    arguments.plot = at("plot.svg").string();
    arguments.canvas = at("canvas.svg").string();
    hostprogram::system::failNext(Call::Rename, 2, EACCES);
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
    hostprogram::system::failNext(Call::Read, 4,
                                  EIO);  // after the config's two reads, the script's second
    const int status =
        hostprogram::runProgram(arguments, kModulePath, hostprogram::standardInput(), out, errors);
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
    EXPECT_EQ(hostprogram::runProgram(arguments, kModulePath, failing, out, errors), 1);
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
    hostprogram::system::failNext(c.call, 1, c.errno_);
    EXPECT_EQ(
        hostprogram::runProgram(arguments, kModulePath, hostprogram::standardInput(), out, errors),
        c.status);
    EXPECT_NE(errors.str().find("cannot read the settings panel \"" + panel.string() + "\"" +
                                c.after + reason(c.errno_)),
              std::string::npos)
        << errors.str();
    EXPECT_EQ(out.str().find("matches"), std::string::npos) << "never said to match";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, PanelFaultTest,
    ::testing::Values(PanelFault{"OpeningRefused", Call::Open, EACCES, 2, ": "},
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
    hostprogram::system::failNext(c.call, c.occurrence, c.error);
    if (c.read) {
        const hostprogram::ConfigReading reading =
            hostprogram::readConfig(config.string(), standin::world(), setInTheWorld);
        EXPECT_TRUE(reading.whole());
        EXPECT_EQ(standin::world().variables().find("Test_Threshold")->text, "200");
        return;
    }
    try {
        hostprogram::readConfig(config.string(), standin::world(), setInTheWorld);
        ADD_FAILURE() << "read";
    } catch (const hostprogram::ConfigError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read the config file \"" + config.string() + "\": " + reason(c.error));
    }
    EXPECT_EQ(standin::world().variables().find("Test_Threshold")->text, "350") << "none set";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, ConfigReadTest,
    ::testing::Values(ReadFault{"OpeningRefused", Call::Open, 1, EACCES, false},
                      ReadFault{"ReadingFailsMidway", Call::Read, 2, EIO, false},
                      ReadFault{"ReadingInterrupted", Call::Read, 1, EINTR, true},
                      ReadFault{"ClosingFails", Call::Close, 1, EIO, false}),
    caseLabel<ReadFault>);

TEST_F(FilesTest, AFolderIsNoConfig) {
    EXPECT_THROW(hostprogram::readConfig(folder_.path().string(), standin::world(), setInTheWorld),
                 hostprogram::ConfigError);
}

// writeconfig's one file: replaced in one step, or kept as it was, and said so.
TEST_F(FilesTest, WriteconfigThatCannotRenameKeepsTheConfig) {
    const fs::path config = folder_.file("floorlock.cfg", "Floorlock_HeightThreshold \"300\"\n");
    hostprogram::Session::Options options;
    options.modulePath = kModulePath;
    options.configPath = config.string();
    hostprogram::Session session(options);
    hostprogram::Console console(session);
    hostprogram::system::failNext(Call::Rename, 1, EACCES);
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
    EXPECT_TRUE(hostprogram::sameFile(real.string(), at("hard.txt").string())) << "a hard link";

    fs::create_symlink("real.txt", at("second.txt"));
    fs::create_symlink("second.txt", at("first.txt"));
    EXPECT_EQ(hostprogram::writeTarget(at("first.txt").string()), real)
        << "every link of the chain";
    EXPECT_TRUE(hostprogram::sameFile(at("first.txt").string(), real.string()));

    fs::create_directory(at("folder"));
    fs::create_directory_symlink("folder", at("linked"));
    EXPECT_TRUE(hostprogram::sameFile(at("linked/new.svg").string(), at("folder/new.svg").string()))
        << "a file not made yet, in a linked folder";
    EXPECT_FALSE(
        hostprogram::sameFile(at("folder/new.svg").string(), at("folder/other.svg").string()));
}

// What a write replaces is judged again when it writes, by the start's rules through the same
// function: a link pointed since at another of the program's files, at the log its standard
// output goes to, or at a device, and a file made read-only since, are refused, before the new
// content is begun or just before it is renamed into place, and nothing changes.
struct WriteTimeChange {
    const char* label;
    const char* linkTo;   // where the picture's link points by the time of the write, if it moves
    bool readOnly;        // the picture made read-only
    bool duringTheWrite;  // the change comes while the new content is written
    const char* reason;   // the start of the write's refusal
};

class WriteTimeChangeTest : public FilesTest,
                            public ::testing::WithParamInterface<WriteTimeChange> {};

TEST_P(WriteTimeChangeTest, IsJudgedWhereTheWriteActs) {
    const WriteTimeChange& c = GetParam();
    const fs::path config = folder_.file("f.cfg", "Floorlock_Enabled \"1\"\n");
    const fs::path script = folder_.file("s.txt", "frames 1\n");
    const fs::path log = folder_.file("log.txt", "earlier lines\n");
    const fs::path plot = folder_.file("p.svg", "old plot");
    fs::create_symlink("p.svg", at("L.svg"));
    const std::vector<hostprogram::NamedFile> others = {{"the config file", config.string()},
                                                        {"the script", script.string()}};
    ASSERT_TRUE(hostprogram::checkWritable(at("L.svg").string(), others).ok()) << "at the start";
    const auto change = [&] {
        if (c.linkTo != nullptr) {
            fs::remove(at("L.svg"));
            fs::create_symlink(c.linkTo, at("L.svg"));
        }
        if (c.readOnly) {
            fs::permissions(plot, fs::perms::owner_read | fs::perms::group_read);
        }
    };
    if (c.duringTheWrite) {
        hostprogram::system::whenCalled(Call::Flush, change);
    } else {
        change();
    }
    // The program's standard output appended to the log, as `>> log.txt` sends it.
    const int savedOutput = ::dup(STDOUT_FILENO);
    const int logFile = ::open(log.c_str(), O_WRONLY | O_APPEND);
    ::dup2(logFile, STDOUT_FILENO);
    const hostprogram::Replacement replacement =
        hostprogram::replaceFile(at("L.svg").string(), "new picture", others);
    ::dup2(savedOutput, STDOUT_FILENO);
    ::close(savedOutput);
    ::close(logFile);
    EXPECT_FALSE(replacement.ok());
    EXPECT_EQ(replacement.error.rfind(c.reason, 0), 0U) << replacement.error;
    fs::permissions(plot, fs::perms::owner_all);
    EXPECT_EQ(contentOf(plot), "old plot");
    EXPECT_EQ(contentOf(config), "Floorlock_Enabled \"1\"\n");
    EXPECT_EQ(contentOf(script), "frames 1\n");
    EXPECT_EQ(contentOf(log), "earlier lines\n");
    EXPECT_EQ(filesInFolder(),
              (std::vector<std::string>{"L.svg", "f.cfg", "log.txt", "p.svg", "s.txt"}))
        << "no unfinished copy left";
}

INSTANTIATE_TEST_SUITE_P(
    Writes, WriteTimeChangeTest,
    ::testing::Values(WriteTimeChange{"LinkedToTheConfig", "f.cfg", false, false,
                                      "it is the same file as the config file"},
                      WriteTimeChange{"LinkedToTheScript", "s.txt", false, false,
                                      "it is the same file as the script"},
                      WriteTimeChange{"LinkedToTheLogOfStandardOutput", "log.txt", false, false,
                                      "it is the program's standard output"},
                      WriteTimeChange{"LinkedToADevice", "/dev/null", false, false,
                                      "it is a device, not a regular file"},
                      WriteTimeChange{"MadeReadOnly", nullptr, true, false,
                                      "it is read-only: its user may not write it"},
                      WriteTimeChange{
                          "LinkedToTheConfigDuringTheWrite", "f.cfg", false, true,
                          "it now leads to another file than when its new content was begun"},
                      WriteTimeChange{"MadeReadOnlyDuringTheWrite", nullptr, true, true,
                                      "it is read-only: its user may not write it"}),
    caseLabel<WriteTimeChange>);

// The unfinished copy's name is the target's with the suffix this process really uses: a name
// that leaves room for it is taken, one byte more is refused, and the message says how much
// longer the copy's name is.
TEST_F(FilesTest, ANameExactlyAtTheLimitIsTakenAndOneByteMoreIsRefused) {
    const std::size_t suffix = hostprogram::unfinishedSuffixLength();
    EXPECT_EQ(suffix, hostprogram::unfinishedName("p", 99).string().size() - 1);
    EXPECT_LE(suffix, 19U) << "a dot, a process number of at most 7 digits, 2 of the attempt";
    const long longest = ::pathconf(folder_.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(longest, static_cast<long>(suffix));
    const std::string fits(static_cast<std::size_t>(longest) - suffix, 'n');
    EXPECT_TRUE(hostprogram::checkWritable(at(fits).string()).ok());
    EXPECT_TRUE(hostprogram::replaceFile(at(fits).string(), "fits").ok());
    const hostprogram::FileCheck over = hostprogram::checkWritable(at(fits + "n").string());
    EXPECT_EQ(over.problem, hostprogram::FileProblem::NameTooLong);
    EXPECT_EQ(over.reason, "its name is too long: its new content waits beside it under a name " +
                               std::to_string(suffix) + " bytes longer, and its folder " +
                               folder_.path().string() + " takes names of up to " +
                               std::to_string(longest));
}

// A path that leaves the unfinished copy's path no room under the system's limit is refused
// before anything is written, as a name too long is.
TEST_F(FilesTest, APathWithNoRoomForTheUnfinishedCopyIsRefused) {
    fs::path deep = folder_.path();
    while (deep.string().size() < 3800) {
        deep /= std::string(200, 'd');
    }
    fs::create_directories(deep);
    const std::string path = (deep / std::string(4084 - deep.string().size() - 1, 'p')).string();
    ASSERT_EQ(path.size(), 4084U);
    const hostprogram::FileCheck check = hostprogram::checkWritable(path);
    EXPECT_EQ(check.problem, hostprogram::FileProblem::NameTooLong);
    EXPECT_EQ(check.reason.rfind("its path is too long: its new content waits beside it under a "
                                 "path " +
                                     std::to_string(hostprogram::unfinishedSuffixLength()) +
                                     " bytes longer, and the system takes paths of up to 4095",
                                 0),
              0U)
        << check.reason;
}

// A file its user could write but for the file system, which takes no writes, is told so.
TEST_F(FilesTest, AFileOnAReadOnlyFileSystemIsToldSo) {
    const fs::path file = folder_.file("on-a-read-only-system.svg", "kept");
    hostprogram::system::failNext(Call::Access, 1, EROFS);
    const hostprogram::FileCheck check = hostprogram::checkWritable(file.string());
    EXPECT_EQ(check.problem, hostprogram::FileProblem::ReadOnly);
    EXPECT_EQ(check.reason, "it is on a read-only file system");
}

TEST_F(FilesTest, AFileInAFolderThatIsAFileIsRefusedUpFront) {
    folder_.file("plain.txt", "a file\n");
    const hostprogram::FileCheck check =
        hostprogram::checkWritable(at("plain.txt/picture.svg").string());
    EXPECT_EQ(check.problem, hostprogram::FileProblem::FolderIsNoFolder);
    EXPECT_EQ(check.reason, "its folder " + at("plain.txt").string() + " is not a folder");
}

TEST_F(FilesTest, ThroughAChainOfLinksTheLastFileIsReplacedAndTheLinksStay) {
    const fs::path real = folder_.file("real.cfg", "old\n");
    fs::create_symlink("real.cfg", at("second.cfg"));
    fs::create_symlink("second.cfg", at("first.cfg"));
    const hostprogram::Replacement replacement =
        hostprogram::replaceFile(at("first.cfg").string(), "new\n");
    ASSERT_TRUE(replacement.ok()) << replacement.error;
    EXPECT_EQ(replacement.target, real);
    EXPECT_EQ(contentOf(real), "new\n");
    EXPECT_TRUE(fs::is_symlink(at("first.cfg")));
    EXPECT_TRUE(fs::is_symlink(at("second.cfg")));
}
#endif

}  // namespace
}  // namespace floorlock::test
