// The programs' one file writer: a file written whole or left as it was, whichever call to the
// system fails at whichever step, with the message saying what is on the disk; its new file
// removed by an ending signal; and the rules it judges a target by before it writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>
#endif

#include "CaseLabel.h"
#include "EnvironmentVariable.h"
#include "FailingSystem.h"
#include "FileContent.h"
#include "FilesFixture.h"
#include "ScratchFolder.h"
#include "filewriter/WholeFile.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

namespace fs = std::filesystem;
using Call = FailingSystem::Call;

// The writer at work in a test's own folder, through a system that fails what the test arms.
class FileWriterTest : public FilesFixture {
protected:
    std::string write(const fs::path& path, const std::string& content) {
        return filewriter::writeWhole(path, content, system_);
    }
};

// One call of the system failing while a file replaces an old one: the old one stays, whole,
// nothing is left beside it, and the message gives the system's reason.
struct OneFault {
    const char* label;
    Call call;
    int error;
};

class OneFaultTest : public FileWriterTest, public ::testing::WithParamInterface<OneFault> {};

TEST_P(OneFaultTest, LeavesTheOldFileAndNothingBeside) {
    const OneFault& c = GetParam();
    const fs::path target = folder_.file("saved.cfg", "old content\n");
#if !defined(_WIN32)
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
#endif
    system_.failNext(c.call, 1, c.error);
    const std::string where = c.call == Call::CreateNew
                                  ? "its folder " + folder_.path().string() + " takes no new file: "
                                  : "";
    EXPECT_EQ(write(target, "new content\n"), where + reason(c.error));
    EXPECT_EQ(contentOf(target), "old content\n") << "kept as it was";
#if !defined(_WIN32)
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
#endif
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"saved.cfg"}) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(Calls, OneFaultTest,
                         ::testing::Values(OneFault{"MakingRefused", Call::CreateNew, EACCES},
                                           OneFault{"WritingFails", Call::Write, ENOSPC},
                                           OneFault{"FlushingFails", Call::Flush, EIO},
                                           OneFault{"GivingTheModeFails", Call::SetMode, EPERM},
                                           OneFault{"ClosingFails", Call::Close, EIO},
                                           OneFault{"RenamingFails", Call::Rename, EACCES}),
                         caseLabel<OneFault>);

// A write the system cuts short goes on from where it stopped, and a new file's bytes can be
// written over once more where they were left to be filled in.
TEST_F(FileWriterTest, ShortWritesGoOnAndEarlierBytesCanBeWrittenOver) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    system_.shortenNextWrite(1, 5);
    system_.shortenNextWrite(2, 1);
    filewriter::WholeFile file(target, system_);
    file.write("Floorlock_Enabled \"1\"\n");
    file.write("Floorlock_Render \"0\"\n");
    file.writeAt(19, "0");
    EXPECT_EQ(file.size(), 43U);
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contentOf(target), "Floorlock_Enabled \"0\"\nFloorlock_Render \"0\"\n");
}

// The rename is put on the disk too: the folder flushed is the target's, not the one the
// program runs in, and only after a rename; a folder that cannot be flushed changes nothing.
TEST_F(FileWriterTest, TheTargetsFolderIsFlushedAfterTheRenameOnly) {
    fs::create_directory(at("elsewhere"));
    const fs::path target = folder_.file("elsewhere/saved.cfg", "old\n");
    ASSERT_EQ(write(target, "new\n"), "");
    EXPECT_EQ(system_.paths(Call::FlushFolder), std::vector<fs::path>{at("elsewhere")});
    system_.failNext(Call::Rename, 1, EACCES);
    EXPECT_EQ(write(target, "newer\n"), reason(EACCES));
    EXPECT_EQ(system_.calls(Call::FlushFolder), 1U);
    system_.failNext(Call::FlushFolder, 1, EIO);
    EXPECT_EQ(write(target, "newest\n"), "");
    EXPECT_EQ(contentOf(target), "newest\n");
}

