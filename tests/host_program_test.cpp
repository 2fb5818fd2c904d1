// The stand-in host program's sessions with the real module: its console, its config file, its
// summary and its settings-panel check.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "FileContent.h"
#include "PluginSession.h"
#include "ScratchFolder.h"
#include "TestModules.h"
#include "hostprogram/Console.h"
#include "hostprogram/PluginExceptions.h"
#include "hostprogram/Session.h"
#include "hostprogram/SettingsPanel.h"
#include "hostprogram/Summary.h"

namespace floorlock::test {
namespace {

namespace fs = std::filesystem;
using host::Session;

Session::Options optionsWith(std::string config = "") {
    Session::Options options;
    options.modulePath = kModulePath;
    options.configPath = std::move(config);
    return options;
}

// A session in the one stand-in host, and its console.
struct Started {
    explicit Started(Session::Options options = optionsWith())
        : session(standin::world(), std::move(options)) {}
    Session session;
    host::Console console{session};

    void run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const host::Outcome outcome = console.execute(line);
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
    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    ScratchFolder scratch_;
    fs::path folder_;
};

TEST_F(HostProgramTest, ASessionPushesTheCarDownWhileOnAndLetsItFlyWhileOff) {
    Started started;
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "frames 30", "jump",
                 "car boost on", "frames 360", "car boost off", "frames 240"});
    const standin::Car& car = *standin::world().game().car();
    EXPECT_EQ(car.stickyForce.Ground, 0.5F);
    EXPECT_EQ(car.stickyForce.Wall, -2.0F) << "held to the ground while enforcing";
    EXPECT_EQ(car.location.Z, host::physics::kRestHeight) << "back on the ground";
    const host::Summary whileOn = started.session.summary();
    ASSERT_TRUE(whileOn.highestWhileActing);
    EXPECT_LT(*whileOn.highestWhileActing, 500.0F) << "never far above the 350 threshold";

    started.run({"toggle Floorlock_Enabled 0 1", "jump", "car boost on", "frames 360",
                 "car boost off", "frames 60"});
    EXPECT_EQ(car.stickyForce.Wall, 1.5F) << "switched off: (0.5, 1.5)";
    const host::Summary summary = started.session.summary();
    EXPECT_EQ(summary.frames, 1050U);
    EXPECT_GT(*summary.highest, 1000.0F) << "free to fly high";
    EXPECT_EQ(*summary.highestWhileActing, *whileOn.highestWhileActing);
    EXPECT_GT(summary.aboveWhileNotActing, 2.0);
    EXPECT_LT(summary.aboveWhileActing, summary.aboveWhileNotActing);

    std::ostringstream printed;
    host::printSummary(summary, printed);
    EXPECT_NE(printed.str().find("Session: 1050 frames, 8.75 s"), std::string::npos)
        << printed.str();
    EXPECT_NE(printed.str().find("Sticky force at the end: (0.5, 1.5)"), std::string::npos);
    EXPECT_EQ(printed.str().find("no number"), std::string::npos) << "every height was one";
}

