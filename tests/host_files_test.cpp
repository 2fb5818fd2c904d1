// The stand-in host program's files: each written whole or not at all, several put in place
// together or none, whichever call to the system fails at whichever step, with the message
// saying what is on disk; the config read whole before any line is applied; and the rules that
// tell when two paths are one file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "CaseLabel.h"
#include "EnvironmentVariable.h"
#include "FileContent.h"
#include "PluginSession.h"
#include "ScratchFolder.h"
#include "hostprogram/CommitTogether.h"
#include "hostprogram/ConfigFile.h"
#include "hostprogram/Console.h"
#include "hostprogram/FileRules.h"
#include "hostprogram/InterruptUndo.h"
#include "hostprogram/PendingFile.h"
#include "hostprogram/Session.h"
#include "hostprogram/SystemCalls.h"

namespace floorlock::test {
namespace {

namespace fs = std::filesystem;
using host::system::Call;

std::string reason(int error) {
    return std::generic_category().message(error);
}

// A folder of the test's own, and the seam to the system disarmed afterwards: every fault a
// test armed must have fired.
class FilesTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_FALSE(host::system::faultArmed()) << "an armed fault never fired";
        host::system::clearFaults();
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
    int error;
    bool written;  // whether the new content is in place afterwards
};

class OneFaultTest : public FilesTest, public ::testing::WithParamInterface<OneFault> {};

TEST_P(OneFaultTest, LeavesTheOldFileOrTheNewOneAndNothingBeside) {
    const OneFault& c = GetParam();
    const fs::path target = folder_.file("saved.cfg", "old content\n");
#if !defined(_WIN32)
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
#endif
    host::system::failNext(c.call, c.occurrence, c.error);
    host::PendingFile file(target.string(), "new content\n");
    EXPECT_EQ(file.commit(), c.written) << file.error();
    if (c.written) {
        EXPECT_EQ(contentOf(target), "new content\n");
        EXPECT_EQ(file.error(), "");
    } else {
        EXPECT_EQ(contentOf(target), "old content\n") << "kept as it was";
        EXPECT_EQ(file.error(), reason(c.error));
    }
#if !defined(_WIN32)
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write)
        << "the file's permissions are kept";
#endif
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"saved.cfg"}) << "nothing left beside it";
}

INSTANTIATE_TEST_SUITE_P(
    Calls, OneFaultTest,
    ::testing::Values(OneFault{"LookingRefused", Call::Status, 1, EACCES, false},
                      OneFault{"MakingRefused", Call::Open, 1, EACCES, false},
                      OneFault{"MakingInterrupted", Call::Open, 1, EINTR, true},
                      OneFault{"WritingFails", Call::Write, 1, ENOSPC, false},
                      OneFault{"WritingInterrupted", Call::Write, 1, EINTR, true},
                      OneFault{"FlushingFails", Call::Flush, 1, EIO, false},
                      OneFault{"FlushingInterrupted", Call::Flush, 1, EINTR, true},
                      OneFault{"ClosingFails", Call::Close, 1, EIO, false},
                      OneFault{"RenamingFails", Call::Rename, 1, EACCES, false},
                      OneFault{"RenamingInterrupted", Call::Rename, 1, EINTR, true}),
    caseLabel<OneFault>);

TEST_F(FilesTest, ACommitAfterAFailedWriteChangesNothing) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    host::system::failNext(Call::Write, 1, ENOSPC);
    host::PendingFile file(target.string(), "new\n");
    EXPECT_FALSE(file.commit());
    EXPECT_FALSE(file.commit()) << "still no";
    EXPECT_EQ(contentOf(target), "old\n");
}

#if !defined(_WIN32)
long processId() {
    return static_cast<long>(::getpid());
}

TEST_F(FilesTest, ANewFileHasThePermissionsTheUsersMaskAllows) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    host::PendingFile file(at("new.cfg").string(), "content\n");
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(static_cast<mode_t>(fs::status(at("new.cfg")).permissions()), 0666U & ~mask)
        << "readable and writable as the mask allows, never executable";
}

