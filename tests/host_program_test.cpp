// The stand-in host program's sessions with the real module: its console, its config file, its
// summary and its settings-panel check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "CommaLocales.h"
#include "FileContent.h"
#include "PluginSession.h"
#include "ScratchFolder.h"
#include "TestModules.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "hostprogram/pictures/HeightPlot.h"
#include "hostprogram/session/ConfigFile.h"
#include "hostprogram/session/Console.h"
#include "hostprogram/session/ConsoleWords.h"
#include "hostprogram/session/PluginExceptions.h"
#include "hostprogram/session/Session.h"
#include "hostprogram/session/SettingsPanel.h"
#include "hostprogram/session/Summary.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

namespace fs = std::filesystem;
using hostprogram::Session;

// Builds the options for a session with the real module. The config path is taken by value and
// moved in. A test that needs another module, or a chosen canvas frame, changes the result before
// it starts the session, or fills a plain Options itself.
Session::Options optionsWith(std::string config = "") {
    Session::Options options;
    options.modulePath = kModulePath;
    options.configPath = std::move(config);
    return options;
}

// A session in the one stand-in host, and its console.
struct Started {
    // Takes the options by value and moves them into the session, so a caller may pass a temporary
    // or go on using its own copy. The module is loaded while this constructor runs, so an
    // exception from the session leaves the test with no Started at all.
    explicit Started(Session::Options options = optionsWith()) : session(std::move(options)) {}
    Session session;
    // Must stay declared after session: members are built in declaration order and destroyed in
    // reverse, so the console is bound to a session that already exists and is gone before that
    // session ends.
    hostprogram::Console console{session};

    // Executes the lines in order and stops at the first one the console refuses. ASSERT_TRUE
    // returns from this method only, not from the calling test: the test is marked failed but runs
    // on, so later expectations may fail as a consequence. Lines that are meant to fail go through
    // console.execute or console.run directly.
    void run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const hostprogram::Outcome outcome = console.execute(line);
            ASSERT_TRUE(outcome.ok) << line << ": " << outcome.output;
        }
    }
};

// A folder of its own for a test's files, removed with everything in it afterwards.
class HostProgramTest : public ::testing::Test {
protected:
    void SetUp() override { folder_ = scratch_.path(); }
    void TearDown() override { EXPECT_EQ(standin::world().calls().liveHandles(), 0); }
    fs::path file(const std::string& name, const std::string& content) const {
        return scratch_.file(name, content);
    }
    // Every file in the folder: nothing half-written may be left beside the real ones.
    std::vector<std::string> filesInFolder() const { return scratch_.names(); }
    ScratchFolder scratch_;
    fs::path folder_;
};

TEST_F(HostProgramTest, ASessionPushesTheCarDownWhileOnAndLetsItFlyWhileOff) {
    Started started;
    // Three phases with the plug-in on: 30 frames on the ground, 360 boosting after a jump, and
    // 240 without boost for the car to come down again. No frame rate is given, so the session's
    // own rate applies.
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "frames 30", "jump",
                 "car boost on", "frames 360", "car boost off", "frames 240"});
    // The reference is read again after the second run below. That holds because no line in
    // between removes the car or spawns another.
    const standin::Car& car = *standin::world().game().car();
    EXPECT_EQ(car.stickyForce.Ground, 0.5F);
    EXPECT_EQ(car.stickyForce.Wall, -2.0F) << "held to the ground while enforcing";
    EXPECT_EQ(car.location.Z, hostprogram::physics::kRestHeight) << "back on the ground";
    const hostprogram::Summary whileOn = started.session.summary();
    // The highest height while acting is optional, as a session may have none. The assertion stops
    // the test before the dereference in the next expectation.
    ASSERT_TRUE(whileOn.highestWhileActing);
    EXPECT_LT(*whileOn.highestWhileActing, 500.0F) << "never far above the 350 threshold";

    // The setting is at 1, which is not the first value, so toggle sets the first one, 0. The same
    // jump and boost then show the flight without the plug-in.
    started.run({"toggle Floorlock_Enabled 0 1", "jump", "car boost on", "frames 360",
                 "car boost off", "frames 60"});
    EXPECT_EQ(car.stickyForce.Wall, 1.5F) << "switched off: (0.5, 1.5)";
    const hostprogram::Summary summary = started.session.summary();
    // Both runs count: 30 + 360 + 240 = 630 frames, then 360 + 60 = 420, which makes 1050. At 120
    // frames a second that is the 8.75 s expected in the printed text below.
    EXPECT_EQ(summary.frames, 1050U);
    EXPECT_GT(*summary.highest, 1000.0F) << "free to fly high";
    // The second flight went far higher, but with the plug-in switched off, so the maximum kept
    // for acting frames must be exactly the one read before it.
    EXPECT_EQ(*summary.highestWhileActing, *whileOn.highestWhileActing);
    EXPECT_GT(summary.aboveWhileNotActing, 2.0);
    EXPECT_LT(summary.aboveWhileActing, summary.aboveWhileNotActing);

    std::ostringstream printed;
    hostprogram::printSummary(summary, printed);
    EXPECT_NE(printed.str().find("Session: 1050 frames, 8.75 s"), std::string::npos)
        << printed.str();
    EXPECT_NE(printed.str().find("Sticky force at the end: (0.5, 1.5)"), std::string::npos);
    EXPECT_EQ(printed.str().find("no number"), std::string::npos) << "every height was one";
}

// The module file is checked again each time it is mapped: one made invalid during a session
// fails the line that loads it, and the session goes on without the plug-in.
TEST_F(HostProgramTest, AModuleMadeInvalidDuringTheSessionFailsOnlyTheLineThatLoadsIt) {
    const fs::path module = folder_ / fs::path(kModulePath).filename();
    // The test cuts the file short later, so it works on a copy in its own folder and leaves the
    // module that the other tests load as it is.
    fs::copy_file(kModulePath, module);
    Session::Options options = optionsWith();
    options.modulePath = module.string();
    Started started(options);
    // Unloading the plug-in alone would leave the module mapped. With the module unloaded too, the
    // later plugin load has to map the file again and so meets the shortened one.
    started.run({"plugin unload floorlock", "module unload"});
    fs::resize_file(module, 100);
    const hostprogram::Outcome load = started.console.execute("plugin load floorlock");
    EXPECT_FALSE(load.ok);
    EXPECT_NE(load.output.find("cannot load " + module.string()), std::string::npos) << load.output;
    EXPECT_NE(load.output.find("; floorlock is not loaded"), std::string::npos) << load.output;
    // Frames must still run and be counted with no module there: the failed load is an error of
    // its line and not the end of the session.
    started.run({"frames 2"});
    EXPECT_FALSE(started.session.moduleLoaded());
    EXPECT_EQ(started.session.summary().frames, 2U);
}

// A car that appears or is put somewhere starts at rest, whatever it was doing before.
TEST_F(HostProgramTest, ASpawnedOrPlacedCarStartsAtRest) {
    Started started;
    // Both ways of placing a car are tried against one that is still moving from a jump ten frames
    // earlier. One frame's fall from rest is less than 0.1, so the height must lie between 899.9
    // and 900; a leftover upward speed would carry the car above 900.
    for (const char* put : {"car height 900", "car spawn 900"}) {
        SCOPED_TRACE(put);
        started.run({"car spawn", "jump", "frames 10", put, "frames 1"});
        const float height = standin::world().game().car()->location.Z;
        EXPECT_LT(height, 900.0F) << "falling from rest, not rising with the jump's speed";
        EXPECT_GT(height, 899.9F);
    }
}