TEST_F(HostProgramTest, ConsoleShowsAndTogglesSettings) {
    Started started;
    EXPECT_EQ(started.console.execute("Floorlock_Enabled").output,
              R"(Floorlock_Enabled = "0" (default "0"): Enable the Floorlock plugin)");
    started.run({"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "1")
        << "at 0, the first value, already: so the second";
    started.run({"Floorlock_Enabled 1", "toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "0");
    started.run({"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "1");
    started.run({"Floorlock_HeightThreshold \"200\"", "   # a comment", "// another", ""});
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 200.0F);
}

// Every thing the script did is marked on the plot, in order, at its moment.
TEST_F(HostProgramTest, EveryEventTheScriptMadeIsMarked) {
    Started started;
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "frames 12", "jump",
                 "car boost on", "frames 12", "car boost off", "car height 900", "frames 12",
                 "toggle Floorlock_Enabled 0 1", "car remove", "plugin unload floorlock",
                 "plugin load floorlock", "module unload", "freeplay off", "echo done",
                 "Floorlock_Enabled"});
    std::vector<std::string> marks;
    for (const host::SessionMark& mark : started.session.marks()) {
        marks.push_back(std::to_string(std::lround(mark.time * 10.0)) + " " + mark.text);
    }
    EXPECT_EQ(marks, (std::vector<std::string>{
                         "0 free play on", "0 car spawned at 17", "0 Floorlock_Enabled 1", "1 jump",
                         "1 boost on", "2 boost off", "2 car put at 900", "3 Floorlock_Enabled 0",
                         "3 car removed", "3 plugin unloaded", "3 plugin loaded",
                         "3 module unloaded", "3 free play off"}));
}

struct BadLine {
    const char* label;
    const char* line;
    const char* message;
};

class BadLineTest : public HostProgramTest, public ::testing::WithParamInterface<BadLine> {};

// What a test can see of a session's state.
std::string stateOf(const Session& session) {
    std::ostringstream state;
    for (const std::string& name : standin::world().variables().names()) {
        state << name << '=' << standin::world().variables().find(name)->text << ' ';
    }
    const standin::Car* car = standin::world().game().car();
    state << "freeplay=" << standin::world().game().inFreeplay()
          << " car=" << (car ? standin::formatFloat(car->location.Z) : "none")
          << " boost=" << (car && session.physics().boosting())
          << " frames=" << session.framesDrawn() << " plugin=" << session.pluginLoaded()
          << " marks=" << session.marks().size();
    return state.str();
}

TEST_P(BadLineTest, IsRefusedWithItsLineNumberAndChangesNothing) {
    const BadLine& c = GetParam();
    Started started;
    started.run({"freeplay on", "car spawn 17"});
    const std::string before = stateOf(started.session);
    std::istringstream script(std::string("# first line\n") + c.line + "\n");
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(started.console.run(script, out, errors, "session.txt line"), 1U);
    EXPECT_EQ(errors.str(), std::string("session.txt line 2: ") + c.message + "\n");
    EXPECT_EQ(stateOf(started.session), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    ::testing::Values(
        BadLine{"UnknownCommand", "jmup", R"(unknown command "jmup" (help lists the commands))"},
        BadLine{"UnknownVariable", "toggle Floorlock_Enable 0 1",
                R"(Unknown console variable "Floorlock_Enable")"},
        BadLine{"NotANumber", "Floorlock_HeightThreshold high",
                R"("high" is not a number; Floorlock_HeightThreshold is still 350)"},
        // A bounded setting has no nearer bound for nan: it keeps its value.
        BadLine{"NaNForce", "Floorlock_DownwardForce nan",
                R"("nan" lies within no bounds; Floorlock_DownwardForce is still 3500)"},
        BadLine{"NegativeNaNThreshold", "Floorlock_HeightThreshold -nan",
                R"("-nan" lies within no bounds; Floorlock_HeightThreshold is still 350)"},
        BadLine{"ToggleToNaN", "toggle Floorlock_Enabled nan nan",
                R"("nan" lies within no bounds; Floorlock_Enabled is still 0)"},
        BadLine{"TwoValues", "Floorlock_DownwardForce 1 2",
                "usage: Floorlock_DownwardForce [value]"},
        BadLine{"ToggleWithAWord", "toggle Floorlock_Enabled off on",
                R"(toggle needs two numbers, got "off" and "on")"},
        BadLine{"FrameCount", "frames ten", R"("ten" is not a frame count from 1 to 1000000)"},
        BadLine{"ZeroFrames", "frames 0", R"("0" is not a frame count from 1 to 1000000)"},
        BadLine{"SignedFrames", "frames +5", R"("+5" is not a frame count from 1 to 1000000)"},
        BadLine{"NegativeFrames", "frames -1", R"("-1" is not a frame count from 1 to 1000000)"},
        BadLine{"SpacedFrames", "frames \" 5\"", R"(" 5" is not a frame count from 1 to 1000000)"},
        BadLine{"FrameRate", "frames 10 0", R"("0" is not a frame rate from 1 to 1000)"},
        BadLine{"CarHeight", "car height nan", R"("nan" is not a height)"},
        BadLine{"InfiniteSpawn", "car spawn inf", R"("inf" is not a height)"},
        BadLine{"CarCommand", "car fly",
                "usage: car spawn [height] | car remove | car height "
                "<height> | car boost on|off"},
        BadLine{"Freeplay", "freeplay maybe", "usage: freeplay on|off"},
        BadLine{"PluginName", "plugin unload other",
                "usage: plugin load floorlock | plugin unload floorlock"},
        BadLine{"LoadTwice", "plugin load floorlock", "floorlock is loaded already"},
        BadLine{"NoConfig", "writeconfig",
                "this session has no config file (start it with --config PATH)"}),
    caseLabel<BadLine>);

TEST_F(HostProgramTest, WriteconfigKeepsSettingsForTheNextSession) {
    const fs::path config = folder_ / "floorlock.cfg";
    {
        Started first(optionsWith(config.string()));
        first.run({"Floorlock_HeightThreshold 200", "Floorlock_Render 0", "writeconfig"});
    }
    EXPECT_EQ(contentOf(config),
              "Floorlock_DownwardForce \"3500\"\nFloorlock_Enabled \"0\"\n"
              "Floorlock_HeightThreshold \"200\"\nFloorlock_Render \"0\"\n");
    EXPECT_EQ(filesInFolder(), std::vector<std::string>{"floorlock.cfg"}) << "nothing beside it";

    Started second(optionsWith(config.string()));
    EXPECT_TRUE(second.session.takeConfigProblems().empty());
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 200.0F);
    second.run({"freeplay on", "Floorlock_Enabled 1", "frames 1"});
    EXPECT_FALSE(second.session.keptFrame()) << "the readout stays off, as the config says";
}

// A config line this session could not read is a setting it does not know: writing the file
// would lose it, so writeconfig keeps the file as it is.
TEST_F(HostProgramTest, AConfigWithALineThatFailedIsNeverReplaced) {
    const std::string saved = "Floorlock_HeightThreshold 120 // low\nFloorlock_Enabled 1\n";
    const fs::path config = file("floorlock.cfg", saved);
    Started started(optionsWith(config.string()));
    EXPECT_EQ(started.session.takeConfigProblems(),
              std::vector<std::string>{config.string() +
                                       " line 1: a config line is a setting and its value: "
                                       "Floorlock_HeightThreshold VALUE"});
    EXPECT_FALSE(started.session.configReadWhole());
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->text, "1")
        << "the rest is read";
    const host::Outcome refused = started.console.execute("writeconfig");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.output.find("not writing the config file " + config.string() +
                                  ": this session could not read all of it"),
              std::string::npos)
        << refused.output;
    EXPECT_EQ(contentOf(config), saved);
}

// A config that is there but cannot be read stops the session at once: going on with the
// defaults would let the next writeconfig replace the saved settings.
TEST_F(HostProgramTest, AConfigThatIsNoFileStopsTheSession) {
    EXPECT_THROW(Session(standin::world(), optionsWith(folder_.string())), host::ConfigError);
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
        started.run({"Floorlock_HeightThreshold 250", "writeconfig"});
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
    const host::Outcome refused = started.console.execute("writeconfig");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.output.find("cannot write the config file " +
                                  (folder_ / "gone" / "saved.cfg").string() + ": its folder " +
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
    try {
        Session session(standin::world(), options);
        ADD_FAILURE() << "the session started";
    } catch (const host::PluginThrew& error) {
        EXPECT_NE(std::string(error.what()).find("the plug-in's onLoad threw "), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(standin::world().drawing().drawableCount(), 0U);
    const standin::Setting* setting = standin::world().variables().find("Hostile_Enabled");
    ASSERT_NE(setting, nullptr) << "the setting stays, as the host keeps settings";
    EXPECT_TRUE(setting->changeCallbacks.empty());
}

// The program keeps neither the host's log nor a record per frame: a long session takes no
// more memory than a short one.
TEST_F(HostProgramTest, ALongSessionKeepsABoundedRecord) {
    Started started;
    started.run({"freeplay on", "car spawn", "Floorlock_Enabled 1", "jump", "car boost on",
                 "frames 200000"});
    const Session& session = started.session;
    EXPECT_EQ(session.framesDrawn(), 200000U);
    EXPECT_LE(session.history().records().size(), host::FrameHistory::kCapacity);
    EXPECT_GE(session.history().records().size(), host::FrameHistory::kCapacity / 2);
    EXPECT_TRUE(standin::world().calls().entries().empty()) << "the host's log is not recorded";
    EXPECT_TRUE(standin::world().game().car()->forces.empty()) << "pushes are used up";
    EXPECT_GT(session.pushes(), 0U);
    EXPECT_DOUBLE_EQ(session.history().records().back().time, session.summary().seconds);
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
    EXPECT_TRUE(started.session.pluginLoaded());
    EXPECT_FALSE(standin::world().game().inFreeplay());
    EXPECT_EQ(started.session.framesDrawn(), 0U);
    EXPECT_EQ(standin::world().variables().find("Floorlock_HeightThreshold")->value, 250.0F);
    EXPECT_TRUE(started.session.marks().empty()) << "the config is no event of the session";
}

TEST_F(HostProgramTest, PluginAndModuleCanBeUnloadedAndLoadedAgain) {
    Started started;
    started.run({"freeplay on", "car spawn 900", "Floorlock_Enabled 1", "frames 1",
                 "plugin unload floorlock", "car height 900", "frames 1"});
    EXPECT_EQ(started.session.pushes(), 1U) << "no drawable after deleteMe";
    EXPECT_EQ(standin::world().game().car()->stickyForce.Wall, -2.0F) << "left as it was";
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
    host::SessionStatistics statistics;
    double time = 0.0;
    for (const float height : {17.0F, 420.5F, kNaN, kInf, 30.0F, kNaN}) {
        host::FrameRecord frame;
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
    host::Summary summary = statistics.summary();
    summary.stickyForce = StickyForceData{0.5F, -2.0F};
    std::ostringstream printed;
    host::printSummary(summary, printed);
    EXPECT_EQ(printed.str(),
              "Session: 6 frames, 3.00 s\n"
              "Floorlock acted (loaded, on and in free play) for 3.00 s and pushed the car down "
              "in 4 frames (1 of them with a force of 0, which moves nothing)\n"
              "Above the height threshold: 2.00 s while Floorlock acted, 0.00 s while it did not\n"
              "Highest height: 420.50 (while Floorlock acted: 420.50)\n"
              "The car's height was no number (nan or infinite) from frame 3 on\n"
              "Sticky force at the end: (0.5, -2.0)\n");

    host::FrameRecord back;
    back.time = time + 0.5;
    back.seconds = 0.5;
    back.hasCar = true;
    back.height = 400.0F;
    back.threshold = 350.0F;
    statistics.add(back);
    std::ostringstream later;
    host::printSummary(statistics.summary(), later);
    EXPECT_NE(later.str().find("in frames 3 to 6\n"), std::string::npos) << later.str();
    EXPECT_NE(later.str().find("0.50 s while it did not"), std::string::npos) << later.str();
    EXPECT_NE(later.str().find("Sticky force at the end: no car"), std::string::npos);

    std::ostringstream none;
    host::printSummary(host::Summary{}, none);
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
    started.run({"freeplay off", "car spawn 900", "Floorlock_Enabled 1", "frames 5"});
    std::ostringstream printed;
    host::printSummary(started.session.summary(), printed);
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
    started.run({"freeplay on", "car spawn 900", "Floorlock_Enabled 1", "Floorlock_DownwardForce 0",
                 "frames 3", "Floorlock_DownwardForce 3500", "frames 2"});
    const host::Summary summary = started.session.summary();
    EXPECT_EQ(summary.pushedFrames, 5U);
    EXPECT_EQ(summary.forcelessPushFrames, 3U);
    EXPECT_EQ(started.session.pushes(), 5U) << "one AddForce a frame";
}

TEST_F(HostProgramTest, TheShippedSettingsPanelMatchesTheModule) {
    const Started started;
    std::ifstream panelFile(FLOORLOCK_SETTINGS_PANEL);
    ASSERT_TRUE(panelFile);
    const host::SettingsPanel panel =
        host::readSettingsPanel(panelFile, standin::world(), host::hostConsoleCommands());
    EXPECT_TRUE(panel.problems.empty()) << panel.problems.front().message;
    EXPECT_EQ(panel.title, "Floorlock");
    std::vector<std::string> components;
    for (const auto& component : panel.components) {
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

class PanelProblemTest : public HostProgramTest, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(PanelProblemTest, AMalformedLineIsReportedWithItsNumber) {
    const PanelCase& c = GetParam();
    const Started started;
    std::istringstream file(c.panel);
    const host::SettingsPanel panel =
        host::readSettingsPanel(file, standin::world(), host::hostConsoleCommands());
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
        PanelCase{"SliderNumbers", "T\n4|H|Floorlock_HeightThreshold|low|2500\n", 2,
                  R"(a slider's range needs two numbers, the smaller first: "low" to "2500")"},
        PanelCase{"Separator", "T\n8|x\n", 2, "a separator is the line 8 alone"},
        PanelCase{"Button", "T\n0|Save|saveconfig\n", 2,
                  R"(the button runs "saveconfig", which is no console command)"},
        PanelCase{
            "UnknownType", "T\n\n", 2,
            R"(unknown component type "" (1 checkbox, 4 float slider, 8 separator, 0 button))"},
        PanelCase{
            "TypeNine", "T\n9|x|y\n", 2,
            R"(unknown component type "9" (1 checkbox, 4 float slider, 8 separator, 0 button))"}),
    caseLabel<PanelCase>);

}  // namespace
}  // namespace floorlock::test
