// The stand-in host program as a person runs it: bad command lines, files that are no scripts,
// panels or configs, odd input, each with what it prints and its exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "CaseLabel.h"

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
    int status = -1;
    std::string out;
    std::string errors;
};

std::string quoted(const std::string& word) {
    std::string text = "'";
    for (const char c : word) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

std::string contentOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

class HostProgramCliTest : public ::testing::Test {
protected:
    void SetUp() override {
#if defined(_WIN32)
        GTEST_SKIP() << "runs the program through a POSIX shell";
#else
        scratch_ = fs::temp_directory_path() /
                   ("floorlock-cli-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(scratch_);
        fs::create_directories(scratch_);
#endif
    }
    void TearDown() override {
        if (!scratch_.empty()) {
            std::error_code ignored;
            fs::permissions(scratch_ / "locked.cfg", fs::perms::owner_all, ignored);
            fs::remove_all(scratch_, ignored);
        }
    }

    fs::path file(const std::string& name, const std::string& content) const {
        const fs::path path = scratch_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Runs the program with those arguments and that standard input, from `folder`, the
    // command put behind `launcher` (another user, say).
    ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "",
                   const fs::path& folder = {}, const std::string& launcher = "") const {
        const fs::path in = file("stdin.txt", input);
        std::string command;
        if (!folder.empty()) {
            command = "cd " + quoted(folder.string()) + " && ";
        }
        command += launcher + quoted(FLOORLOCK_HOST_PROGRAM);
        for (const std::string& argument : arguments) {
            command += ' ' + quoted(argument);
        }
        command += " < " + quoted(in.string()) + " > " + quoted((scratch_ / "out").string()) +
                   " 2> " + quoted((scratch_ / "errors").string());
        ProgramRun result;
#if !defined(_WIN32)
        const int status = std::system(command.c_str());
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        result.out = contentOf(scratch_ / "out");
        result.errors = contentOf(scratch_ / "errors");
        return result;
    }

    fs::path scratch_;
};

struct BadInput {
    const char* label;
    const char* input;  // the script, given on standard input
    int status;
    const char* message;  // found in what the program printed to standard error
};

class BadInputTest : public HostProgramCliTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, IsReportedWithItsExitStatus) {
    const BadInput& c = GetParam();
    const ProgramRun result = run({"-"}, c.input);
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadInputTest,
    ::testing::Values(BadInput{"EmptyQuotedWord", "\"\"\n", 1, R"(line 1: unknown command "")"},
                      BadInput{"LoneQuote", "\"\n", 1, R"(line 1: unknown command "")"},
                      BadInput{"BinaryBytesAreEscaped", "\x01\x02zz\n", 1,
                               R"(line 1: unknown command "\x01\x02zz")"},
                      BadInput{"TooManyFrames", "frames 1000001\n", 1,
                               R"("1000001" is not a frame count from 1 to 1000000)"},
                      BadInput{"WriteconfigWithoutConfig", "writeconfig\n", 1,
                               "this session has no config file (start it with --config PATH)"}),
    testsupport::caseLabel<BadInput>);

TEST_F(HostProgramCliTest, ALongLineIsShownCutInItsMessage) {
    const ProgramRun result = run({"-"}, std::string(1'000'000, 'x') + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("line 1: unknown command \"xxxx"), std::string::npos);
    EXPECT_LT(result.errors.size(), 400U) << "cut, not echoed whole";
    EXPECT_NE(result.errors.find("...\""), std::string::npos);
}

// Files that are no scripts, panels or configs: each refused, with its reason, at once.
TEST_F(HostProgramCliTest, OnlyRegularFilesAreRead) {
    const std::string folder = scratch_.string();
    const ProgramRun script = run({folder});
    EXPECT_EQ(script.status, 2);
    EXPECT_NE(script.errors.find("cannot read " + folder + ": it is a folder"), std::string::npos)
        << script.errors;

    const ProgramRun missing = run({(scratch_ / "none.txt").string()});
    EXPECT_EQ(missing.status, 2);
    EXPECT_NE(missing.errors.find("there is no such file"), std::string::npos) << missing.errors;

    const ProgramRun panel = run({"--check-panel", folder});
    EXPECT_EQ(panel.status, 2);
    EXPECT_NE(panel.errors.find("it is a folder"), std::string::npos) << panel.errors;

    const ProgramRun config = run({"--config", folder, "-"}, "frames 1\n");
    EXPECT_EQ(config.status, 2);
    EXPECT_NE(
        config.errors.find("cannot read the config file " + folder + ": it is not a regular file"),
        std::string::npos)
        << config.errors;

#if !defined(_WIN32)
    // A pipe as the config would wait for a writer for ever.
    const fs::path pipe = scratch_ / "pipe.cfg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const ProgramRun fifo = run({"--config", pipe.string(), "-"});
    EXPECT_EQ(fifo.status, 2);
    EXPECT_NE(fifo.errors.find("it is not a regular file"), std::string::npos) << fifo.errors;
#endif
}

TEST_F(HostProgramCliTest, AConfigThatCannotBeReadStopsTheRunBeforeItCanBeOverwritten) {
#if !defined(_WIN32)
    // Root reads a file of mode 000 all the same, so root runs the program as nobody.
    std::string launcher;
    if (::geteuid() == 0) {
        launcher = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        if (run({"-"}, "", {}, launcher).status != 0) {
            GTEST_SKIP() << "the program cannot run as nobody here (setpriv, or the build's "
                            "folders closed to other users)";
        }
    }
    const fs::path config = file("locked.cfg", "Floorlock_Enabled \"1\"\n");
    fs::permissions(config, fs::perms::none);
    const ProgramRun result =
        run({"--config", config.string(), "-"}, "writeconfig\n", {}, launcher);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("cannot read the config file " + config.string() +
                                 ": Permission denied"),
              std::string::npos)
        << result.errors;
    fs::permissions(config, fs::perms::owner_all);
    EXPECT_EQ(contentOf(config), "Floorlock_Enabled \"1\"\n") << "the saved settings are kept";
#endif
}