// toggle compares values, as a key binding does: 0.0 is 0, and a first value beyond the
// bounds is what it would be once held to them.
TEST_F(HostProgramTest, ToggleComparesValuesNotTexts) {
    Started started;
    started.run({"Floorlock_Enabled 0.0", "toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "1");
    started.run({"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "0");
    std::vector<float> values;
    for (int press = 0; press < 4; ++press) {
        started.run({"toggle Floorlock_HeightThreshold 9999 100"});
        values.push_back(standin::world().variables().find("Floorlock_HeightThreshold")->value);
    }
    EXPECT_EQ(values, (std::vector<float>{2500.0F, 100.0F, 2500.0F, 100.0F}));
}

// writeconfig saves each setting as it was typed, a value beyond its bounds as the bound.
TEST_F(HostProgramTest, WriteconfigSavesTheTypedTexts) {
    const fs::path config = folder_ / "floorlock.cfg";
    {
        // The session lives in a block of its own, so the file is read after the session has ended
        // and the check covers what stays on disk.
        Started started(optionsWith(config.string()));
        started.run(
            {"Floorlock_HeightThreshold 2.5e2", "Floorlock_DownwardForce 9999", "writeconfig"});
    }
    const std::string saved = contentOf(config);
    EXPECT_NE(saved.find("Floorlock_HeightThreshold \"2.5e2\"\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Floorlock_DownwardForce \"5000\"\n"), std::string::npos) << saved;
}

// With a frame chosen, the canvas kept is that frame's, whatever later frames draw.
TEST_F(HostProgramTest, TheChosenFrameIsTheCanvasKept) {
    Session::Options options = optionsWith();
    // Five frames are drawn below while the second is the chosen one, so frames 3 to 5 come after
    // it and must not replace the canvas that was kept.
    options.canvasFrame = 2;
    Started started(options);
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "frames 5"});
    ASSERT_TRUE(started.session.keptFrame());
    EXPECT_EQ(started.session.keptFrame()->number, 2U);
}

// The plot marks 64 events; later ones are counted in a note.
TEST_F(HostProgramTest, MarksBeyondTheMostAreCountedInANote) {
    Started started;
    // On and off alternate so that each of the 65 lines is a real change, and the frame after each
    // gives the next mark a moment of its own. With 64 marks kept, the change at index 64 is the
    // one that is counted but not marked.
    for (int mark = 0; mark < 65; ++mark) {
        started.run({mark % 2 == 0 ? "freeplay on" : "freeplay off", "frames 1"});
    }
    EXPECT_EQ(started.session.marks().size(), Session::kMostMarks);
    EXPECT_EQ(started.session.unmarkedChanges(), 1U);
    hostprogram::HeightPlot plot;
    // The plot holds pointers to the session's own history and marks, so the session must stay
    // alive until the picture has been made.
    plot.history = &started.session.history();
    plot.marks = &started.session.marks();
    plot.unmarkedChanges = started.session.unmarkedChanges();
    EXPECT_NE(hostprogram::heightPlotSvg(plot).find("And 1 later marks, not shown."),
              std::string::npos);
}

// What a module registered reaches the terminal escaped, as everything else the console echoes:
// no escape sequence of its runs there.
TEST_F(HostProgramTest, ASettingIsShownWithWhatTheModuleRegisteredEscaped) {
    Started started;
    // Declared straight into the host's variables, with no module involved, so that the name,
    // default and description hold exactly these bytes. The expected output below is a raw string:
    // its backslashes are characters that the console printed, while the plain space in the
    // description passes unchanged.
    standin::Setting raw;
    raw.name = "Test_Raw";
    raw.defaultValue = "\x1b[2J";
    raw.description = "\x1b]0;title\x07 \xff";
    standin::world().variables().declare(raw);
    EXPECT_EQ(started.console.execute("Test_Raw").output,
              R"(Test_Raw = "\x1b[2J" (default "\x1b[2J"): \x1b]0;title\x07 \xff)");
}

TEST_F(HostProgramTest, ConsoleShowsAndTogglesSettings) {
    Started started;
    EXPECT_EQ(started.console.execute("Floorlock_Enabled").output,
              R"(Floorlock_Enabled = "0" (default "0"): Enable the Floorlock plugin)");
    // Toggle sets the second value when the setting equals the first, and the first value
    // otherwise. The steps here go from 0 to 1, then, after an explicit 1, to 0, and then to 1
    // again.
    started.run({"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "1")
        << "at 0, the first value, already: so the second";
    started.run({"Floorlock_Enabled 1", "toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "0");
    started.run({"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "1");
    // Quotes around a value are not part of it. Comment lines, indented or not, and an empty line
    // count as successes that do nothing; run would fail the test if the console refused one.
    started.run({"Floorlock_HeightThreshold \"200\"", "   # a comment", "// another", ""});
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 200.0F);
}

// Every thing the script did is marked on the plot, in order, at its moment.
TEST_F(HostProgramTest, EveryEventTheScriptMadeIsMarked) {
    Started started;
    // Each block of 12 frames lasts 0.1 s at 120 frames a second, which puts the events at 0, 0.1,
    // 0.2 and 0.3 s. The last two lines, an echo and a setting shown without a new value, change
    // nothing and so must add no mark.
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "frames 12", "jump",
                 "car boost on", "frames 12", "car boost off", "car height 900", "frames 12",
                 "toggle Floorlock_Enabled 0 1", "car remove", "plugin unload floorlock",
                 "plugin load floorlock", "module unload", "freeplay off", "echo done",
                 "Floorlock_Enabled"});
    std::vector<std::string> marks;
    for (const hostprogram::SessionMark& mark : started.session.marks()) {
        // The time is turned into whole tenths of a second, so that small errors from summing
        // frame times do not reach the comparison: a mark near 0.2 s reads as 2.
        marks.push_back(std::to_string(std::lround(mark.time * 10.0)) + " " + mark.text);
    }
    EXPECT_EQ(marks, (std::vector<std::string>{
                         "0 free play on", "0 car spawned at 17", "0 Floorlock_Enabled 1", "1 jump",
                         "1 boost on", "2 boost off", "2 car put at 900", "3 Floorlock_Enabled 0",
                         "3 car removed", "3 plugin unloaded", "3 plugin loaded",
                         "3 module unloaded", "3 free play off"}));
}

// What a test can see of a session's state, by name.
std::map<std::string, std::string> stateOf(const Session& session) {
    std::map<std::string, std::string> state;
    for (const std::string& name : standin::world().variables().names()) {
        state[name] = standin::world().variables().find(name)->text;
    }
    // The pointer is null when there is no car. The height then reads "none" and boost reads
    // "off", whatever the session's boost switch says.
    const standin::Car* car = standin::world().game().car();
    state["freeplay"] = standin::world().game().inFreeplay() ? "on" : "off";
    state["car"] = car ? standin::formatFloat(car->location.Z) : "none";
    state["boost"] = car && session.boosting() ? "on" : "off";
    state["frames"] = std::to_string(session.framesDrawn());
    // Narrowed to float so that the text is short and predictable: one frame at 120 a second reads
    // 0.008333334 in the table.
    state["seconds"] = standin::formatFloat(static_cast<float>(session.summary().seconds));
    state["plugin"] = session.pluginLoaded() ? "yes" : "no";
    state["module"] = session.moduleLoaded() ? "yes" : "no";
    state["marks"] = std::to_string(session.marks().size());
    return state;
}

// A console line in a session with free play on and a car at 17 (or with what `setup` makes
// instead): what it prints, whether it failed, and the state after it, which differs from the
// state before by `changes` ("name=value ..."; a value of "-" for a name gone) and nothing else.
struct ConsoleLine {
    const char* label;
    const char* line;
    bool ok;
    const char* message;  // printed to standard output, or after "session.txt line 2: " to errors
    // Values are split at blanks, so neither a name nor a value here may contain one. Left empty,
    // it demands that the state does not change at all, which the refused lines rely on.
    const char* changes = "";
    // These two lines leave two marks, so a row on this default setup whose line adds one mark
    // expects marks=3. A row with its own setup has to count that setup's marks instead.
    std::vector<std::string> setup = {"freeplay on", "car spawn 17"};
};

class ConsoleLineTest : public HostProgramTest,
                        public ::testing::WithParamInterface<ConsoleLine> {};

// The expected state is the state after the setup with the row's changes laid over it, not a list
// of its own. A line that changes too little and a line that changes something unnamed both fail
// the final comparison.
TEST_P(ConsoleLineTest, PrintsItsMessageAndChangesOnlyWhatItSays) {
    const ConsoleLine& c = GetParam();
    Started started;
    started.run(c.setup);
    std::map<std::string, std::string> expected = stateOf(started.session);
    std::istringstream changes(c.changes);
    for (std::string change; changes >> change;) {
        const std::size_t equals = change.find('=');
        // A change written without an equals sign is a mistake in the table, so the test stops
        // here. Otherwise substr would go on with npos and the row would test something else.
        ASSERT_NE(equals, std::string::npos) << change;
        const std::string name = change.substr(0, equals);
        const std::string value = change.substr(equals + 1);
        if (value == "-") {
            expected.erase(name);
        } else {
            expected[name] = value;
        }
    }
    // The first line ends in CR LF, as a script saved on Windows does: one line, not two.
    std::istringstream script(std::string("# first line\r\n") + c.line + "\n");
    std::ostringstream out;
    std::ostringstream errors;
    hostprogram::LineReader lines(hostprogram::fromStream(script));
    // run returns the number of lines that failed. The script's first line is a comment and cannot
    // fail, so the count is 0 or 1, according to the row.
    EXPECT_EQ(started.console.run(lines, out, errors, "session.txt line"), c.ok ? 0U : 1U);
    if (c.ok) {
        // An empty message means that nothing was printed, not even a line end. Any other message
        // is followed by exactly one.
        EXPECT_EQ(out.str(), *c.message == '\0' ? "" : std::string(c.message) + "\n");
        EXPECT_EQ(errors.str(), "");
    } else {
        EXPECT_EQ(errors.str(), std::string("session.txt line 2: ") + c.message + "\n");
        EXPECT_EQ(out.str(), "");
    }
    // Compares whole maps, so a setting that appears or vanishes unexpectedly shows up as well as
    // a value that differs.
    EXPECT_EQ(stateOf(started.session), expected);
}

constexpr const char* kFramesUsage = "usage: frames <count> [frames per second]";
constexpr const char* kCarUsage =
    "usage: car spawn [height] | car remove | car height <height> | car boost on|off";
// Leaves free play on, no car and one mark, so a car spawned by the tested line brings the count
// to marks=2.
const std::vector<std::string> kNoCar = {"freeplay on"};

INSTANTIATE_TEST_SUITE_P(
    Refused, ConsoleLineTest,
    ::testing::Values(
        ConsoleLine{"UnknownCommand", "jmup", false,
                    R"(unknown command "jmup" (did you mean jump? help lists the commands))"},
        ConsoleLine{"MisspeltCommand", "frmaes 10", false,
                    R"(unknown command "frmaes" (did you mean frames? help lists the commands))"},
        ConsoleLine{"MisspeltSetting", "Floorlock_Enabeld 1", false,
                    R"(unknown command "Floorlock_Enabeld" (did you mean Floorlock_Enabled? )"
                    R"(help lists the commands))"},
        ConsoleLine{"NothingNear", "xyzzy", false,
                    R"(unknown command "xyzzy" (help lists the commands))"},
        // Near is a slip of the keys, of an alias too, and never most of a short word.
        ConsoleLine{"MisspeltAlias", "qiut", false,
                    R"(unknown command "qiut" (did you mean quit? help lists the commands))"},
        ConsoleLine{"MostOfAShortWordChanged", "cxx spawn", false,
                    R"(unknown command "cxx" (help lists the commands))"},
        ConsoleLine{"RawBytesAndDelAreShownEscaped", "jmup\x01\x7f", false,
                    R"(unknown command "jmup\x01\x7f" (help lists the commands))"},
        ConsoleLine{"ASlashIsNoComment", "/ freeplay off", false,
                    R"(unknown command "/" (help lists the commands))"},
        ConsoleLine{"UnknownVariable", "toggle Floorlock_Enable 0 1", false,
                    R"(Unknown console variable "Floorlock_Enable")"},
        ConsoleLine{"NotANumber", "Floorlock_HeightThreshold high", false,
                    R"("high" is not a number; Floorlock_HeightThreshold is still 350)"},
        // A bounded setting has no nearer bound for nan: it keeps its value.
        ConsoleLine{"NaNForce", "Floorlock_DownwardForce nan", false,
                    R"("nan" lies within no bounds; Floorlock_DownwardForce is still 3500)"},
        ConsoleLine{"NegativeNaNThreshold", "Floorlock_HeightThreshold -nan", false,
                    R"("-nan" lies within no bounds; Floorlock_HeightThreshold is still 350)"},
        ConsoleLine{"ToggleToNaN", "toggle Floorlock_Enabled nan nan", false,
                    R"("nan" lies within no bounds; Floorlock_Enabled is still 0)"},
        ConsoleLine{"TwoValues", "Floorlock_DownwardForce 1 2", false,
                    "usage: Floorlock_DownwardForce [value]"},
        ConsoleLine{"ToggleWithAWord", "toggle Floorlock_Enabled off on", false,
                    R"(toggle needs two numbers, got "off" and "on")"},
        ConsoleLine{"ToggleWithAnExtraWord", "toggle Floorlock_Render 0 1 2", false,
                    "usage: toggle <variable> <value> <value>"},
        ConsoleLine{"ExitWithWords", "exit now", false, "usage: exit"},
        ConsoleLine{"QuitWithWords", "quit 0", false, "usage: quit"},
        ConsoleLine{"JumpWithAWord", "jump high", false, "usage: jump"},
        ConsoleLine{"WriteconfigWithAWord", "writeconfig now", false, "usage: writeconfig"},
        ConsoleLine{"ModuleWithAWord", "module unload now", false, "usage: module unload"},
        ConsoleLine{"FreeplayWithAWord", "freeplay maybe", false, "usage: freeplay on|off"},
        ConsoleLine{"FreeplayWithAnExtraWord", "freeplay on now", false, "usage: freeplay on|off"},
        ConsoleLine{"FrameCount", "frames ten", false,
                    R"("ten" is not a frame count from 1 to 1000000)"},
        ConsoleLine{"ZeroFrames", "frames 0", false,
                    R"("0" is not a frame count from 1 to 1000000)"},
        ConsoleLine{"OneFrameTooMany", "frames 1000001", false,
                    R"("1000001" is not a frame count from 1 to 1000000)"},
        ConsoleLine{"SignedFrames", "frames +5", false,
                    R"("+5" is not a frame count from 1 to 1000000)"},
        ConsoleLine{"NegativeFrames", "frames -1", false,
                    R"("-1" is not a frame count from 1 to 1000000)"},
        ConsoleLine{"SpacedFrames", "frames \" 5\"", false,
                    R"(" 5" is not a frame count from 1 to 1000000)"},
        ConsoleLine{"FramesWithAnExtraWord", "frames 1 120 fast", false, kFramesUsage},
        ConsoleLine{"FramesWithoutACount", "frames", false, kFramesUsage},
        ConsoleLine{"FrameRateZero", "frames 10 0", false,
                    R"("0" is not a frame rate from 1 to 1000)"},
        ConsoleLine{"FrameRateBelowOne", "frames 1 0.99", false,
                    R"("0.99" is not a frame rate from 1 to 1000)"},
        ConsoleLine{"FrameRateAboveAThousand", "frames 1 1000.1", false,
                    R"("1000.1" is not a frame rate from 1 to 1000)"},
        ConsoleLine{"FrameRateOfTenThousand", "frames 1 10000", false,
                    R"("10000" is not a frame rate from 1 to 1000)"},
        ConsoleLine{"FrameRateNaN", "frames 1 nan", false,
                    R"("nan" is not a frame rate from 1 to 1000)"},
        ConsoleLine{"CarHeight", "car height nan", false, R"("nan" is not a height)"},
        ConsoleLine{"InfiniteSpawn", "car spawn inf", false, R"("inf" is not a height)"},
        ConsoleLine{"CarCommand", "car fly", false, kCarUsage},
        ConsoleLine{"CarHeightWithAnExtraWord", "car height 3 4", false, kCarUsage},
        ConsoleLine{"CarBoostWithoutOnOrOff", "car boost", false, kCarUsage},
        ConsoleLine{"PluginName", "plugin unload other", false,
                    "usage: plugin load floorlock | plugin unload floorlock"},
        ConsoleLine{"PluginWithAnExtraWord", "plugin load floorlock now", false,
                    "usage: plugin load floorlock | plugin unload floorlock"},
        ConsoleLine{"NoConfig", "writeconfig", false,
                    "this session has no config file (start it with --config PATH)"}),
    caseLabel<ConsoleLine>);

// What lines do when the car or the module they need is absent. Car commands fail, but a height
// below the ground is a success with a message: -5 becomes 17, the resting height, and the mark is
// still made. The row of a million frames runs at 1000 a second, so 1000000 / 1000 gives exactly
// 1000 seconds.
INSTANTIATE_TEST_SUITE_P(
    WithoutCarOrModule, ConsoleLineTest,
    ::testing::Values(
        ConsoleLine{"RemoveWithoutACar", "car remove", false, "there is no car to remove", "",
                    kNoCar},
        ConsoleLine{"BoostWithoutACar", "car boost on", false, "there is no car to boost", "",
                    kNoCar},
        ConsoleLine{"MoveWithoutACar", "car height 3", false, "there is no car to move", "",
                    kNoCar},
        ConsoleLine{"JumpWithoutACar", "jump", false, "there is no car to jump with", "", kNoCar},
        ConsoleLine{"SpawnWithoutACar", "car spawn", true, "", "car=17 marks=2", kNoCar},
        // Below the ground a car cannot be: it is put on it, and the console says so.
        ConsoleLine{"SpawnBelowTheGround", "car spawn -5", true,
                    "the car rests on the ground at 17 at the lowest, so it is there, not at -5",
                    "car=17 marks=2", kNoCar},
        ConsoleLine{"PutBelowTheGround", "car height 3", true,
                    "the car rests on the ground at 17 at the lowest, so it is there, not at 3",
                    "marks=3"},
        ConsoleLine{"PluginUnloadWithoutTheModule",
                    "plugin unload floorlock",
                    false,
                    "floorlock is not loaded",
                    "",
                    {"module unload"}},
        // Loading the plug-in maps the module again.
        ConsoleLine{"PluginLoadWithoutTheModule",
                    "plugin load floorlock",
                    true,
                    "loaded floorlock",
                    "plugin=yes module=yes marks=2",
                    {"module unload"}},
        // The most frames at once, without the module: the cheapest frames there are, and still
        // seconds in a debug build, so the quick test preset leaves this row out.
        ConsoleLine{"AMillionFrames",
                    "frames 1000000 1000",
                    true,
                    "",
                    "frames=1000000 seconds=1000",
                    {"module unload"}}),
    caseLabel<ConsoleLine>);

// A line repeated when its effect is already there. Loading, unloading, removing and jumping are
// refused and change nothing, but setting a value again is accepted and marked: the setup makes
// three marks and the tested line the fourth. The jump row waits ten frames, so the car is off the
// ground by then.
INSTANTIATE_TEST_SUITE_P(
    TwiceInARow, ConsoleLineTest,
    ::testing::Values(ConsoleLine{"ModuleUnload",
                                  "module unload",
                                  false,
                                  "the module is not loaded",
                                  "",
                                  {"module unload"}},
                      ConsoleLine{"PluginUnload",
                                  "plugin unload floorlock",
                                  false,
                                  "floorlock is not loaded",
                                  "",
                                  {"plugin unload floorlock"}},
                      ConsoleLine{"PluginLoad", "plugin load floorlock", false,
                                  "floorlock is loaded already"},
                      ConsoleLine{"CarRemove",
                                  "car remove",
                                  false,
                                  "there is no car to remove",
                                  "",
                                  {"car spawn", "car remove"}},
                      ConsoleLine{"Jump",
                                  "jump",
                                  false,
                                  "the car is in the air and cannot jump",
                                  "",
                                  {"freeplay on", "car spawn", "jump", "frames 10"}},
                      ConsoleLine{"SameValue",
                                  "Floorlock_Render 1",
                                  true,
                                  "",
                                  "marks=4",
                                  {"freeplay on", "car spawn 17", "Floorlock_Render 1"}}),
    caseLabel<ConsoleLine>);

// Accepted lines with all that they change. Time follows the rate: one frame at 1 a second takes 1
// s, two at 1000 take 0.002 s. A threshold of 3000 is held to 2500 and marked like any other. The
// exit row carries a second line, whose missing effect shows that the script stopped. In the echo
// row the literal is split before the b, since \x01b would be read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Accepted, ConsoleLineTest,
    ::testing::Values(
        ConsoleLine{"OneFrame", "frames 1", true, "", "frames=1 seconds=0.008333334"},
        ConsoleLine{"LowestFrameRate", "frames 1 1", true, "", "frames=1 seconds=1"},
        ConsoleLine{"HighestFrameRate", "frames 2 1000", true, "", "frames=2 seconds=0.002"},
        ConsoleLine{"SettingAtItsBound", "Floorlock_HeightThreshold 2500", true, "",
                    "Floorlock_HeightThreshold=2500 marks=3"},
        ConsoleLine{"SettingHeldToItsBound", "Floorlock_HeightThreshold 3000", true, "",
                    "Floorlock_HeightThreshold=2500 marks=3"},
        ConsoleLine{"ShowSetting", "Floorlock_Enabled", true,
                    R"(Floorlock_Enabled = "0" (default "0"): Enable the Floorlock plugin)"},
        ConsoleLine{"Toggle", "toggle Floorlock_Enabled 0 1", true, "",
                    "Floorlock_Enabled=1 marks=3"},
        ConsoleLine{"TabsAreBlanks", "freeplay\toff", true, "", "freeplay=off marks=3"},
        ConsoleLine{"ACarriageReturnEndsTheLine", "freeplay off\r", true, "",
                    "freeplay=off marks=3"},
        ConsoleLine{"Comment", "   # freeplay off", true, ""},
        ConsoleLine{"CommentOfTheHostsConfigFiles", "// freeplay off", true, ""},
        ConsoleLine{"ExitEndsTheScript", "exit\nfreeplay off", true, ""},
        ConsoleLine{"EchoKeepsTheWordsAsRead", "echo  two   \"quoted words\"", true,
                    "two   \"quoted words\""},
        ConsoleLine{"EchoShowsRawBytesEscaped",
                    "echo a\x7f\x01"
                    "b",
                    true, R"(a\x7f\x01b)"},
        ConsoleLine{"PluginUnload", "plugin unload floorlock", true, "unloaded floorlock",
                    "plugin=no marks=3"},
        ConsoleLine{"ModuleUnload", "module unload", true, "unloaded the module",
                    "plugin=no module=no marks=3"}),
    caseLabel<ConsoleLine>);

TEST_F(HostProgramTest, WriteconfigKeepsSettingsForTheNextSession) {
    const fs::path config = folder_ / "floorlock.cfg";
    {
        // The block ends the first session before the second starts, since both use the one host.
        // What the second knows of the settings must then come through the file.
        Started first(optionsWith(config.string()));
        first.run({"Floorlock_HeightThreshold 200", "Floorlock_Render 0", "writeconfig"});
    }
    // The file lists the settings in order of name and includes those still at their default, such
    // as the force of 3500, and not just the two that were changed.
    EXPECT_EQ(contentOf(config),
              "Floorlock_DownwardForce \"3500\"\nFloorlock_Enabled \"0\"\n"
              "Floorlock_HeightThreshold \"200\"\nFloorlock_Render \"0\"\n");
    // Replacing a file may go through a temporary one beside it. After a successful write only the
    // config itself may be left in the folder.
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"floorlock.cfg"}) << "nothing beside it";

    Started second(optionsWith(config.string()));
    EXPECT_TRUE(second.session.takeConfigProblems().empty());
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 200.0F);
    // The plug-in is on and in free play for a frame, so a missing canvas comes from the saved
    // Floorlock_Render 0 and not from a plug-in that had nothing to do.
    second.run({"freeplay on", "Floorlock_Enabled 1", "frames 1"});
    EXPECT_FALSE(second.session.keptFrame()) << "the readout stays off, as the config says";
}

// What the settings alone cannot keep, writeconfig says: the config's comments are not
// written again.
struct WriteconfigNote {
    const char* label;
    const char* config;
    const char* said;  // after "wrote "PATH""
};

class WriteconfigNoteTest : public HostProgramTest,
                            public ::testing::WithParamInterface<WriteconfigNote> {};

TEST_P(WriteconfigNoteTest, SaysWhatTheReplaceDidNotKeep) {
    const WriteconfigNote& c = GetParam();
    const fs::path config = file("f.cfg", c.config);
    Started started(optionsWith(config.string()));
    // Loaded again, the plug-in reads the config again: its comments are the file's, once.
    started.run({"plugin unload floorlock", "plugin load floorlock"});
    started.run({"Floorlock_HeightThreshold 200"});
    const hostprogram::Outcome written = started.console.execute("writeconfig");
    EXPECT_TRUE(written.ok) << written.output;
    EXPECT_EQ(written.output, "wrote \"" + config.string() + "\"" + c.said);
    EXPECT_NE(contentOf(config).find("Floorlock_HeightThreshold \"200\""), std::string::npos);
    // The file replaced now holds no comment: a second writeconfig says none was lost.
    const hostprogram::Outcome again = started.console.execute("writeconfig");
    EXPECT_EQ(again.output, "wrote \"" + config.string() + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Notes, WriteconfigNoteTest,
    ::testing::Values(WriteconfigNote{"NothingLost", "Floorlock_Enabled 0\n", ""},
                      WriteconfigNote{"TwoComments",
                                      "# mine\nFloorlock_Enabled 0\n// also mine\n\n",
                                      "; 2 comment lines were not kept"},
                      WriteconfigNote{"OneComment", "# mine\n", "; 1 comment line was not kept"}),
    caseLabel<WriteconfigNote>);

// A car the plug-in never touched has the game's normal sticky force, which the summary tells.
TEST_F(HostProgramTest, ASummaryTellsTheStickyForceOfACarNeverTouched) {
    Started started;
    started.run({"car spawn", "frames 2"});
    std::ostringstream printed;
    hostprogram::printSummary(started.session.summary(), printed);
    EXPECT_NE(printed.str().find("Sticky force at the end: (0.5, 1.5)\n"), std::string::npos)
        << printed.str();
}

// A line's words are read no further than a command can take: a line of many words costs no
// more than itself, and is refused as too many words.
TEST_F(HostProgramTest, ALineOfManyWordsIsReadNoFurtherThanACommandTakes) {
    std::string line = "frames";
    for (int word = 0; word < 1'000'000; ++word) {
        line += " 1";
    }
    // The line holds 1000001 words, yet splitting stops at the limit. That limit has to exceed the
    // three words that frames accepts: if the line were cut to three, it would read as a valid
    // "frames 1 1" and a frame would be drawn.
    EXPECT_EQ(hostprogram::splitWords(line).size(), hostprogram::kMostWords);
    Started started;
    const hostprogram::Outcome outcome = started.console.execute(line);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.output, "usage: frames <count> [frames per second]");
    EXPECT_EQ(started.session.framesDrawn(), 0U);
}

// A config file longer than one read of it is read whole: its last line counts.
TEST_F(HostProgramTest, AConfigLongerThanOneReadIsReadWhole) {
    std::string content;
    // Grows the content to at least 70 KiB, past the 64 KiB that one read takes, so that the
    // setting appended after the loop can be reached only by a further read.
    while (content.size() < 70 * 1024) {
        content += "# a comment to make the file longer than one read of 64 KiB\n";
    }
    content += "Floorlock_HeightThreshold \"123\"\n";
    const fs::path config = file("long.cfg", content);
    Started started(optionsWith(config.string()));
    EXPECT_TRUE(started.session.takeConfigProblems().empty());
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 123.0F);
}

// A mark says the value the setting took, held to its bounds, not the text typed.
TEST_F(HostProgramTest, AMarkShowsTheValueTheSettingTook) {
    Started started;
    // Both values lie outside the bounds, one at each end: 99999 is held to the maximum, 2500, and
    // -5 to the minimum, 0. The marks keep the order of the lines.
    started.run({"Floorlock_HeightThreshold 99999", "Floorlock_DownwardForce -5"});
    const std::vector<hostprogram::SessionMark>& marks = started.session.marks();
    ASSERT_EQ(marks.size(), 2U);
    EXPECT_EQ(marks[0].text, "Floorlock_HeightThreshold 2500");
    EXPECT_EQ(marks[1].text, "Floorlock_DownwardForce 0");
}

// A config that cannot be read when the plug-in is loaded again leaves the plug-in loaded with
// its defaults, and writeconfig refuses for the rest of the session, even once the file reads
// again: the settings it held were never set, and writing would lose them.
TEST_F(HostProgramTest, AConfigThatCouldNotBeReadAtAReloadIsNeverReplaced) {
    const std::string saved = "Floorlock_HeightThreshold 120\n";
    const fs::path config = file("floorlock.cfg", saved);
    Started started(optionsWith(config.string()));
    // The plug-in is unloaded first because the config is read again when it is loaded. The file
    // can then be exchanged in between, without ending the session.
    started.run({"plugin unload floorlock"});
    fs::remove(config);
    // A folder at the config's path exists but cannot be read as a file. This gives a read error
    // without relying on permissions, which would not stop a privileged user.
    fs::create_directory(config);
    const hostprogram::Outcome reloaded = started.console.execute("plugin load floorlock");
    // The line fails although the plug-in ends up loaded: the outcome reports the config that
    // could not be read, and pluginLoaded below tells the rest.
    EXPECT_FALSE(reloaded.ok);
    EXPECT_EQ(reloaded.output, "cannot read the config file \"" + config.string() +
                                   "\": it is a folder; floorlock is loaded without it, and "
                                   "writeconfig keeps the file");
    EXPECT_TRUE(started.session.pluginLoaded());

    fs::remove(config);
    file("floorlock.cfg", saved);
    // This reload reads the restored file and takes 120 from it, so the settings are complete
    // again. The refusal that follows therefore comes from what the session remembers of the
    // earlier failure, not from the present state of the file.
    started.run({"plugin unload floorlock", "plugin load floorlock"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->text, "120");
    const hostprogram::Outcome refused = started.console.execute("writeconfig");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.output.find("this session could not read all of it"), std::string::npos)
        << refused.output;
    EXPECT_EQ(contentOf(config), saved);
}

// Only the settings meant to be saved are written: another plug-in's setting registered with
// saveToConfig off stays out of the file.
TEST(HostProgramConfigTest, SettingsNotMeantToBeSavedAreNotWritten) {
    // Works on the host directly, without a session or the fixture, so it resets the host itself:
    // first to drop what earlier tests left, and at the end to leave nothing for later ones.
    standin::World& host = standin::world();
    host.reset();
    {
        const std::shared_ptr<CVarManagerWrapper> settings = host.makeSettingsService();
        // The two calls differ in name, value and the last argument, which says whether the
        // setting is to be saved. Neither has bounds, so the zeros beside the false flags mean
        // nothing.
        settings->registerCvar("Other_Saved", "1", "", true, false, 0.0F, false, 0.0F, true);
        settings->registerCvar("Other_Unsaved", "2", "", true, false, 0.0F, false, 0.0F, false);
    }
    EXPECT_EQ(hostprogram::configContent(host), "Other_Saved \"1\"\n");
    host.reset();
}

// A setting whose text is no number (another plug-in's, at its default) is not written: the
// config's reader would refuse it, and every writeconfig after that.
TEST_F(HostProgramTest, WriteconfigWritesOnlyWhatTheConfigsReaderTakesBack) {
    const fs::path config = folder_ / "floorlock.cfg";
    const auto declareText = [] {
        const std::shared_ptr<CVarManagerWrapper> settings = standin::world().makeSettingsService();
        settings->registerCvar("Odd_Text", "plain", "", true, false, 0.0F, false, 0.0F, true);
    };
    for (int session = 0; session < 2; ++session) {
        Started started(optionsWith(config.string()));
        EXPECT_TRUE(started.session.takeConfigProblems().empty()) << "session " << session;
        declareText();
        started.run({"writeconfig"});
        EXPECT_EQ(contentOf(config).find("Odd_Text"), std::string::npos) << contentOf(config);
    }
}

// A config that is there but cannot be read stops the session at once: going on with the
// defaults would let the next writeconfig replace the saved settings.
TEST_F(HostProgramTest, AConfigThatIsNoFileStopsTheSession) {
    // The test's own folder serves as the config path. The exception has to come out of the
    // constructor, before there is a session on which anything could be run.
    EXPECT_THROW(Session(optionsWith(folder_.string())), hostprogram::ConfigError);
}

TEST_F(HostProgramTest, WriteconfigWritesThroughALinkAndKeepsTheFilesPermissions) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links and POSIX permissions";
#else
    const fs::path target = file("saved.cfg", "Floorlock_HeightThreshold \"300\"\n");
    const fs::path link = folder_ / "floorlock.cfg";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target.filename(), link);
    {
        Started started(optionsWith(link.string()));
        EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 300.0F);
        started.run({"Floorlock_HeightThreshold 250"});
        EXPECT_EQ(started.console.execute("writeconfig").output,
                  "wrote \"" + target.string() + "\"")
            << "the file written, at the end of the link";
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    EXPECT_NE(contentOf(target).find("Floorlock_HeightThreshold \"250\""), std::string::npos)
        << "the target holds the new values";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"floorlock.cfg", "saved.cfg"}));

    // A link into a folder that is not there: refused, with the reason, and nothing made.
    const fs::path dangling = folder_ / "elsewhere.cfg";
    fs::create_symlink(folder_ / "gone" / "saved.cfg", dangling);
    Started started(optionsWith(dangling.string()));
    const hostprogram::Outcome refused = started.console.execute("writeconfig");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.output.find("cannot write the config file \"" +
                                  (folder_ / "gone" / "saved.cfg").string() + "\": its folder " +
                                  (folder_ / "gone").string() + " does not exist"),
              std::string::npos)
        << refused.output;
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
#endif
}

