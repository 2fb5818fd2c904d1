// The stand-in host program as a person runs it: bad command lines, files that are no scripts,
// panels, modules or configs, paths that collide, odd input; each with what it prints, its exit
// status, and every file it was given left as it was.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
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
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "Capability.h"
#include "CaseLabel.h"
#include "EnvironmentVariable.h"
#include "FileContent.h"
#include "ProgramRunner.h"
#include "ScratchFolder.h"
#include "TestModules.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

namespace fs = std::filesystem;

// Runs the program in a scratch folder of the test's own; the folder the program starts in.
class HostProgramCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        scratch_ = folder_.path();
        fs::create_directories(scratch_ / "runs");
    }

    fs::path file(const std::string& name, const std::string& content) const {
        return folder_.file(name, content);
    }
    std::string path(const std::string& name) const { return (scratch_ / name).string(); }

    ProgramRun run(const std::vector<std::string>& arguments, const std::string& input = "",
                   const std::vector<std::string>& launcher = {}) const {
        return runProgram(FLOORLOCK_HOST_PROGRAM, arguments, input, scratch_ / "runs", scratch_,
                          launcher);
    }

    ScratchFolder folder_;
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
                      BadInput{"FramesWithLetters", "frames 12abc\n", 1,
                               R"(line 1: "12abc" is not a frame count from 1 to 1000000)"},
                      BadInput{"SpawnAtTwoHeights", "car spawn 100 200\n", 1,
                               "line 1: usage: car spawn [height] | car remove"},
                      BadInput{
                          "NaNThreshold", "Floorlock_HeightThreshold nan\n", 1,
                          R"("nan" lies within no bounds; Floorlock_HeightThreshold is still)"},
                      BadInput{"WriteconfigWithoutConfig", "writeconfig\n", 1,
                               "this session has no config file (start it with --config PATH)"}),
    caseLabel<BadInput>);

// Command lines the program refuses before it loads anything, each with its reason.
struct BadCommandLine {
    std::string label;
    std::vector<std::string> arguments;
    std::string message;
};

class BadCommandLineTest : public HostProgramCliTest,
                           public ::testing::WithParamInterface<BadCommandLine> {};

TEST_P(BadCommandLineTest, IsRefusedWithStatusTwo) {
    const BadCommandLine& c = GetParam();
    const ProgramRun result = run(c.arguments, "frames 1\n");
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_EQ(result.errors, std::string("floorlock-host: ") + c.message + "\n");
    EXPECT_TRUE(result.out.empty()) << "nothing ran: " << result.out;
}

constexpr const char* kPanelRunsNoSession =
    "--check-panel checks a panel and runs no session: give it without a script or pictures";