TEST_F(FileWriterTest, ANewFileThatCannotBeRemovedIsNamed) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    system_.failNext(Call::Rename, 1, EACCES);
    system_.failNext(Call::Remove, 1, EIO);
    const std::string error = write(target, "new\n");
    std::vector<std::string> names = filesInFolder();
    ASSERT_EQ(names.size(), 2U);
    EXPECT_EQ(error, reason(EACCES) + "; its unfinished copy stays beside it as " + names[0] +
                         " (" + reason(EIO) + ")");
    EXPECT_EQ(contentOf(target), "old\n");
}

#if !defined(_WIN32)
// Its name is short and the same whatever the target's: a target may have any name its folder
// takes, and one longer is refused with the system's reason before anything is written.
TEST_F(FileWriterTest, ANameAsLongAsTheFolderTakesIsWritten) {
    const auto longest = static_cast<std::size_t>(::pathconf(folder_.path().c_str(), _PC_NAME_MAX));
    const fs::path fits = at(std::string(longest, 'n'));
    EXPECT_EQ(filewriter::whyNotWritable(fits, system_), "");
    EXPECT_EQ(write(fits, "fits"), "");
    EXPECT_EQ(contentOf(fits), "fits");
    const fs::path over = at(std::string(longest + 1, 'n'));
    EXPECT_EQ(
        filewriter::whyNotWritable(over, system_),
        "its folder " + folder_.path().string() + " takes no new file: " + reason(ENAMETOOLONG));
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{std::string(longest, 'n')});
}

TEST_F(FileWriterTest, ThroughAChainOfLinksTheLastFileIsWrittenAndTheLinksStay) {
    const fs::path real = folder_.file("real.cfg", "old\n");
    fs::create_symlink("real.cfg", at("second.cfg"));
    fs::create_symlink("second.cfg", at("first.cfg"));
    EXPECT_EQ(filewriter::writeTarget(at("first.cfg")), real);
    ASSERT_EQ(write(at("first.cfg"), "new\n"), "");
    EXPECT_EQ(contentOf(real), "new\n");
    EXPECT_TRUE(fs::is_symlink(at("first.cfg")));
    EXPECT_TRUE(fs::is_symlink(at("second.cfg")));
}
#endif

// What the writer refuses before it makes anything, each in its own words.
struct Refusal {
    const char* label;
    std::string path;  // in the test's folder, unless absolute
    // Where the real answer is not the one wanted, the call that fails with `error` instead,
    // and which of its kind from the start of the judging.
    Call call;
    int occurrence;
    int error;
    std::string reason;
};

class RefusalTest : public FileWriterTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusalTest, IsToldBeforeAnythingIsWritten) {
    const Refusal& c = GetParam();
    folder_.file("plain.txt", "a file\n");
    fs::create_directory(at("folder"));
    const fs::path readOnly = folder_.file("read-only.svg", "kept\n");
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto arm = [&] {
        if (c.error != 0) {
            system_.failNext(c.call, c.occurrence, c.error);
        }
    };
    // "{folder}" is the test's folder, "{folder/name}" a path in it, as the platform writes it.
    std::string expected = c.reason;
    if (const std::size_t at = expected.find("{folder"); at != std::string::npos) {
        const std::size_t end = expected.find('}', at);
        const std::string name = expected.substr(at + 7, end - at - 7);
        expected.replace(
            at, end - at + 1,
            (name.empty() ? folder_.path() : folder_.path() / name.substr(1)).string());
    }
    const fs::path path = !c.path.empty() && c.path.front() == '/' ? fs::path(c.path) : at(c.path);
    arm();
    EXPECT_EQ(filewriter::whyNotWritable(c.path.empty() ? fs::path() : path, system_), expected);
    // The writer judges by the same rules before it makes its new file.
    arm();
    filewriter::WholeFile file(c.path.empty() ? fs::path() : path, system_);
    EXPECT_EQ(file.error(), expected);
    EXPECT_EQ(contentOf(readOnly), "kept\n");
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"folder", "plain.txt", "read-only.svg"}));
    fs::permissions(readOnly, fs::perms::owner_all);
}