// What a plug-in whose onLoad threw registered is never called again: the host released the
// plug-in and forgot its callbacks.
TEST_F(HostProgramTest, APluginWhoseOnLoadThrewIsReleasedAndForgotten) {
    Session::Options options;
    options.modulePath = modules::kThrowsInOnLoad;
    // Caught by hand rather than with EXPECT_THROW, because the text of the exception is checked
    // too. Reaching the line after the constructor is itself a failure.
    try {
        Session session(options);
        ADD_FAILURE() << "the session started";
    } catch (const hostprogram::PluginThrew& error) {
        EXPECT_NE(std::string(error.what()).find("the plug-in's onLoad threw "), std::string::npos)
            << error.what();
    }
    // When a constructor throws, the destructor of that object normally does not run, so the
    // cleanup checked here has to be complete by the time the exception reaches the test. A
    // drawable or callback left behind would point at code of a plug-in that was released.
    EXPECT_EQ(standin::world().drawing().drawableCount(), 0U);
    const standin::Setting* setting = standin::world().variables().find("Hostile_Enabled");
    ASSERT_NE(setting, nullptr) << "the setting stays, as the host keeps settings";
    EXPECT_TRUE(setting->changeCallbacks.empty());
}

// A plug-in whose onLoad or onUnload threw at the console is still given back with deleteMe,
// while its module stays loaded: it holds neither of the services it was handed.
struct ThrowingLifeCycle {
    const char* label;
    const char* module;
    std::vector<std::string> lines;  // the last one fails
};