// Every option without its value and given twice, then the rest by hand.
std::vector<BadCommandLine> badCommandLines() {
    std::vector<BadCommandLine> rows;
    const std::vector<std::pair<std::string, std::string>> options = {
        {"--module", "m.so"},  {"--config", "c.cfg"},   {"--plot", "p.svg"},
        {"--canvas", "c.svg"}, {"--canvas-frame", "3"}, {"--check-panel", "p.set"}};
    for (const auto& [option, value] : options) {
        std::string name = option.substr(2);
        name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
        // Last on the line, so that no word after it could be taken for its value.
        rows.push_back({name + "WithoutItsValue", {"-", option}, option + " needs a value"});
        rows.push_back(
            {name + "GivenTwice", {option, value, option, value, "-"}, option + " is given twice"});
    }
    // A frame number is digits alone, from 1 to the last a size can count.
    const std::vector<std::pair<std::string, std::string>> frames = {
        {"Negative", "-1"}, {"Signed", "+5"},         {"Spaced", " 5"},
        {"Zero", "0"},      {"TrailingLetter", "3x"}, {"BeyondTheLast", "18446744073709551616"}};
    for (const auto& [label, frame] : frames) {
        rows.push_back({label + "Frame",
                        {"--canvas", "c.svg", "--canvas-frame", frame, "-"},
                        "--canvas-frame takes a frame number from 1 to 18446744073709551615 "
                        "(digits only), not \"" +
                            frame + "\""});
    }
    const std::vector<BadCommandLine> byHand = {
        BadCommandLine{"EmptyModule",
                       {"--module", "", "-"},
                       R"(cannot read the module "": the path is empty)"},
        BadCommandLine{"EmptyPanel",
                       {"--check-panel", ""},
                       R"(cannot read the settings panel "": the path is empty)"},
        BadCommandLine{"EmptyPictures",
                       {"--plot", "", "--canvas", "", "-"},
                       R"(cannot write the plot "": the path is empty)"},
        BadCommandLine{"EmptyConfig",
                       {"--config", "", "-"},
                       R"(cannot read the config file "": the path is empty)"},
        BadCommandLine{"TwoScripts",
                       {"a.txt", "b.txt"},
                       R"(one script at a time: "a.txt" and "b.txt" would both be scripts)"},
        // An option written with one '-' is taken for a script: the message says how options
        // are written.
        BadCommandLine{"AnOptionWithOneDash",
                       {"-plot", "h.svg"},
                       R"(one script at a time: "-plot" and "h.svg" would both be scripts; )"
                       R"(options start with "--", as --plot does, and a script named )"
                       R"("-plot" follows "--")"},
        BadCommandLine{"MissingModule",
                       {"--module", "m.so", "-"},
                       R"(cannot read the module "m.so": there is no such file; leave out )"
                       R"(--module to run the module this build made, ")" FLOORLOCK_DEFAULT_MODULE
                       "\""},
        // After --, a word is the script's name, whatever it looks like.
        BadCommandLine{"HelpAfterTheOptions",
                       {"--", "--help"},
                       R"(cannot read the script "--help": there is no such file)"},
        BadCommandLine{"FrameWithoutCanvas",
                       {"--canvas-frame", "3", "-"},
                       "--canvas-frame chooses the frame for --canvas, which is not given"},
        BadCommandLine{"PanelAndScript", {"--check-panel", "p.set", "s.txt"}, kPanelRunsNoSession},
        BadCommandLine{
            "PanelAndCanvas", {"--check-panel", "p.set", "--canvas", "c.svg"}, kPanelRunsNoSession},
        BadCommandLine{
            "PanelAndPlot", {"--plot", "p.svg", "--check-panel", "p.set"}, kPanelRunsNoSession},
        BadCommandLine{
            "UnknownOption", {"--plto", "p.svg"}, R"(unknown option "--plto" (see --help))"},
        BadCommandLine{
            "PictureInNoFolder",
            {"--plot", "missing/p.svg", "-"},
            R"(cannot write the plot "missing/p.svg": its folder missing does not exist)"},
        BadCommandLine{
            "ConfigInNoFolder",
            {"--config", "missing/floorlock.cfg", "-"},
            R"(cannot write the config file "missing/floorlock.cfg": its folder missing does not exist)"},
        BadCommandLine{"FolderAsScript", {"."}, R"(cannot read the script ".": it is a folder)"},
        BadCommandLine{"MissingScript",
                       {"none.txt"},
                       R"(cannot read the script "none.txt": there is no such file)"},
        BadCommandLine{"FolderAsPanel",
                       {"--check-panel", "."},
                       R"(cannot read the settings panel ".": it is a folder)"},
        BadCommandLine{"FolderAsConfig",
                       {"--config", ".", "-"},
                       R"(cannot read the config file ".": it is a folder)"},
        BadCommandLine{"FolderAsModule",
                       {"--module", ".", "-"},
                       R"(cannot read the module ".": it is a folder)"},
        BadCommandLine{
            "FolderAsPlot", {"--plot", ".", "-"}, R"(cannot write the plot ".": it is a folder)"},
    };
    rows.insert(rows.end(), byHand.begin(), byHand.end());
    return rows;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, BadCommandLineTest, ::testing::ValuesIn(badCommandLines()),
                         caseLabel<BadCommandLine>);

// Two roles naming one file: refused before anything is read or written, and both left as
// they were.
struct Collision {
    const char* label;
    std::vector<std::string> arguments;  // file names in the scratch folder
    const char* message;
};

class CollisionTest : public HostProgramCliTest, public ::testing::WithParamInterface<Collision> {};

TEST_P(CollisionTest, IsRefusedAndEveryFileIsKept) {
    const Collision& c = GetParam();
    const std::string script = "freeplay on\nframes 2\nwriteconfig\n";
    file("s.txt", script);
    file("s.svg", "an old picture");
    file("k.cfg", "Floorlock_HeightThreshold \"200\"\n");
    const ProgramRun result = run(c.arguments);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_EQ(result.errors, std::string("floorlock-host: ") + c.message + "\n");
    EXPECT_EQ(contentOf(scratch_ / "s.txt"), script);
    EXPECT_EQ(contentOf(scratch_ / "s.svg"), "an old picture");
    EXPECT_EQ(contentOf(scratch_ / "k.cfg"), "Floorlock_HeightThreshold \"200\"\n");
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, CollisionTest,
    ::testing::Values(
        Collision{
            "PlotAndCanvas",
            {"--plot", "s.svg", "--canvas", "s.svg", "s.txt"},
            R"(the plot and the canvas picture are the same file, "s.svg": refused, so that neither is lost)"},
        Collision{
            "PlotAndScript",
            {"--plot", "s.txt", "s.txt"},
            R"(the script and the plot are the same file, "s.txt": refused, so that neither is lost)"},
        Collision{
            "ConfigAndPlot",
            {"--config", "k.cfg", "--plot", "k.cfg", "s.txt"},
            R"(the config file and the plot are the same file, "k.cfg": refused, so that neither is lost)"},
        Collision{
            "ConfigAndScript",
            {"--config", "s.txt", "s.txt"},
            R"(the script and the config file are the same file, "s.txt": refused, so that neither is lost)"},
        Collision{
            "ThroughAnotherPath",
            {"--canvas", "./runs/../s.txt", "s.txt"},
            R"(the script and the canvas picture are the same file, "./runs/../s.txt": refused, so that neither is lost)"}),
    caseLabel<Collision>);