std::vector<Refusal> refusals() {
    return {
        Refusal{"EmptyPath", "", Call::MayWrite, 0, 0, "the path is empty"},
            Refusal{"AFolder", "folder", Call::MayWrite, 0, 0, "it is a folder"},
            Refusal{"InAFolderThatIsAFile",
                    "plain.txt/p.svg",
                    Call::MayWrite,
                    0,
                    0,
                    "its folder {folder/plain.txt} is not a folder"},
            Refusal{"InNoFolder",
                    "missing/p.svg",
                    Call::MayWrite,
                    0,
                    0,
                    "its folder {folder/missing} does not exist"},
            // No write bit for anyone: refused by its mode bits, to root too, as an editor does.
            Refusal{"NoWriteBit",
                    "read-only.svg",
                    Call::MayWrite,
                    0,
                    0,
                    "it is read-only: its user may not write it"},
            Refusal{"ItsUserMayNotWriteIt",
                    "plain.txt",
                    Call::MayWrite,
                    1,
                    EACCES,
                    "it is read-only: its user may not write it"},
            Refusal{"Immutable", "plain.txt", Call::MayWrite,
                    1,           EPERM,       "it cannot be written: " + reason(EPERM)},
            Refusal{"OnAReadOnlyFileSystem",
                    "plain.txt",
                    Call::MayWrite,
                    1,
                    EROFS,
                    "it cannot be written: " + reason(EROFS)},
            Refusal{"InAFolderOnAReadOnlyFileSystem",
                    "new.svg",
                    Call::CreateNew,
                    1,
                    EROFS,
                    "its folder {folder} takes no new file: " + reason(EROFS)},
#if !defined(_WIN32)
            Refusal{"ADevice", "/dev/null", Call::MayWrite,
                    0,         0,           "it is a device, not a regular file"},
#endif
    };
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusalTest, ::testing::ValuesIn(refusals()), caseLabel<Refusal>);

#if !defined(_WIN32)
TEST_F(FileWriterTest, APipeIsRefused) {
    ASSERT_EQ(::mkfifo(at("pipe").c_str(), 0600), 0);
    EXPECT_EQ(filewriter::whyNotWritable(at("pipe"), system_), "it is a pipe, not a regular file");
}

// A path exactly as long as the system takes, without its terminating zero, is written; one
// byte more is refused with the system's reason.
TEST_F(FileWriterTest, APathAtTheSystemsLimitIsWrittenAndOneByteMoreIsRefused) {
    const auto longest = static_cast<std::size_t>(::pathconf("/", _PC_PATH_MAX)) - 1;
    fs::path deep = folder_.path();
    // Folders of 200 bytes and less, and a name of about 150: each within the name limit.
    while (deep.string().size() < longest - 150) {
        deep /= std::string(std::min<std::size_t>(200, longest - 150 - deep.string().size()), 'd');
    }
    fs::create_directories(deep);
    const std::string fits = (deep / std::string(longest - deep.string().size() - 1, 'p')).string();
    ASSERT_EQ(fits.size(), longest);
    EXPECT_EQ(filewriter::whyNotWritable(fits, system_), "");
    EXPECT_EQ(write(fits, "fits"), "");
    EXPECT_EQ(contentOf(fits), "fits");
    const std::string over = fits + "p";
    EXPECT_EQ(filewriter::whyNotWritable(over, system_),
              "its folder " + deep.string() + " takes no new file: " + reason(ENAMETOOLONG));
}