class ThrowingLifeCycleTest : public HostProgramTest,
                              public ::testing::WithParamInterface<ThrowingLifeCycle> {};

// Starts a session, plays the lines with only the last expected to fail, and then looks at the
// host while the session is still open. That timing matters: ending the session would release
// things too and could hide a plug-in that was not given back.
TEST_P(ThrowingLifeCycleTest, ThePluginIsDeletedAllTheSame) {
    const ThrowingLifeCycle& c = GetParam();
    Session::Options options;
    options.modulePath = c.module;
    Started started(options);
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const hostprogram::Outcome outcome = started.console.execute(c.lines[i]);
        // i + 1 < size is true for all lines but the last, so one comparison expects success from
        // the earlier lines and failure from the final one. With two lines, index 0 must succeed
        // and index 1 must fail.
        EXPECT_EQ(outcome.ok, i + 1 < c.lines.size()) << c.lines[i] << ": " << outcome.output;
    }
    EXPECT_FALSE(started.session.pluginLoaded());
    EXPECT_EQ(standin::world().calls().liveHandles(standin::HandleKind::SettingsService), 0);
    EXPECT_EQ(standin::world().calls().liveHandles(standin::HandleKind::GameService), 0);
    // What it registered before it threw is released with it: never called again.
    EXPECT_EQ(standin::world().drawing().drawableCount(), 0U);
    const standin::Setting* setting = standin::world().variables().find("Hostile_Enabled");
    ASSERT_NE(setting, nullptr);
    EXPECT_TRUE(setting->changeCallbacks.empty());
    // The change callbacks are not all that a setting can hold on behalf of a plug-in: its cells
    // must be dropped as well, or a later change of the setting could still reach into the
    // plug-in.
    EXPECT_TRUE(setting->boolCells.empty() && setting->floatCells.empty());
}