// A module whose code throws, from each call the host makes into it: contained where the call
// crosses back into the host, reported with what was thrown, the run going on where it can.
struct ThrowingModule {
    const char* label;
    const char* module;
    const char* script;
    int status;
    std::vector<std::string> errors;  // each found in what the program printed to errors
    const char* summary;              // found in standard output; empty: nothing printed there
};

class ThrowingModuleTest : public HostProgramCliTest,
                           public ::testing::WithParamInterface<ThrowingModule> {};

TEST_P(ThrowingModuleTest, IsContainedAndReported) {
    const ThrowingModule& c = GetParam();
    const ProgramRun result = run({"--module", c.module, "-"}, c.script);
    EXPECT_EQ(result.status, c.status) << result.errors;
    for (const std::string& error : c.errors) {
        EXPECT_NE(result.errors.find(error), std::string::npos) << error << "\n" << result.errors;
    }
    if (std::string(c.summary).empty()) {
        EXPECT_EQ(result.out, "");
    } else {
        EXPECT_NE(result.out.find(c.summary), std::string::npos) << result.out;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Modules, ThrowingModuleTest,
    ::testing::Values(
        ThrowingModule{
            "GetPlugin",
            modules::kThrowsInGetPlugin,
            "frames 1\n",
            2,
            // The exception's type as a reader writes it, on every platform.
            {"floorlock-host: the plug-in's getPlugin threw std::runtime_error: \"the throwing "
             "plug-in's getPlugin failed\", so the session could not start"},
            ""},
        ThrowingModule{"OnLoadAnInt",
                       modules::kThrowsIntInOnLoad,
                       "frames 1\n",
                       2,
                       {"floorlock-host: the plug-in's onLoad threw an exception that is no "
                        "std::exception, so the session could not start"},
                       ""},
        ThrowingModule{
            "OnLoad",
            modules::kThrowsInOnLoad,
            "frames 1\n",
            2,
            {R"(the plug-in's onLoad threw std::runtime_error: "the throwing plug-in's onLoad )"
             R"(failed", so the session could not start)"},
            ""},
        ThrowingModule{"OnUnloadAtTheEnd",
                       modules::kThrowsInOnUnload,
                       "frames 2\n",
                       1,
                       {"floorlock-host: the plug-in's onUnload threw ",
                        R"(: "the throwing plug-in's onUnload failed"; the module is unloaded)"},
                       "Session: 2 frames"},
        ThrowingModule{"AnIntOutOfOnUnloadAtTheEnd",
                       modules::kThrowsIntInOnUnload,
                       "frames 2\n",
                       1,
                       {"floorlock-host: the plug-in's onUnload threw an exception that is no "
                        "std::exception; the module is unloaded"},
                       "Session: 2 frames"},
        ThrowingModule{"OnUnloadAtTheConsole",
                       modules::kThrowsInOnUnload,
                       "plugin unload floorlock\nframes 2\n",
                       1,
                       {"line 1: the plug-in's onUnload threw ",
                        "; floorlock is unloaded all the same\n1 line failed\n"},
                       "Session: 2 frames"},
        ThrowingModule{
            "Drawable",
            modules::kThrowsInDraw,
            "frames 1\nframes 3\n",
            1,
            {"line 1: the plug-in's drawable threw ",
             R"(: "the throwing plug-in's drawable failed" in 1 of 1 frames, the first of them frame 1)",
             "line 2: the plug-in's drawable threw ", "in 3 of 3 frames, the first of them frame 2",
             "2 lines failed"},
            "Session: 4 frames"},
        ThrowingModule{"ChangeCallback",
                       modules::kThrowsIntInCallback,
                       "Hostile_Enabled 1\nHostile_Enabled\n",
                       1,
                       {"line 1: the plug-in's change callback of Hostile_Enabled threw an "
                        R"(exception that is no std::exception; Hostile_Enabled is "1")"},
                       R"(Hostile_Enabled = "1")"}),
    caseLabel<ThrowingModule>);

// The runner of the program tests tells a crash from an exit, and a test whose program crashed
// fails, whatever it expected of the exit status.
TEST_F(HostProgramCliTest, TheRunnerTellsACrashFromAnExit) {
    ProgramRun crashed;
    EXPECT_NONFATAL_FAILURE(
        crashed = runProgram(FLOORLOCK_CRASHING_PROGRAM, {}, "", scratch_ / "runs", scratch_),
        "crashed");
    EXPECT_NE(crashed.crash, 0);
    EXPECT_EQ(crashed.status, -1) << "a crash has no exit status";
    const ProgramRun expected =
        runProgram(FLOORLOCK_CRASHING_PROGRAM, {}, "", scratch_ / "runs", scratch_, {}, true);
    EXPECT_NE(expected.crash, 0);
    const ProgramRun exited = run({"--help"});
    EXPECT_EQ(exited.status, 0);
    EXPECT_EQ(exited.crash, 0);
}

#if !defined(_WIN32)
// A sanitizer's report must crash the program, never end it with status 1 as a failed line
// does: every sanitizer a program may be built with is told to abort, over what the
// environment asks.
TEST_F(HostProgramCliTest, TheRunnerHasEverySanitizerAbortOnAReport) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"}) {
        // Unset, and set to say the opposite.
        for (const std::optional<std::string>& environment :
             {std::optional<std::string>(), std::optional<std::string>("abort_on_error=0")}) {
            const ScopedEnvironmentVariable variable(name, environment);
            const ProgramRun shown =
                runProgram(FLOORLOCK_CRASHING_PROGRAM, {name}, "", scratch_ / "runs", scratch_);
            EXPECT_EQ(shown.status, 0) << name;
            const std::string options = shown.out.substr(0, shown.out.find('\n'));
            EXPECT_TRUE(options.size() >= 16 &&
                        options.compare(options.size() - 16, 16, "abort_on_error=1") == 0)
                << name << "=" << options;
        }
    }
}
#endif