// A name the content would take beside the target, already someone else's: a file of another
// process, or a link planted to another file. Neither is touched; the next name is taken.
TEST_F(FilesTest, WhatIsThereUnderAPendingNameIsNeverTouched) {
    const fs::path target = folder_.file("saved.cfg", "old\n");
    const std::string pending = "saved.cfg." + std::to_string(processId());
    const fs::path theirs = folder_.file(pending + "-0.partial", "another process's\n");
    const fs::path victim = folder_.file("victim.txt", "not to be written\n");
    fs::create_symlink(victim, at(pending + "-1.partial"));
    host::PendingFile file(target.string(), "new\n");
    EXPECT_EQ(file.partial().filename().string(), pending + "-2.partial");
    EXPECT_EQ(file.partial().parent_path(), target.parent_path())
        << "beside its target, so that the rename stays within one file system";
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contentOf(target), "new\n");
    EXPECT_EQ(contentOf(theirs), "another process's\n");
    EXPECT_EQ(contentOf(victim), "not to be written\n");
    EXPECT_TRUE(fs::is_symlink(at(pending + "-1.partial")));
}

TEST_F(FilesTest, ThePendingFileNeedsNoTemporaryFolder) {
    const std::optional<std::string> previous = environmentVariable("TMPDIR");
    ::setenv("TMPDIR", (folder_.path() / "no such folder").c_str(), 1);
    host::PendingFile file(at("new.cfg").string(), "content\n");
    const bool committed = file.commit();
    if (previous) {
        ::setenv("TMPDIR", previous->c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
    EXPECT_TRUE(committed) << file.error();
}

// What an interrupt undoes: a pending file removed, a replaced file put back.
TEST_F(FilesTest, AnInterruptUndoesTheStepsOfACommitUnderWay) {
    const fs::path partial = folder_.file("plot.svg.partial", "half written");
    const fs::path target = folder_.file("canvas.svg", "new");
    const fs::path backup = folder_.file("canvas.svg.old", "old");
    EXPECT_EXIT(
        {
            host::undoOnInterrupt();
            const host::InterruptUndo removing = host::InterruptUndo::removing(partial);
            const host::InterruptUndo movingBack = host::InterruptUndo::movingBack(backup, target);
            std::raise(SIGINT);
        },
        ::testing::KilledBySignal(SIGINT), "");
    EXPECT_FALSE(fs::exists(partial));
    EXPECT_EQ(contentOf(target), "old");
    EXPECT_FALSE(fs::exists(backup));
}
#endif

TEST_F(FilesTest, AReleasedStepIsNotUndone) {
    const fs::path kept = folder_.file("kept.svg", "kept");
    const fs::path removed = folder_.file("removed.svg", "removed");
    host::InterruptUndo released = host::InterruptUndo::removing(kept);
    const host::InterruptUndo pending = host::InterruptUndo::removing(removed);
    released.release();
    host::undoInterruptedSteps();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(removed));
}

// Two files put in place together, whatever fails on the way.
struct ArmedFault {
    Call call;
    int occurrence;
    int error;
};

struct TwoFiles {
    const char* label;
    bool oldFiles;  // both replace old files; else both are new
    std::vector<ArmedFault> faults;
    bool ok;
    bool asTheyWere;
    const char* firstAfter;          // the plot's content afterwards: "old", "new" or "none"
    const char* secondAfter;         // the canvas picture's
    std::vector<std::string> lines;  // each found in one of the outcome's lines
    std::size_t leftOver;            // files beside the two afterwards
};

class TwoFilesTest : public FilesTest, public ::testing::WithParamInterface<TwoFiles> {};

TEST_P(TwoFilesTest, ArePutInPlaceAllOrNoneOrTellWhatIsOnDisk) {
    const TwoFiles& c = GetParam();
    if (c.oldFiles) {
        folder_.file("plot.svg", "old");
        folder_.file("canvas.svg", "old");
    }
    for (const ArmedFault& fault : c.faults) {
        host::system::failNext(fault.call, fault.occurrence, fault.error);
    }
    std::vector<std::string> lines;
    bool ok = false;
    bool asTheyWere = false;
    {
        host::PendingFile plot(at("plot.svg").string(), "new");
        host::PendingFile canvas(at("canvas.svg").string(), "new");
        const host::CommitOutcome outcome =
            host::commitTogether({{&plot, "the plot"}, {&canvas, "the canvas picture"}});
        ok = outcome.ok;
        asTheyWere = outcome.asTheyWere;
        lines = outcome.lines;
    }
    EXPECT_EQ(ok, c.ok);
    if (!c.ok) {
        EXPECT_EQ(asTheyWere, c.asTheyWere);
    }
    const auto contentAt = [this](const char* name) {
        return fs::exists(at(name)) ? contentOf(at(name)) : std::string("none");
    };
    EXPECT_EQ(contentAt("plot.svg"), c.firstAfter);
    EXPECT_EQ(contentAt("canvas.svg"), c.secondAfter);
    std::string all;
    for (const std::string& line : lines) {
        all += line + "\n";
    }
    for (const std::string& line : c.lines) {
        EXPECT_NE(all.find(line), std::string::npos) << line << "\n" << all;
    }
    if (c.lines.empty()) {
        EXPECT_EQ(all, "");
    }
    std::size_t beside = 0;
    for (const std::string& name : filesInFolder()) {
        beside += name == "plot.svg" || name == "canvas.svg" ? 0U : 1U;
    }
    EXPECT_EQ(beside, c.leftOver);
}

INSTANTIATE_TEST_SUITE_P(
    Commits, TwoFilesTest,
    ::testing::Values(
        TwoFiles{"BothReplaced", true, {}, true, true, "new", "new", {}, 0},
        TwoFiles{"BothNew", false, {}, true, true, "new", "new", {}, 0},
        TwoFiles{"TheSecondCannotBeWritten",
                 true,
                 {{Call::Write, 2, ENOSPC}},
                 false,
                 true,
                 "old",
                 "old",
                 {"cannot write the canvas picture: " + reason(ENOSPC)},
                 0},
        TwoFiles{"AnOldContentCannotBeKept",
                 true,
                 {{Call::Link, 1, EPERM}},
                 false,
                 true,
                 "old",
                 "old",
                 {"cannot write the plot: its old content could not be kept to put back (" +
                  reason(EPERM) + ")"},
                 0},
        TwoFiles{"TheSecondCannotBePutInPlace",
                 true,
                 {{Call::Rename, 2, EACCES}},
                 false,
                 true,
                 "old",
                 "old",
                 {"cannot write the canvas picture: " + reason(EACCES)},
                 0},
        TwoFiles{"TheFirstCannotBePutBack",
                 true,
                 {{Call::Rename, 2, EACCES}, {Call::Rename, 3, EIO}},
                 false,
                 false,
                 "new",
                 "old",
                 {"cannot write the canvas picture: " + reason(EACCES),
                  "the plot holds this session's content: it could not be put back (" +
                      reason(EIO) + "); its old content is beside it as plot.svg."},
                 1},
        TwoFiles{"NewFilesTheSecondCannotBePutInPlace",
                 false,
                 {{Call::Rename, 2, EACCES}},
                 false,
                 true,
                 "none",
                 "none",
                 {"cannot write the canvas picture: " + reason(EACCES)},
                 0},
        TwoFiles{"ANewFileCannotBeRemovedAgain",
                 false,
                 {{Call::Rename, 2, EACCES}, {Call::Remove, 1, EIO}},
                 false,
                 false,
                 "new",
                 "none",
                 {"the plot holds this session's content: it could not be removed again (" +
                  reason(EIO) + ")"},
                 0},
        TwoFiles{"AnOldContentStaysWhenItCannotBeRemoved",
                 true,
                 {{Call::Remove, 1, EIO}},
                 true,
                 true,
                 "new",
                 "new",
                 {"the old content of the plot stays beside it as plot.svg."},
                 1}),
    caseLabel<TwoFiles>);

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
    host::system::failNext(c.call, c.occurrence, c.error);
    if (c.read) {
        const host::ConfigReading reading = host::readConfig(config.string(), standin::world());
        EXPECT_TRUE(reading.whole());
        EXPECT_EQ(standin::world().variables().find("Test_Threshold")->text, "200");
        return;
    }
    try {
        host::readConfig(config.string(), standin::world());
        ADD_FAILURE() << "read";
    } catch (const host::ConfigError& error) {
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
    EXPECT_THROW(host::readConfig(folder_.path().string(), standin::world()), host::ConfigError);
}

// writeconfig's one file: replaced in one step, or kept as it was, and said so.
TEST_F(FilesTest, WriteconfigThatCannotRenameKeepsTheConfig) {
    const fs::path config = folder_.file("floorlock.cfg", "Floorlock_HeightThreshold \"300\"\n");
    host::Session::Options options;
    options.modulePath = kModulePath;
    options.configPath = config.string();
    host::Session session(standin::world(), options);
    host::Console console(session);
    host::system::failNext(Call::Rename, 1, EACCES);
    const host::Outcome outcome = console.execute("writeconfig");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.output, "cannot write the config file " + config.string() + ": " +
                                  reason(EACCES) + "; it is kept as it was");
    EXPECT_EQ(contentOf(config), "Floorlock_HeightThreshold \"300\"\n");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"floorlock.cfg"});
}