// Both modules get through their first onLoad, or the session would not start. One throws at its
// first unload; the other unloads normally and throws when it is loaded again at the console.
INSTANTIATE_TEST_SUITE_P(LifeCycles, ThrowingLifeCycleTest,
                         ::testing::Values(ThrowingLifeCycle{"OnUnload",
                                                             modules::kThrowsInOnUnload,
                                                             {"plugin unload floorlock"}},
                                           ThrowingLifeCycle{"OnLoadAgain",
                                                             modules::kThrowsInOnReload,
                                                             {"plugin unload floorlock",
                                                              "plugin load floorlock"}}),
                         caseLabel<ThrowingLifeCycle>);

// The module a session runs is a private copy of its file, made when it is mapped: the file
// rewritten in place (as `cp` or a rebuild that copies its result does) or cut short during the
// session changes nothing of what runs, and the next mapping takes what the file holds then.
struct ModuleChange {
    const char* label;
    const char* replacement;  // the module whose bytes the file gets, or null for none
    std::string reloaded;     // what mapping the changed file says
};

class ModuleChangeTest : public HostProgramTest,
                         public ::testing::WithParamInterface<ModuleChange> {};

TEST_P(ModuleChangeTest, ChangesNothingThatRunsAndTheNextMappingTakesTheNewFile) {
    const ModuleChange& c = GetParam();
    // The copy gets a neutral name but keeps the extension of the real module, which differs
    // between platforms.
    const fs::path module = folder_ / ("mod" + fs::path(kModulePath).extension().string());
    fs::copy_file(kModulePath, module);
    Session::Options options;
    options.modulePath = module.string();
    Started started(options);
    // At 500 the car is above the default threshold of 350, so the plug-in pushes once in each
    // frame. The push count then shows in which frames its code ran.
    started.run({"freeplay on", "car spawn 500", "Floorlock_Enabled 1", "frames 5"});
    // Rewritten through the same file, as `cp other.so mod.so` does.
    {
        // Truncating and writing through the same path keeps the same file, where a rename would
        // put a new one in its place. This is the harder case, since a direct mapping of the file
        // would see the new bytes. The block closes the stream, so the content is complete before
        // the next frame.
        std::ofstream rewritten(module, std::ios::binary | std::ios::trunc);
        if (c.replacement != nullptr) {
            rewritten << contentOf(c.replacement);
        } else {
            rewritten << contentOf(kModulePath).substr(0, 100);
        }
    }
    started.run({"frames 5"});
    EXPECT_EQ(started.session.framesDrawn(), 10U);
    // Five frames before the rewrite and five after make ten pushes. In ten frames, about 0.08 s,
    // the car does not come down from 500 to the threshold, so a lower count would mean that the
    // running code had been disturbed.
    EXPECT_EQ(started.session.pushes(), 10U) << "the module as it was mapped still pushes";
    // Only a fresh mapping looks at the file again. Once the module is unloaded, loading the
    // plug-in has to make one, and the error must fit the file's new content.
    started.run({"module unload"});
    const hostprogram::Outcome reloaded = started.console.execute("plugin load floorlock");
    EXPECT_FALSE(reloaded.ok);
    EXPECT_NE(reloaded.output.find(c.reloaded), std::string::npos) << reloaded.output;
}