// Each run of a program in one scratch folder shows what that run printed, none of an earlier
// run's longer output on either stream.
TEST_F(HostProgramCliTest, TheRunnerShowsOnlyWhatTheLastRunPrinted) {
    const ProgramRun longer = run({"--help"});
    ASSERT_GT(longer.out.size(), 100U);
    const ProgramRun shorter = run({"--plto"});
    EXPECT_EQ(shorter.out, "");
    EXPECT_EQ(shorter.errors, "floorlock-host: unknown option \"--plto\" (see --help)\n");
    const ProgramRun failing = run({"-"}, "xyzzy\nxyzzy\nxyzzy\n");
    ASSERT_GT(failing.errors.size(), 100U);
    EXPECT_EQ(run({"--plto"}).errors, shorter.errors);
}

// An environment variable a test sets is as it was after it: set again, or unset again.
TEST(EnvironmentVariableTest, AScopedValueIsRestoredAfterIt) {
    const char* name = "FLOORLOCK_TEST_VARIABLE";
    {
        const ScopedEnvironmentVariable before(name, std::string("before"));
        {
            const ScopedEnvironmentVariable during(name, std::string("during"));
            EXPECT_EQ(environmentVariable(name), "during");
        }
        EXPECT_EQ(environmentVariable(name), "before");
        {
            const ScopedEnvironmentVariable unset(name, std::nullopt);
            EXPECT_EQ(environmentVariable(name), std::nullopt);
        }
        EXPECT_EQ(environmentVariable(name), "before");
    }
    EXPECT_EQ(environmentVariable(name), std::nullopt);
}

// A capability a test lacks is a failure under CI, whatever this machine has.
void requireWhatNoMachineHas() {
    FLOORLOCK_REQUIRE_CAPABILITY(false, "what no machine has", "nothing to install");
}

TEST(CapabilityTest, AMissingCapabilityFailsUnderContinuousIntegration) {
    continuousIntegrationForTests() = true;
    EXPECT_FATAL_FAILURE(requireWhatNoMachineHas(),
                         "what no machine has, which CI must have: nothing to install");
    continuousIntegrationForTests().reset();
}

// CI is CI=true and nothing else: CI=false, an empty CI or none is a developer's machine.
TEST(CapabilityTest, OnlyCiTrueIsContinuousIntegration) {
    for (const auto& [value, continuous] : std::vector<std::pair<std::optional<std::string>, bool>>{
             {"true", true}, {"false", false}, {"", false}, {std::nullopt, false}}) {
        const ScopedEnvironmentVariable variable("CI", value);
        EXPECT_EQ(underContinuousIntegration(), continuous) << value.value_or("unset");
    }
}

TEST_F(HostProgramCliTest, ALongLineIsShownCutInItsMessage) {
    const ProgramRun result = run({"-"}, std::string(1'000'000, 'x') + "\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("line 1: unknown command \"xxxx"), std::string::npos);
    EXPECT_LT(result.errors.size(), 400U) << "cut, not echoed whole";
    EXPECT_NE(result.errors.find("...\""), std::string::npos);
}