#if !defined(_WIN32)
// When two paths are one file: through hard links, chains of links and linked folders.
TEST_F(FilesTest, OneFileUnderManyNamesIsOneFile) {
    const fs::path real = folder_.file("real.txt", "one file\n");
    fs::create_hard_link(real, at("hard.txt"));
    EXPECT_TRUE(host::sameFile(real.string(), at("hard.txt").string())) << "a hard link";

    fs::create_symlink("real.txt", at("second.txt"));
    fs::create_symlink("second.txt", at("first.txt"));
    EXPECT_EQ(host::writeTarget(at("first.txt").string()), real) << "every link of the chain";
    EXPECT_TRUE(host::sameFile(at("first.txt").string(), real.string()));

    fs::create_directory(at("folder"));
    fs::create_directory_symlink("folder", at("linked"));
    EXPECT_TRUE(host::sameFile(at("linked/new.svg").string(), at("folder/new.svg").string()))
        << "a file not made yet, in a linked folder";
    EXPECT_FALSE(host::sameFile(at("folder/new.svg").string(), at("folder/other.svg").string()));
}

TEST_F(FilesTest, AFileInAFolderThatIsAFileIsRefusedUpFront) {
    folder_.file("plain.txt", "a file\n");
    const host::FileCheck check = host::checkWritable(at("plain.txt/picture.svg").string());
    EXPECT_EQ(check.problem, host::FileProblem::FolderIsNoFolder);
    EXPECT_EQ(check.reason, "its folder " + at("plain.txt").string() + " is not a folder");
}

TEST_F(FilesTest, ThroughAChainOfLinksTheLastFileIsReplacedAndTheLinksStay) {
    const fs::path real = folder_.file("real.cfg", "old\n");
    fs::create_symlink("real.cfg", at("second.cfg"));
    fs::create_symlink("second.cfg", at("first.cfg"));
    host::PendingFile file(at("first.cfg").string(), "new\n");
    ASSERT_TRUE(file.commit()) << file.error();
    EXPECT_EQ(contentOf(real), "new\n");
    EXPECT_TRUE(fs::is_symlink(at("first.cfg")));
    EXPECT_TRUE(fs::is_symlink(at("second.cfg")));
}
#endif

}  // namespace
}  // namespace floorlock::test