// One row writes a complete module that gives no plug-in, which maps and then fails at getPlugin.
// The other keeps just the first 100 bytes of the real one, which is refused as a file.
INSTANTIATE_TEST_SUITE_P(Modules, ModuleChangeTest,
                         ::testing::Values(ModuleChange{"RewrittenWithAnotherModule",
                                                        modules::kNullPluginModule,
                                                        "the module's getPlugin gave no plug-in"},
                                           ModuleChange{"CutShort", nullptr, "it is cut short"}),
                         caseLabel<ModuleChange>);

#if !defined(_WIN32)
// The private copies of modules this process has mapped now, told apart by their inodes.
std::set<std::string> mappedModuleCopies() {
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> copies;
    for (std::string line; std::getline(maps, line);) {
        if (line.find("/memfd:") == std::string::npos) {
            continue;
        }
        std::istringstream fields(line);
        std::string address, permissions, offset, device, inode;
        // The leading fields of a line are address range, permissions, offset, device and inode.
        // The first three differ between segments of one copy, so only device and inode go into
        // the key.
        fields >> address >> permissions >> offset >> device >> inode;
        copies.insert(device + " " + inode);
    }
    return copies;
}

// Unloading a module unmaps it: a session that maps it afresh a hundred times holds one.
TEST_F(HostProgramTest, AModuleMappedAHundredTimesIsHeldOnce) {
    Started started;
    // Each round unmaps the module and maps it again through plugin load. If unloading forgot one
    // mapping a round, the set would hold about a hundred copies at the end instead of one.
    for (int load = 0; load < 100; ++load) {
        started.run({"module unload", "plugin load floorlock"});
    }
    EXPECT_EQ(mappedModuleCopies().size(), 1U);
    started.run({"module unload"});
    EXPECT_TRUE(mappedModuleCopies().empty());
}
#endif