TEST_F(HostProgramCliTest, ConfigErrorsMakeTheExitStatusNonZero) {
    const fs::path config = file("session.cfg", "Floorlock_HeightThreshold \"200\"\nfreeplay on\n");
    const ProgramRun result =
        run({"--config", config.string(), "-"}, "Floorlock_HeightThreshold\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find(config.string() +
                                 " line 2: \"freeplay\" cannot be used in a config file"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.out.find("Floorlock_HeightThreshold = \"200\""), std::string::npos);
}

TEST_F(HostProgramCliTest, PicturesAndTheirOptionsSayWhatHappened) {
    const ProgramRun unwritable = run({"--plot", "/nonexistent/p.svg", "-"}, "frames 2\n");
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.errors.find("cannot write /nonexistent/p.svg: "), std::string::npos);
    EXPECT_EQ(unwritable.out.find("Height plot:"), std::string::npos) << "never claims a plot";

    const std::string canvas = (scratch_ / "c.svg").string();
    const ProgramRun never =
        run({"--canvas", canvas, "--canvas-frame", "99999", "-"}, "frames 2\n");
    EXPECT_EQ(never.status, 1);
    EXPECT_NE(never.errors.find("frame 99999 was never drawn (the session drew 2)"),
              std::string::npos)
        << never.errors;

    const ProgramRun alone = run({"--canvas-frame", "3", "-"});
    EXPECT_EQ(alone.status, 2);
    EXPECT_NE(alone.errors.find("--canvas-frame chooses the frame for --canvas"),
              std::string::npos);
}

TEST_F(HostProgramCliTest, ScriptsEndAtExitHaveHelpAndReadAnyLineEnd) {
    const ProgramRun stopped = run({"-"}, "frames 1\nexit\nframes 5\n");
    EXPECT_EQ(stopped.status, 0) << stopped.errors;
    EXPECT_NE(stopped.out.find("Session: 1 frame, 0.01 s"), std::string::npos) << stopped.out;

    const ProgramRun help = run({"-"}, "help\nquit\n");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("console commands:"), std::string::npos);

    // A byte-order mark before the first line, then old Mac line ends.
    const ProgramRun marked = run({"-"},
                                  "\xEF\xBB\xBF"
                                  "Floorlock_HeightThreshold 200\rFloorlock_HeightThreshold\r");
    EXPECT_EQ(marked.status, 0) << marked.errors;
    EXPECT_NE(marked.out.find("Floorlock_HeightThreshold = \"200\""), std::string::npos);
}

TEST_F(HostProgramCliTest, TheSummaryCountsAboveByThePluginsRule) {
    // With a NaN threshold the plug-in pushes and warns on every frame; so must the summary.
    const ProgramRun result = run({"-"},
                                  "freeplay on\ncar spawn\nFloorlock_Enabled 1\n"
                                  "Floorlock_HeightThreshold nan\nframes 120\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.out.find("Above the height threshold: 1.00 s with Floorlock on"),
              std::string::npos)
        << result.out;
}

TEST_F(HostProgramCliTest, AModuleNamedWithoutAFolderIsTheFileInTheCurrentFolder) {
    const fs::path module = FLOORLOCK_MODULE_PATH;
    const ProgramRun result =
        run({"--module", module.filename().string(), "-"}, "frames 1\n", module.parent_path());
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.out.find("Session: 1 frame"), std::string::npos);
}

}  // namespace