#if !defined(_WIN32)
// A pipe or a device given as a file would block the program or feed it for ever: each is
// refused before it is opened.
TEST_F(HostProgramCliTest, PipesAndDevicesAreRefusedUnopened) {
    const std::string pipe = path("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{pipe},
                                               {"--check-panel", pipe},
                                               {"--module", pipe, "-"},
                                               {"--config", pipe, "-"},
                                               {"--plot", pipe, "-"}}) {
        const ProgramRun result = run(arguments, "frames 1\n");
        EXPECT_EQ(result.status, 2) << arguments.front();
        EXPECT_NE(result.errors.find("\"" + pipe + "\": it is a pipe, not a regular file"),
                  std::string::npos)
            << result.errors;
    }
    const ProgramRun device = run({"/dev/null"});
    EXPECT_EQ(device.status, 2);
    EXPECT_NE(device.errors.find(R"("/dev/null": it is a device, not a regular file)"),
              std::string::npos)
        << device.errors;
}

// What the program may write is decided before the session runs: a target that would replace
// one of its standard streams, a file no one may write (root included), or a name longer than
// its folder takes is refused with status 2, and nothing is changed.
struct RefusedTarget {
    const char* label;
    std::vector<std::string> arguments;
    const char* reason;  // found in what the program printed to standard error
};

class RefusedTargetTest : public HostProgramCliTest,
                          public ::testing::WithParamInterface<RefusedTarget> {};

TEST_P(RefusedTargetTest, IsRefusedBeforeTheSessionWithNothingChanged) {
    const RefusedTarget& c = GetParam();
    const fs::path readOnly = file("read-only.svg", "kept\n");
    fs::permissions(readOnly,
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    file("script.txt", "frames 1\nwriteconfig\n");
    const fs::path config = file("read-only.cfg", "Floorlock_Enabled \"1\"\n");
    fs::permissions(config, fs::perms::owner_read);
    const ProgramRun result = run(c.arguments, "frames 1\nwriteconfig\n");
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find(c.reason), std::string::npos) << result.errors;
    EXPECT_EQ(result.out, "") << "the session never ran";
    EXPECT_EQ(contentOf(readOnly), "kept\n");
    EXPECT_EQ(contentOf(scratch_ / "script.txt"), "frames 1\nwriteconfig\n");
    fs::permissions(config, fs::perms::owner_all);
    EXPECT_EQ(contentOf(config), "Floorlock_Enabled \"1\"\n");
    fs::permissions(readOnly, fs::perms::owner_all);
}

INSTANTIATE_TEST_SUITE_P(Targets, RefusedTargetTest,
                         ::testing::Values(RefusedTarget{"PlotOverStandardOutput",
                                                         {"--plot", "/dev/stdout", "-"},
                                                         "it is the program's standard output"},
                                           RefusedTarget{"PlotOverStandardError",
                                                         {"--canvas", "/dev/stderr", "-"},
                                                         "it is the program's standard error"},
                                           RefusedTarget{"PlotOverTheScriptOnStandardInput",
                                                         {"--plot", "/dev/stdin", "-"},
                                                         "it is the program's standard input"},
                                           RefusedTarget{"ConfigOnStandardInput",
                                                         {"--config", "/dev/stdin", "-"},
                                                         "it is the program's standard input"},
                                           RefusedTarget{"ReadOnlyPicture",
                                                         {"--plot", "read-only.svg", "-"},
                                                         "read-only.svg\": it is read-only"},
                                           RefusedTarget{
                                               "ANameLongerThanTheFolderTakes",
                                               {"--plot", std::string(252, 'p') + ".svg", "-"},
                                               "takes no new file: File name too long"}),
                         caseLabel<RefusedTarget>);

// Any name the folder takes is a picture's name: its new content waits under a short name of
// its own.
TEST_F(HostProgramCliTest, APictureNamedAsLongAsTheFolderTakesIsWritten) {
    const std::string name = std::string(251, 'p') + ".svg";
    const ProgramRun result = run({"--plot", name, "-"}, "frames 1\n");
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(contentOf(scratch_ / name).find("<svg"), std::string::npos);
}

// What the program prints that never reaches standard output fails the run, help included.
TEST_F(HostProgramCliTest, AFullStandardOutputFailsTheRun) {
    const std::vector<std::string> full = {"sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"-"}}) {
        const ProgramRun result = run(arguments, "frames 1\n", full);
        EXPECT_EQ(result.status, 1) << arguments.front();
        EXPECT_NE(result.errors.find("the standard output could not be written"), std::string::npos)
            << result.errors;
    }
}

// A path that runs through a file is told so, read or written, each in its own words.
TEST_F(HostProgramCliTest, APathThroughAFileIsToldSo) {
    file("plain.txt", "a file\n");
    const ProgramRun read = run({"plain.txt/s.txt"});
    EXPECT_EQ(read.status, 2);
    EXPECT_EQ(read.errors, "floorlock-host: cannot read the script \"plain.txt/s.txt\": " +
                               std::generic_category().message(ENOTDIR) + "\n");
    const ProgramRun written = run({"--plot", "plain.txt/p.svg", "-"}, "frames 1\n");
    EXPECT_EQ(written.status, 2);
    EXPECT_EQ(written.errors,
              "floorlock-host: cannot write the plot \"plain.txt/p.svg\": its folder "
              "plain.txt is not a folder\n");
    EXPECT_EQ(contentOf(scratch_ / "plain.txt"), "a file\n");
}