// A replaced file keeps every bit of its mode; a new one has what the user's mask allows,
// never the execute bits.
TEST_F(FileWriterTest, AReplacedFileKeepsItsModeAndANewOneTakesTheMask) {
    for (const unsigned mode : {0640U, 03644U, 0600U}) {
        const fs::path target = folder_.file("kept.cfg", "old\n");
        ASSERT_EQ(::chmod(target.c_str(), static_cast<mode_t>(mode)), 0);
        ASSERT_EQ(write(target, "new\n"), "");
        struct stat status {};
        ASSERT_EQ(::stat(target.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777U, mode);
        EXPECT_EQ(contentOf(target), "new\n");
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ASSERT_EQ(write(at("new.cfg"), "content\n"), "");
    EXPECT_EQ(static_cast<mode_t>(fs::status(at("new.cfg")).permissions()), 0666U & ~mask);
}

// A name the new file would take, already there (another process's file, or a link planted to
// another file): neither is touched, and the next name is taken.
TEST_F(FileWriterTest, WhatIsThereUnderTheNewFilesNameIsNeverTouched) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    const std::string mine = ".floorlock-" + std::to_string(::getpid()) + "-";
    const fs::path theirs = folder_.file(mine + "0.new", "another process's\n");
    const fs::path victim = folder_.file("victim.txt", "not to be written\n");
    fs::create_symlink(victim, at(mine + "1.new"));
    ASSERT_EQ(write(target, "new\n"), "");
    EXPECT_EQ(system_.paths(Call::CreateNew).back(), at(mine + "2.new"));
    EXPECT_EQ(contentOf(target), "new\n");
    EXPECT_EQ(contentOf(theirs), "another process's\n");
    EXPECT_EQ(contentOf(victim), "not to be written\n");
    EXPECT_TRUE(fs::is_symlink(at(mine + "1.new")));
    EXPECT_EQ(filesInFolder().size(), 4U);
}

TEST_F(FileWriterTest, AWriteNeedsNoTemporaryFolder) {
    const ScopedEnvironmentVariable temporary("TMPDIR", (folder_.path() / "none").string());
    EXPECT_EQ(write(at("new.cfg"), "content\n"), "");
}

// The signals a write holds back while it makes its new file are let through again after it.
TEST_F(FileWriterTest, AfterAWriteTheSignalMaskIsAsItWas) {
    sigset_t before;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &before);
    ASSERT_EQ(write(at("new.svg"), "picture"), "");
    system_.failNext(Call::CreateNew, 1, EACCES);
    EXPECT_NE(write(at("new.svg"), "picture"), "");
    sigset_t after;
    ::pthread_sigmask(SIG_SETMASK, nullptr, &after);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
        EXPECT_EQ(sigismember(&after, signal), sigismember(&before, signal)) << signal;
    }
}

// A signal that ends the program while a new file exists removes it and ends the program as
// the signal would; a signal the program was started with ignored stays ignored, and the write
// goes on. A file written before is left as it was written.
struct SignalCase {
    const char* label;
    int signal;
    bool inheritedIgnored;
    Call during;  // the signal comes right after this call
};

class SignalTest : public FileWriterTest, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalTest, RemovesTheNewFileAndEndsAsTheSignalWould) {
    const SignalCase& c = GetParam();
    const fs::path plot = folder_.file("plot.svg", "old plot");
    const fs::path canvas = folder_.file("canvas.svg", "old canvas");
    const auto run = [&] {
        // What the program inherits, set here: a suite run in the background has SIGINT
        // ignored already. No core file, whatever the signal.
        std::signal(c.signal, c.inheritedIgnored ? SIG_IGN : SIG_DFL);
        const struct rlimit noCore {};
        ::setrlimit(RLIMIT_CORE, &noCore);
        filewriter::removeUnfinishedFilesOnSignal();
        if (!write(canvas, "new canvas").empty()) {
            std::exit(4);
        }
        // While the plot's new file is made (the signals held then, so that it is known to the
        // clean-up once the signal comes), or while it is flushed.
        system_.afterNext(c.during, [&] { std::raise(c.signal); });
        std::exit(write(plot, "new plot").empty() ? 3 : 5);
    };
    if (c.inheritedIgnored) {
        EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), "");
        EXPECT_EQ(contentOf(plot), "new plot") << "an ignored signal does nothing";
    } else {
        EXPECT_EXIT(run(), ::testing::KilledBySignal(c.signal), "");
        EXPECT_EQ(contentOf(plot), "old plot");
    }
    EXPECT_EQ(contentOf(canvas), "new canvas") << "a file written before is left alone";
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"canvas.svg", "plot.svg"}))
        << "no new file left";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(SignalCase{"Interrupt", SIGINT, false, Call::Flush},
                      SignalCase{"Terminate", SIGTERM, false, Call::Flush},
                      SignalCase{"HangUp", SIGHUP, false, Call::Flush},
                      SignalCase{"Quit", SIGQUIT, false, Call::Flush},
                      SignalCase{"UserOne", SIGUSR1, false, Call::Flush},
                      SignalCase{"UserTwo", SIGUSR2, false, Call::Flush},
                      SignalCase{"Alarm", SIGALRM, false, Call::Flush},
                      SignalCase{"BrokenPipe", SIGPIPE, false, Call::Flush},
                      SignalCase{"ProcessorTimeLimit", SIGXCPU, false, Call::Flush},
                      SignalCase{"VirtualTimer", SIGVTALRM, false, Call::Flush},
                      SignalCase{"ProfilingTimer", SIGPROF, false, Call::Flush},
                      SignalCase{"TerminateWhileTheFileIsMade", SIGTERM, false, Call::CreateNew},
                      SignalCase{"HangUpUnderNohup", SIGHUP, true, Call::Flush},
                      SignalCase{"InterruptInTheBackground", SIGINT, true, Call::Flush},
                      SignalCase{"QuitIgnored", SIGQUIT, true, Call::CreateNew}),
    caseLabel<SignalCase>);