// A module whose static destructor registers a drawable while it is being unmapped is refused
// that registration, and told so: the host never keeps code that is gone, at `module unload` or
// when the session ends.
TEST_F(HostProgramTest, ARegistrationWhileTheModuleIsUnmappedIsRefusedAndSaid) {
    // The same sentence is expected on both ways out: as the start of the console's answer to
    // module unload, and as the single entry that close returns.
    const std::string said =
        "the module called GameWrapper::RegisterDrawable while it was being unloaded; the host "
        "refused it, as the module's code is gone once it is unmapped";
    Session::Options options;
    options.modulePath = modules::kRegistersWhileUnloaded;
    {
        Started started(options);
        const hostprogram::Outcome unloaded = started.console.execute("module unload");
        // The outcome is a failure although the module is gone, so that the refused registration
        // is not overlooked. The frames after it show that the session carries on.
        EXPECT_FALSE(unloaded.ok);
        EXPECT_EQ(unloaded.output, said + "; the module is unloaded");
        EXPECT_EQ(standin::world().drawing().drawableCount(), 0U);
        started.run({"frames 3"});
    }
    // The second session skips module unload, so the module is unmapped by close, and what the
    // host refused comes back as close's return value because there is no console line to report
    // it.
    Started started(options);
    EXPECT_EQ(started.session.close(), std::vector<std::string>{said});
    EXPECT_EQ(standin::world().drawing().drawableCount(), 0U);
}

// The program keeps neither the host's log nor a sample per frame: a long session takes no
// more memory than a short one.
TEST_F(HostProgramTest, ALongSessionKeepsABoundedHistory) {
    Started started;
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "jump", "car boost on",
                 "frames 200000"});
    const Session& session = started.session;
    EXPECT_EQ(session.framesDrawn(), 200000U);
    // The history has a fixed capacity, and 200000 frames have to fit into it. The lower limit of
    // half the capacity makes sure that what is kept still covers the session reasonably densely,
    // since a nearly empty history would meet the upper limit as well.
    EXPECT_LE(session.history().samples().size(), hostprogram::FrameHistory::kCapacity);
    EXPECT_GE(session.history().samples().size(), hostprogram::FrameHistory::kCapacity / 2);
    EXPECT_TRUE(standin::world().calls().entries().empty()) << "the host's log is not recorded";
    EXPECT_TRUE(standin::world().game().car()->forces.empty()) << "pushes are used up";
    EXPECT_GT(session.pushes(), 0U);
    // However the history is thinned, its last sample must be that of the last frame drawn, so its
    // time equals the session's whole length.
    EXPECT_DOUBLE_EQ(session.history().samples().back().time, session.summary().seconds);
}

TEST_F(HostProgramTest, AConfigFileSetsSettingsOnlyAndReportsEveryOtherLine) {
    const fs::path config =
        file("bad.cfg",
             "Floorlock_HeightThreshold \"250\"\nmodule unload\nplugin load floorlock\n"
             "Floorlock_Render \"x\"\nfreeplay on\nframes 10\nwriteconfig\n# a comment\n"
             "Floorlock_Enabled\n");
    Started started(optionsWith(config.string()));
    const std::string source = config.string() + " line ";
    const std::string settingsOnly = " cannot be used in a config file: it holds settings only";
    EXPECT_EQ(
        started.session.takeConfigProblems(),
        (std::vector<std::string>{
            source + "2: \"module\"" + settingsOnly, source + "3: \"plugin\"" + settingsOnly,
            source + R"(4: "x" is not a number; Floorlock_Render is still 1)",
            source + "5: \"freeplay\"" + settingsOnly, source + "6: \"frames\"" + settingsOnly,
            source + "7: \"writeconfig\"" + settingsOnly,
            source + "9: a config line is a setting and its value: Floorlock_Enabled VALUE"}));
    // The refused lines would each have left a trace if they had been carried out: an unloaded
    // module, free play, or ten frames. None of them may show.
    EXPECT_TRUE(started.session.pluginLoaded());
    EXPECT_FALSE(standin::world().game().inFreeplay());
    EXPECT_EQ(started.session.framesDrawn(), 0U);
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 250.0F);
    EXPECT_TRUE(started.session.marks().empty()) << "the config is no event of the session";
}

TEST_F(HostProgramTest, PluginAndModuleCanBeUnloadedAndLoadedAgain) {
    Started started;
    // The car is put back at 900 after the unload, so it is above the threshold again in the
    // second frame. That no push is added there can only come from the missing plug-in.
    started.run({"freeplay on", "car spawn 900", "Floorlock_Enabled 1", "frames 1",
                 "plugin unload floorlock", "car height 900", "frames 1"});
    EXPECT_EQ(started.session.pushes(), 1U) << "no drawable after deleteMe";
    EXPECT_EQ(standin::world().game().car()->stickyForce.Wall, -2.0F) << "left as it was";
    // The host keeps its settings across the unload, so Floorlock_Enabled is still 1 and the
    // reloaded plug-in pushes in its first frame. The next line repeats this with the whole module
    // gone in between: one frame without a push, then the third push.
    started.run({"plugin load floorlock", "frames 1"});
    EXPECT_EQ(started.session.pushes(), 2U) << "the setting survived the reload";
    started.run({"module unload", "frames 1", "plugin load floorlock", "frames 1"});
    EXPECT_EQ(started.session.pushes(), 3U);
}

// The summary says what the session had: heights that were numbers, in which frames the car's
// height was none, and what Floorlock did in the frames where it acted.
TEST(SessionSummaryTest, FramesWhoseHeightWasNoNumberAreToldApart) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    hostprogram::SessionStatistics statistics;
    double time = 0.0;
    for (const float height : {17.0F, 420.5F, kNaN, kInf, 30.0F, kNaN}) {
        hostprogram::FrameSample frame;
        time += 0.5;
        frame.time = time;
        frame.seconds = 0.5;
        frame.hasCar = true;
        frame.height = height;
        frame.threshold = 350.0F;
        frame.actedFrames = 1;
        frame.pushedFrames = height > 350.0F || std::isnan(height) ? 1 : 0;
        frame.forcelessPushFrames = std::isinf(height) ? 1 : 0;
        statistics.add(frame);
    }
    hostprogram::Summary summary = statistics.summary();
    {
        // A value in the exponent form is a number as it stands, never given a decimal after.
        hostprogram::Summary huge = summary;
        huge.stickyForce = StickyForceData{1e20F, -2.0F};
        std::ostringstream printed;
        hostprogram::printSummary(huge, printed);
        EXPECT_NE(printed.str().find("Sticky force at the end: (1e+20, -2.0)\n"), std::string::npos)
            << printed.str();
    }
    summary.stickyForce = StickyForceData{0.5F, -2.0F};
    std::ostringstream printed;
    hostprogram::printSummary(summary, printed);
    EXPECT_EQ(printed.str(),
              "Session: 6 frames, 3.00 s\n"
              "Floorlock acted (loaded, on and in free play) for 3.00 s and pushed the car down "
              "in 4 frames (1 of them with a force of 0, which moves nothing)\n"
              "Above the height threshold: 2.00 s while Floorlock acted, 0.00 s while it did not\n"
              "Highest height: 420.50 (while Floorlock acted: 420.50)\n"
              "The car's height was no number (nan or infinite) from frame 3 on\n"
              "Sticky force at the end: (0.5, -2.0)\n");
    {
        // A host may set a global locale with a decimal comma and grouped digits: the summary
        // reads the same, its counts of thousands too.
        hostprogram::Summary longer = summary;
        longer.frames = 123456;
        longer.pushedFrames = 2000;
        longer.forcelessPushFrames = 1500;
        longer.firstNotANumber = 1234;
        std::ostringstream classic;
        hostprogram::printSummary(longer, classic);
        EXPECT_NE(classic.str().find("in 2000 frames (1500 of them"), std::string::npos)
            << classic.str();
        EXPECT_NE(classic.str().find("in frames 1234 to 6\n"), std::string::npos);
        const CommaLocales locales;
        std::ostringstream underComma;
        hostprogram::printSummary(longer, underComma);
        EXPECT_EQ(underComma.str(), classic.str());
    }

    hostprogram::FrameSample back;
    back.time = time + 0.5;
    back.seconds = 0.5;
    back.hasCar = true;
    back.height = 400.0F;
    back.threshold = 350.0F;
    statistics.add(back);
    std::ostringstream later;
    hostprogram::printSummary(statistics.summary(), later);
    EXPECT_NE(later.str().find("in frames 3 to 6\n"), std::string::npos) << later.str();
    EXPECT_NE(later.str().find("0.50 s while it did not"), std::string::npos) << later.str();
    EXPECT_NE(later.str().find("Sticky force at the end: no car"), std::string::npos);

    std::ostringstream none;
    hostprogram::printSummary(hostprogram::Summary{}, none);
    EXPECT_NE(none.str().find("Session: 0 frames, 0.00 s\n"), std::string::npos) << none.str();
    EXPECT_NE(none.str().find("pushed the car down in 0 frames\n"), std::string::npos);
    EXPECT_NE(none.str().find("Highest height: no car (while Floorlock acted: it never acted "
                              "with a car)"),
              std::string::npos);
}