// "-" names standard input as the script: read as a script, without a prompt, even from a
// terminal, which alone, with no script named, gets the prompt.
TEST_F(HostProgramCliTest, StandardInputNamedIsAScriptEvenFromATerminal) {
    for (const bool named : {true, false}) {
        const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(::grantpt(terminal), 0);
        ASSERT_EQ(::unlockpt(terminal), 0);
        const std::string device = ::ptsname(terminal);
        // The session's lines, then the end of the input (Ctrl-D at a line's start).
        ASSERT_EQ(::write(terminal, "frames 2\n\x04", 10), 10);
        std::vector<std::string> arguments = {"-c", "exec \"$0\" \"$@\" <\"" + device + "\"",
                                              FLOORLOCK_HOST_PROGRAM};
        if (named) {
            arguments.push_back("-");
        }
        const ProgramRun result = runProgram("sh", arguments, "", scratch_ / "runs", scratch_);
        ::close(terminal);
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_NE(result.out.find("Session: 2 frames"), std::string::npos) << result.out;
        EXPECT_EQ(result.out.find("] "), named ? std::string::npos : 0U)
            << (named ? "no prompt for a script" : "the prompt") << ": " << result.out;
    }
}

// Through a link, one file has two names: still one file.
TEST_F(HostProgramCliTest, ALinkToTheScriptIsTheScript) {
    file("s.txt", "frames 1\n");
    fs::create_symlink("s.txt", scratch_ / "link.svg");
    const ProgramRun result = run({"--plot", "link.svg", "s.txt"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.errors.find("are the same file"), std::string::npos) << result.errors;
    EXPECT_EQ(contentOf(scratch_ / "s.txt"), "frames 1\n");
}
#endif

#if !defined(_WIN32)
// A config its user may not read or may not write, by the permissions the system checks for
// that user. Root passes those checks, so root runs the program as nobody (a failure under CI
// when it cannot), except for a file no one may write, which root is refused too.
struct LockedConfig {
    const char* label;
    bool asNobody;  // when the suite runs as root
    fs::perms mode;
    int status;
    const char* reason;  // the start of the message, before the path
    std::string after;   // after the path
};

class LockedConfigTest : public HostProgramCliTest,
                         public ::testing::WithParamInterface<LockedConfig> {};

TEST_P(LockedConfigTest, IsKeptAsItWas) {
    const LockedConfig& c = GetParam();
    std::vector<std::string> launcher;
    if (::geteuid() == 0 && c.asNobody) {
        launcher = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        FLOORLOCK_REQUIRE_CAPABILITY(run({"-"}, "", launcher).status == 0,
                                     "the program cannot run as nobody here",
                                     "setpriv (util-linux), and the build's folders open to "
                                     "other users");
    }
    const fs::path config = file("locked.cfg", "Floorlock_Enabled \"1\"\n");
    fs::permissions(config, c.mode);
    const ProgramRun result =
        run({"--config", config.string(), "-"}, "Floorlock_Enabled 0\nwriteconfig\n", launcher);
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.errors.find(c.reason + ("\"" + config.string() + "\": ") + c.after),
              std::string::npos)
        << result.errors;
    fs::permissions(config, fs::perms::owner_all);
    EXPECT_EQ(contentOf(config), "Floorlock_Enabled \"1\"\n") << "the saved settings are kept";
}

// A folder its user may write but not enter takes no new file: refused before the session,
// as the system would refuse the picture's copy there. Root enters any folder, so root runs the
// program as the folder's owner, nobody.
TEST_F(HostProgramCliTest, AFolderThatCannotBeEnteredIsRefusedForWriting) {
    const fs::path folder = scratch_ / "unentered";
    fs::create_directory(folder);
    std::vector<std::string> launcher;
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
        launcher = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        FLOORLOCK_REQUIRE_CAPABILITY(run({"-"}, "", launcher).status == 0,
                                     "the program cannot run as nobody here",
                                     "setpriv (util-linux), and the build's folders open to "
                                     "other users");
    }
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_write);
    const ProgramRun result = run({"--plot", "unentered/p.svg", "-"}, "frames 1\n", launcher);
    fs::permissions(folder, fs::perms::owner_all);
    EXPECT_EQ(result.status, 2) << result.errors;
    EXPECT_NE(result.errors.find("cannot write the plot \"unentered/p.svg\": its folder unentered "
                                 "takes no new file: " +
                                 std::generic_category().message(EACCES)),
              std::string::npos)
        << result.errors;
    EXPECT_TRUE(fs::is_empty(folder));
}