// Limits met for real: beyond the file size limit (ulimit -f) a write fails as a write with the
// system's reason, never a kill; short of descriptors, no new file is made. Either way the old
// file stays and nothing is left beside it. A program started with the size limit's signal
// ignored keeps it so.
TEST_F(FileWriterTest, AFileSizeLimitOrNoDescriptorLeftFailsTheWriteAndKeepsTheFile) {
    const fs::path plot = folder_.file("p.svg", "an old plot");
    const std::string noNewFile =
        "its folder " + folder_.path().string() + " takes no new file: " + reason(EMFILE);
    for (const int limited : {RLIMIT_FSIZE, RLIMIT_NOFILE}) {
        for (const bool inheritedIgnored : {false, true}) {
            const auto run = [&] {
                std::signal(SIGXFSZ, inheritedIgnored ? SIG_IGN : SIG_DFL);
                filewriter::removeUnfinishedFilesOnSignal();
                // UndefinedBehaviorSanitizer checks a virtual call with a pipe of its own, which
                // a process without descriptors cannot make: the calls' types are checked once
                // before, and then known; the fixture's own members are not called after the
                // limit; and the end runs no destructor.
                (void)filewriter::whyNotWritable(plot, system_);
                // As many descriptors as are open now, or 1000 bytes a file.
                const auto most =
                    static_cast<rlim_t>(limited == RLIMIT_FSIZE ? 1000 : ::open("/", O_RDONLY));
                const struct rlimit small { most, most };
                ::setrlimit(limited, &small);
                const std::string error =
                    filewriter::writeWhole(plot, std::string(5000, 'x'), system_);
                std::_Exit(error == (limited == RLIMIT_FSIZE ? reason(EFBIG) : noNewFile) ? 0 : 1);
            };
            EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "") << limited << inheritedIgnored;
            EXPECT_EQ(contentOf(plot), "an old plot");
            EXPECT_EQ(filesInFolder(), std::vector<std::string>{"p.svg"}) << "no copy left";
        }
    }
}

// A trial of the folder leaves nothing in it, whether the target is there or not.
TEST_F(FileWriterTest, JudgingATargetChangesNothing) {
    const fs::path there = folder_.file("there.svg", "kept");
    EXPECT_EQ(filewriter::whyNotWritable(there, system_), "");
    EXPECT_EQ(filewriter::whyNotWritable(at("not-there.svg"), system_), "");
    EXPECT_EQ(system_.calls(Call::CreateNew), 2U) << "each folder tried with a new file";
    EXPECT_EQ(contentOf(there), "kept");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"there.svg"});
}

// A call that a signal interrupts is made again: a read from a pipe whose data comes after a
// signal without SA_RESTART gets the data, never an error.
TEST_F(FileWriterTest, AnInterruptedReadIsMadeAgain) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    struct sigaction interrupting {};
    interrupting.sa_handler = [](int) {};
    sigemptyset(&interrupting.sa_mask);
    struct sigaction before {};
    ::sigaction(SIGUSR1, &interrupting, &before);
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(ends[1], "data", 4), 4);
    });
    char buffer[8] = {};
    std::size_t got = 0;
    const std::error_code error =
        filewriter::realSystem().read(ends[0], buffer, sizeof buffer, got);
    writer.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(ends[0]);
    ::close(ends[1]);
    EXPECT_FALSE(error) << error.message();
    EXPECT_EQ(std::string(buffer, got), "data");
}
#endif

}  // namespace
}  // namespace floorlock::test