// Floorlock acts only while it is loaded, switched on and the game is in free play: switched on
// outside free play it does nothing, and the summary says so in the plot's words.
TEST_F(HostProgramTest, OutsideFreePlayFloorlockDoesNotAct) {
    Started started;
    // Loaded, on, and with the car at 900 above the threshold, only free play is missing. The five
    // frames last 5 / 120 = 0.0417 s, printed as 0.04, and all of that counts as time when
    // Floorlock did not act.
    started.run({"freeplay off", "car spawn 900", "Floorlock_Enabled 1", "frames 5"});
    std::ostringstream printed;
    hostprogram::printSummary(started.session.summary(), printed);
    EXPECT_NE(printed.str().find("Floorlock acted (loaded, on and in free play) for 0.00 s and "
                                 "pushed the car down in 0 frames\n"),
              std::string::npos)
        << printed.str();
    EXPECT_NE(printed.str().find("Above the height threshold: 0.00 s while Floorlock acted, "
                                 "0.04 s while it did not\n"),
              std::string::npos)
        << printed.str();
}

// A push of force 0 is counted as a push and said to move nothing.
TEST_F(HostProgramTest, APushOfForceZeroIsToldApart) {
    Started started;
    // Three frames with a force of 0 and two with 3500 make five pushes, three of which move
    // nothing. Counting calls rather than their effect is what lets the summary tell the two kinds
    // apart.
    started.run({"freeplay on", "car spawn 900", "Floorlock_Enabled 1", "Floorlock_DownwardForce 0",
                 "frames 3", "Floorlock_DownwardForce 3500", "frames 2"});
    const hostprogram::Summary summary = started.session.summary();
    EXPECT_EQ(summary.pushedFrames, 5U);
    EXPECT_EQ(summary.forcelessPushFrames, 3U);
    EXPECT_EQ(started.session.pushes(), 5U) << "one AddForce a frame";
}

TEST_F(HostProgramTest, TheShippedSettingsPanelMatchesTheModule) {
    // Not used by name again, but it has to stay alive: its module registers the settings against
    // which the panel is read in the host below.
    const Started started;
    std::ifstream panelFile(FLOORLOCK_SETTINGS_PANEL);
    ASSERT_TRUE(panelFile);
    hostprogram::LineReader lines(hostprogram::fromStream(panelFile));
    const hostprogram::SettingsPanel panel =
        hostprogram::readSettingsPanel(lines, standin::world(), hostprogram::hostConsoleCommands());
    // The streamed message is evaluated only when the expectation fails, and then problems is not
    // empty, so front() has an element to return.
    EXPECT_TRUE(panel.problems.empty()) << panel.problems.front().message;
    EXPECT_EQ(panel.title, "Floorlock");
    std::vector<std::string> components;
    for (const auto& component : panel.components) {
        // The second field is the variable of a checkbox or slider and the command of a button; a
        // separator has none and is listed by its type alone. The label before it is left out, so
        // rewording the panel does not break the test.
        components.push_back(std::to_string(component.type) +
                             (component.fields.size() > 1 ? "|" + component.fields[1] : ""));
    }
    EXPECT_EQ(components,
              (std::vector<std::string>{"1|Floorlock_Enabled", "1|Floorlock_Render", "8",
                                        "4|Floorlock_HeightThreshold", "4|Floorlock_DownwardForce",
                                        "8", "0|writeconfig"}));
}

struct PanelCase {
    const char* label;
    const char* panel;
    std::size_t line;
    const char* message;
};

// A panel is read against the settings a module declared: two stand for Floorlock's here, as
// the host holds them, with no module loaded.
class PanelProblemTest : public ::testing::TestWithParam<PanelCase> {
protected:
    void SetUp() override {
        standin::world().reset();
        standin::Setting enabled;
        enabled.name = "Floorlock_Enabled";
        standin::world().variables().declare(std::move(enabled));
        standin::Setting threshold;
        threshold.name = "Floorlock_HeightThreshold";
        // The lower bound is switched on but left at its default, so the registered range reads 0
        // to 2500 in the messages about sliders.
        threshold.hasMin = true;
        threshold.hasMax = true;
        threshold.max = 2500.0F;
        standin::world().variables().declare(std::move(threshold));
    }
    // The two settings were declared into the one shared host, so they are cleared again for the
    // tests that follow.
    void TearDown() override { standin::world().reset(); }
};

TEST_P(PanelProblemTest, AMalformedLineIsReportedWithItsNumber) {
    const PanelCase& c = GetParam();
    std::istringstream file(c.panel);
    hostprogram::LineReader lines(hostprogram::fromStream(file));
    const hostprogram::SettingsPanel panel =
        hostprogram::readSettingsPanel(lines, standin::world(), hostprogram::hostConsoleCommands());
    // Exactly one problem is required, so a bad line may not cause further reports on itself or on
    // the lines around it. As an assertion it also guards the indexing below.
    ASSERT_EQ(panel.problems.size(), 1U);
    EXPECT_EQ(panel.problems[0].line, c.line);
    EXPECT_EQ(panel.problems[0].message, c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Panels, PanelProblemTest,
    ::testing::Values(
        PanelCase{"Empty", "", 1, "the file is empty: the first line must be the panel's title"},
        PanelCase{"NoTitle", "1|On|Floorlock_Enabled\n", 1,
                  "the first line must be the panel's title"},
        PanelCase{"UnknownVariable", "T\n1|On|Floorlock_Enabled\n1|On|Floorlock_Enable\n", 3,
                  R"(the module registers no console variable "Floorlock_Enable")"},
        PanelCase{"CheckboxFields", "T\n1|On\n", 2, "a checkbox is 1|label|cvar"},
        PanelCase{"SliderFields", "T\n4|H|Floorlock_HeightThreshold|0\n", 2,
                  "a float slider is 4|label|cvar|min|max"},
        PanelCase{"SliderRange", "T\n8\n4|H|Floorlock_HeightThreshold|0|3000\n", 3,
                  "the slider's range 0 to 3000 is not Floorlock_HeightThreshold's registered "
                  "bounds 0 to 2500"},
        PanelCase{"SliderMinimum", "T\n4|H|Floorlock_HeightThreshold|10|2500\n", 2,
                  "the slider's range 10 to 2500 is not Floorlock_HeightThreshold's registered "
                  "bounds 0 to 2500"},
        PanelCase{"SliderOfOneValue", "T\n4|H|Floorlock_HeightThreshold|2500|2500\n", 2,
                  R"(a slider's range needs two numbers, the smaller first: "2500" to "2500")"},
        PanelCase{"SliderNumbers", "T\n4|H|Floorlock_HeightThreshold|low|2500\n", 2,
                  R"(a slider's range needs two numbers, the smaller first: "low" to "2500")"},
        PanelCase{"Separator", "T\n8|x\n", 2, "a separator is the line 8 alone"},
        PanelCase{"Button", "T\n0|Save|saveconfig\n", 2,
                  R"(the button runs "saveconfig", which is no console command)"},
        // A button's toggle is checked as a checkbox's variable is; setting a setting and
        // toggling one the module registers are taken.
        PanelCase{"ButtonTogglingNoSetting",
                  "T\n0|On|Floorlock_Enabled 1\n0|Flip|toggle Floorlock_Enabled 0 1\n"
                  "0|Flip|toggle Floorlock_Enabld 0 1\n",
                  4,
                  R"(the button runs "toggle Floorlock_Enabld 0 1": the module registers no )"
                  R"(console variable "Floorlock_Enabld")"},
        PanelCase{
            "UnknownType", "T\n\n", 2,
            R"(unknown component type "" (1 checkbox, 4 float slider, 8 separator, 0 button))"},
        PanelCase{
            "TypeNine", "T\n9|x|y\n", 2,
            R"(unknown component type "9" (1 checkbox, 4 float slider, 8 separator, 0 button))"}),
    caseLabel<PanelCase>);

}  // namespace
}  // namespace floorlock::test