// The reasons in the C runtime's own words for EACCES, and in the program's for a file it
// will not replace.
INSTANTIATE_TEST_SUITE_P(
    Permissions, LockedConfigTest,
    ::testing::Values(
        LockedConfig{"Unreadable", true, fs::perms::none, 2, "cannot read the config file ",
                     std::generic_category().message(EACCES)},
        // Writable by its group only, so that the system refuses this user, not the mode bits.
        LockedConfig{"NotWritableByItsUser", true,
                     fs::perms::owner_read | fs::perms::group_read | fs::perms::group_write |
                         fs::perms::others_read,
                     1, "cannot write the config file ",
                     "it is read-only: its user may not write it; it is kept as it was"},
        // No write bit for anyone: refused by its mode bits, to root too.
        LockedConfig{"NoWriteBitEvenForRoot", false, fs::perms::owner_read | fs::perms::group_read,
                     1, "cannot write the config file ",
                     "it is read-only: its user may not write it; it is kept as it was"}),
    caseLabel<LockedConfig>);
#endif

// A config line the session could not read: the rest is read and the session goes on, but the
// run fails, and writeconfig keeps the file, which holds a setting the session never set.
struct ConfigProblem {
    const char* label;
    std::string content;
    std::vector<std::string> errors;  // each found in what the program printed to standard error
    std::string out;                  // found in what it printed to standard output
};

class ConfigProblemTest : public HostProgramCliTest,
                          public ::testing::WithParamInterface<ConfigProblem> {};

TEST_P(ConfigProblemTest, FailsTheRunAndKeepsTheConfig) {
    const ConfigProblem& c = GetParam();
    file("k.cfg", c.content);
    const ProgramRun result =
        run({"--config", "k.cfg", "-"},
            "Floorlock_Enabled\nFloorlock_HeightThreshold\nwriteconfig\nframes 1\n");
    EXPECT_EQ(result.status, 1);
    for (const std::string& error : c.errors) {
        EXPECT_NE(result.errors.find(error), std::string::npos) << result.errors;
    }
    EXPECT_NE(result.errors.find("line 3: not writing the config file \"k.cfg\": this session "
                                 "could not read all of it"),
              std::string::npos)
        << result.errors;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_EQ(contentOf(scratch_ / "k.cfg"), c.content);
}

INSTANTIATE_TEST_SUITE_P(
    Problems, ConfigProblemTest,
    ::testing::Values(ConfigProblem{"ACommentAfterTheValue",
                                    "Floorlock_HeightThreshold 120 // low\nFloorlock_Enabled 1\n",
                                    {"k.cfg line 1: a config line is a setting and its value: "
                                     "Floorlock_HeightThreshold VALUE",
                                     "2 lines failed"},
                                    "Floorlock_Enabled = \"1\""},
                      ConfigProblem{"AGameCommand",
                                    "Floorlock_HeightThreshold \"200\"\nfreeplay on\n",
                                    {"k.cfg line 2: \"freeplay\" cannot be used in a config file"},
                                    "Floorlock_HeightThreshold = \"200\""}),
    caseLabel<ConfigProblem>);

// Each picture stands on its own: one that can be made is written whatever becomes of the
// other, and of one that cannot the run says why, what would make it, and that its file is as
// it was. Nothing half-written is left beside them.
struct PicturePair {
    const char* label;
    std::vector<std::string> arguments;
    std::string script;
    int status;
    bool canvasWritten;
    std::string message;  // found in what the program printed to standard error
};

class PicturePairTest : public HostProgramCliTest,
                        public ::testing::WithParamInterface<PicturePair> {};

TEST_P(PicturePairTest, EachPictureThatCanBeMadeIsWritten) {
    const PicturePair& c = GetParam();
    file("p.svg", "an old plot");
    file("c.svg", "an old canvas");
    std::vector<std::string> arguments = {"--plot", "p.svg", "--canvas", "c.svg"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.push_back("-");
    const ProgramRun result = run(arguments, c.script);
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_NE(result.out.find("Height plot: p.svg\n"), std::string::npos) << result.out;
    EXPECT_NE(contentOf(scratch_ / "p.svg").find("<svg"), std::string::npos);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    if (c.canvasWritten) {
        EXPECT_NE(contentOf(scratch_ / "c.svg").find("Floorlock drew nothing in this frame"),
                  std::string::npos);
    } else {
        EXPECT_EQ(contentOf(scratch_ / "c.svg"), "an old canvas");
        EXPECT_EQ(result.out.find("Canvas of frame"), std::string::npos) << "never claims it";
        EXPECT_NE(result.errors.find("the plot \"p.svg\" is written"), std::string::npos);
    }
    EXPECT_EQ(folder_.names(), (std::vector<std::string>{"c.svg", "p.svg", "runs"}));
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, PicturePairTest,
    ::testing::Values(
        PicturePair{"ACanvasFrameNeverDrawn",
                    {"--canvas-frame", "99999"},
                    "frames 2\n",
                    1,
                    false,
                    "floorlock-host: frame 99999 was never drawn (the session drew 2), so there "
                    "is no canvas picture; the canvas picture \"c.svg\" is as it was\n"},
        PicturePair{"FloorlockOff",
                    {},
                    "frames 2\n",
                    1,
                    false,
                    "floorlock-host: no frame drew on the canvas (at the end of the session, it "
                    "is off (Floorlock_Enabled 0)), so there is no canvas picture; the canvas "
                    "picture \"c.svg\" is as it was\n"},
        PicturePair{"OutsideFreePlay",
                    {},
                    "Floorlock_Enabled 1\nframes 2\n",
                    1,
                    false,
                    "(at the end of the session, the game is not in free play)"},
        PicturePair{"NoFrameAtAll",
                    {},
                    "freeplay on\n",
                    1,
                    false,
                    "no frame was drawn (a frames line draws them), so there is no canvas "
                    "picture"},
        PicturePair{"BothMade", {"--canvas-frame", "1"}, "frames 2\n", 0, true, ""}),
    caseLabel<PicturePair>);

// A picture that could not be made and was never there is said to be missing, never to be as
// it was: a script of the user's own that draws no frame, as scripts/run-example.sh runs it.
TEST_F(HostProgramCliTest, APictureNeverThereIsNotSaidToBeAsItWas) {
    file("s.txt", "freeplay on\n");
    const ProgramRun result = run({"--plot", "p.svg", "--canvas", "c.svg", "s.txt"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.errors.find("no frame was drawn (a frames line draws them), so there is no "
                                 "canvas picture; no canvas picture is there\n"),
              std::string::npos)
        << result.errors;
    EXPECT_EQ(result.errors.find("as it was"), std::string::npos) << result.errors;
    EXPECT_FALSE(fs::exists(scratch_ / "c.svg"));
}

// What the program echoes of a panel file is printable: no byte of it reaches the terminal raw.
TEST_F(HostProgramCliTest, APanelsBytesAreEscapedInItsMessages) {
    file("bad.set", std::string("Floorlock\n1|\x1b[31mred|Floorlock_Enabled\x00x\n", 42));
    const ProgramRun result = run({"--check-panel", "bad.set"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.errors.find('\x1b'), std::string::npos) << result.errors;
    EXPECT_EQ(result.errors.find('\0'), std::string::npos);
    EXPECT_NE(result.errors.find("\\x00x"), std::string::npos) << result.errors;
}

// How a script on standard input is read: where it ends, and the line ends and mark it may have.
struct ScriptReading {
    const char* label;
    std::string script;
    std::string out;  // found in what the program printed
};

class ScriptReadingTest : public HostProgramCliTest,
                          public ::testing::WithParamInterface<ScriptReading> {};

TEST_P(ScriptReadingTest, RunsAsWritten) {
    const ScriptReading& c = GetParam();
    const ProgramRun result = run({"-"}, c.script);
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.out.find(c.out), std::string::npos) << result.out;
    EXPECT_EQ(result.errors, "") << "a run that succeeds says nothing on standard error";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScriptReadingTest,
    ::testing::Values(ScriptReading{"EndsAtExit", "frames 1\nexit\nframes 5\n",
                                    "Session: 1 frame, 0.01 s"},
                      ScriptReading{"HelpThenQuit", "help\nquit\n", "console commands:"},
                      // A byte-order mark before the first line, then old Mac line ends.
                      ScriptReading{"MarkAndCarriageReturns",
                                    "\xEF\xBB\xBF"
                                    "Floorlock_HeightThreshold 200\rFloorlock_HeightThreshold\r",
                                    "Floorlock_HeightThreshold = \"200\""}),
    caseLabel<ScriptReading>);

TEST_F(HostProgramCliTest, AScriptNamedLikeAnOptionIsReadAfterTheOptions) {
    file("-x.txt", "frames 3\n");
    const ProgramRun result = run({"--", "-x.txt"});
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.out.find("Session: 3 frames"), std::string::npos) << result.out;
}

TEST_F(HostProgramCliTest, AModuleNamedWithoutAFolderIsTheFileInTheCurrentFolder) {
    const fs::path module = FLOORLOCK_MODULE_PATH;
    const ProgramRun result =
        runProgram(FLOORLOCK_HOST_PROGRAM, {"--module", module.filename().string(), "-"},
                   "frames 1\n", scratch_ / "runs", module.parent_path());
    EXPECT_EQ(result.status, 0) << result.errors;
    EXPECT_NE(result.out.find("Session: 1 frame"), std::string::npos);
}

}  // namespace
}  // namespace floorlock::test
