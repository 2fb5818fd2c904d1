// The stand-in host program: sessions with the real module, its console, its config file, its
// pictures and its settings-panel check.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "PluginSession.h"
#include "Session.h"
#include "SettingsPanel.h"
#include "Svg.h"

namespace {

using floorlock_host::Session;

Session::Options optionsWith(std::string config = "") {
    Session::Options options;
    options.modulePath = testsupport::kModulePath;
    options.configPath = std::move(config);
    return options;
}

void runLines(Session& session, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        const floorlock_host::Outcome outcome = session.execute(line);
        ASSERT_TRUE(outcome.ok) << line << ": " << outcome.output;
    }
}

class HostProgramTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(standin::world().liveHandles(), 0); }
};

TEST_F(HostProgramTest, ASessionPushesTheCarDownWhileOnAndLetsItFlyWhileOff) {
    Session session(optionsWith());
    runLines(session, {"freeplay on", "car spawn", "Floorlock_Enabled 1", "frames 30", "jump",
                       "car boost on", "frames 360", "car boost off", "frames 240"});
    const standin::Car& car = *standin::world().car();
    EXPECT_EQ(car.stickyForce.Ground, 0.5F);
    EXPECT_EQ(car.stickyForce.Wall, -2.0F) << "held to the ground while enforcing";
    EXPECT_EQ(car.location.Z, floorlock_host::physics::kRestHeight) << "back on the ground";
    const floorlock_host::Summary whileOn = session.summary();
    ASSERT_TRUE(whileOn.highestWhileOn);
    EXPECT_LT(*whileOn.highestWhileOn, 500.0F) << "never far above the 350 threshold";

    runLines(session, {"toggle Floorlock_Enabled 0 1", "jump", "car boost on", "frames 360",
                       "car boost off", "frames 60"});
    EXPECT_EQ(car.stickyForce.Wall, 1.5F) << "switched off: (0.5, 1.5)";
    const floorlock_host::Summary summary = session.summary();
    EXPECT_EQ(summary.frames, 1050U);
    EXPECT_GT(*summary.highest, 1000.0F) << "free to fly high";
    EXPECT_EQ(*summary.highestWhileOn, *whileOn.highestWhileOn);
    EXPECT_GT(summary.aboveWhileOff, 2.0);
    EXPECT_LT(summary.aboveWhileOn, summary.aboveWhileOff);
    ASSERT_TRUE(summary.stickyForce);
    EXPECT_EQ(summary.stickyForce->Wall, 1.5F);

    std::ostringstream printed;
    floorlock_host::printSummary(summary, printed);
    EXPECT_NE(printed.str().find("Session: 1050 frames, 8.75 s"), std::string::npos)
        << printed.str();
    EXPECT_NE(printed.str().find("Sticky force at the end: (0.5, 1.5)"), std::string::npos);
}

// Why a session with that module could not start, or empty if it started.
std::string loadErrorOf(const std::string& modulePath) {
    Session::Options options = optionsWith();
    options.modulePath = modulePath;
    try {
        const Session session(options);
    } catch (const standin::ModuleError& error) {
        return error.what();
    }
    return "";
}

TEST_F(HostProgramTest, AModuleThatCannotBeLoadedIsReportedClearly) {
    const std::string missing = loadErrorOf("/nonexistent/Floorlock.so");
    EXPECT_NE(missing.find("cannot load /nonexistent/Floorlock.so"), std::string::npos) << missing;
    // The SDK library loads, but is no plug-in module.
    const std::string notAPlugin = loadErrorOf(FLOORLOCK_SDK_LIBRARY);
    EXPECT_NE(notAPlugin.find("exports no record named exports"), std::string::npos) << notAPlugin;
}

TEST_F(HostProgramTest, ConsoleShowsAndTogglesSettings) {
    Session session(optionsWith());
    EXPECT_EQ(session.execute("Floorlock_Enabled").output,
              R"(Floorlock_Enabled = "0" (default "0"): Enable the Floorlock plugin)");
    runLines(session, {"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().findSetting("Floorlock_Enabled")->text, "1")
        << "at 0, the first value, already: so the second";
    runLines(session, {"Floorlock_Enabled 1", "toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().findSetting("Floorlock_Enabled")->text, "0");
    runLines(session, {"toggle Floorlock_Enabled 0 1"});
    EXPECT_EQ(standin::world().findSetting("Floorlock_Enabled")->text, "1");
    runLines(session, {"Floorlock_HeightThreshold \"200\"", "   # a comment", ""});
    EXPECT_EQ(standin::world().findSetting("Floorlock_HeightThreshold")->value, 200.0F);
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
    for (const std::string& name : standin::world().settingNames()) {
        state << name << '=' << standin::world().findSetting(name)->text << ' ';
    }
    const standin::Car* car = standin::world().car();
    state << "freeplay=" << standin::world().inFreeplay()
          << " car=" << (car ? standin::formatFloat(car->location.Z) : "none")
          << " boost=" << (car && session.carPhysics().boosting())
          << " frames=" << session.framesDrawn() << " plugin=" << session.pluginLoaded();
    return state.str();
}

TEST_P(BadLineTest, IsRefusedWithItsLineNumberAndChangesNothing) {
    const BadLine& c = GetParam();
    Session session(optionsWith());
    runLines(session, {"freeplay on", "car spawn 17"});
    const std::string before = stateOf(session);
    std::istringstream script(std::string("# first line\n") + c.line + "\n");
    std::ostringstream out;
    std::ostringstream errors;
    EXPECT_EQ(session.run(script, out, errors, "session.txt line"), 1U);
    EXPECT_EQ(errors.str(), std::string("session.txt line 2: ") + c.message + "\n");
    EXPECT_EQ(stateOf(session), before);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadLineTest,
    ::testing::Values(
        BadLine{"UnknownCommand", "jmup", R"(unknown command "jmup" (help lists the commands))"},
        BadLine{"UnknownVariable", "toggle Floorlock_Enable 0 1",
                R"(Unknown console variable "Floorlock_Enable")"},
        BadLine{"NotANumber", "Floorlock_HeightThreshold high",
                R"("high" is not a number; Floorlock_HeightThreshold is still 350)"},
        BadLine{"TwoValues", "Floorlock_DownwardForce 1 2",
                "usage: Floorlock_DownwardForce [value]"},
        BadLine{"ToggleWithAWord", "toggle Floorlock_Enabled off on",
                R"(toggle needs two numbers, got "off" and "on")"},
        BadLine{"FrameCount", "frames ten", R"("ten" is not a frame count from 1 to 1000000)"},
        BadLine{"ZeroFrames", "frames 0", R"("0" is not a frame count from 1 to 1000000)"},
        BadLine{"FrameRate", "frames 10 0", R"("0" is not a frame rate from 1 to 1000)"},
        BadLine{"CarHeight", "car height nan", R"("nan" is not a height)"},
        BadLine{"CarCommand", "car fly",
                "usage: car spawn [height] | car remove | car height "
                "<height> | car boost on|off"},
        BadLine{"Freeplay", "freeplay maybe", "usage: freeplay on|off"},
        BadLine{"PluginName", "plugin unload other",
                "usage: plugin load floorlock | plugin unload floorlock"},
        BadLine{"LoadTwice", "plugin load floorlock", "floorlock is loaded already"},
        BadLine{"NoConfig", "writeconfig",
                "this session has no config file (start it with --config PATH)"}),
    testsupport::caseLabel<BadLine>);

TEST_F(HostProgramTest, WriteconfigKeepsSettingsForTheNextSession) {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / "floorlock-host-test.cfg";
    std::filesystem::remove(config);
    {
        Session first(optionsWith(config.string()));
        runLines(first, {"Floorlock_HeightThreshold 200", "Floorlock_Render 0", "writeconfig"});
    }
    std::stringstream content;
    {
        // Closed before the file is removed: Windows removes no open file.
        std::ifstream written(config);
        content << written.rdbuf();
    }
    EXPECT_EQ(content.str(),
              "Floorlock_DownwardForce \"3500\"\nFloorlock_Enabled \"0\"\n"
              "Floorlock_HeightThreshold \"200\"\nFloorlock_Render \"0\"\n");

    Session second(optionsWith(config.string()));
    EXPECT_TRUE(second.configMessages().empty());
    EXPECT_EQ(standin::world().findSetting("Floorlock_HeightThreshold")->value, 200.0F);
    runLines(second, {"freeplay on", "Floorlock_Enabled 1", "frames 1"});
    EXPECT_FALSE(second.keptFrame()) << "the readout stays off, as the config says";
    std::filesystem::remove(config);
}

// A config that is there but cannot be read stops the session at once: going on with the
// defaults would let the next writeconfig replace the saved settings.
TEST_F(HostProgramTest, AConfigThatIsNoFileStopsTheSession) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "floorlock-host-config-folder";
    std::filesystem::create_directories(folder);
    EXPECT_THROW(Session{optionsWith(folder.string())}, floorlock_host::SessionError);
    std::filesystem::remove_all(folder);
}

TEST_F(HostProgramTest, WriteconfigWritesThroughALinkAndKeepsTheFilesPermissions) {
#if defined(_WIN32)
    GTEST_SKIP() << "symbolic links and POSIX permissions";
#else
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / "floorlock-host-config-link";
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path target = folder / "saved.cfg";
    const fs::path link = folder / "floorlock.cfg";
    std::ofstream(target) << "Floorlock_HeightThreshold \"300\"\n";
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink(target.filename(), link);
    {
        Session session(optionsWith(link.string()));
        EXPECT_EQ(standin::world().findSetting("Floorlock_HeightThreshold")->value, 300.0F);
        runLines(session, {"Floorlock_HeightThreshold 250", "writeconfig"});
    }
    EXPECT_TRUE(fs::is_symlink(link)) << "the link stays a link";
    std::stringstream saved;
    saved << std::ifstream(target).rdbuf();
    EXPECT_NE(saved.str().find("Floorlock_HeightThreshold \"250\""), std::string::npos)
        << "the target holds the new values";
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Something not a file where the partial copy goes: refused, and left alone.
    fs::create_directory(target.string() + ".partial");
    Session session(optionsWith(link.string()));
    const floorlock_host::Outcome refused = session.execute("writeconfig");
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.output.find("cannot write the config file " + target.string() + ": "),
              std::string::npos)
        << refused.output;
    EXPECT_TRUE(fs::is_directory(target.string() + ".partial"));
    fs::remove_all(folder);
#endif
}

// The program keeps neither the host's log nor a record per frame: a long session takes no
// more memory than a short one.
TEST_F(HostProgramTest, ALongSessionKeepsABoundedRecord) {
    Session session(optionsWith());
    runLines(session, {"freeplay on", "car spawn", "Floorlock_Enabled 1", "jump", "car boost on",
                       "frames 200000"});
    EXPECT_EQ(session.framesDrawn(), 200000U);
    EXPECT_LE(session.history().records().size(), floorlock_host::FrameHistory::kCapacity);
    EXPECT_GE(session.history().records().size(), floorlock_host::FrameHistory::kCapacity / 2);
    EXPECT_TRUE(standin::world().log().empty()) << "the host's log is not recorded";
    EXPECT_TRUE(standin::world().car()->forces.empty()) << "pushes are used up";
    EXPECT_GT(session.pushes(), 0U);
    const auto& records = session.history().records();
    EXPECT_DOUBLE_EQ(records.back().time, session.summary().seconds);
}

TEST_F(HostProgramTest, AConfigFileSetsSettingsOnlyAndReportsEveryOtherLine) {
    const std::filesystem::path config =
        std::filesystem::temp_directory_path() / "floorlock-host-bad.cfg";
    {
        std::ofstream file(config, std::ios::trunc);
        file << "Floorlock_HeightThreshold \"250\"\nmodule unload\nplugin load floorlock\n"
                "Floorlock_Render \"x\"\nfreeplay on\nframes 10\nwriteconfig\n# a comment\n";
    }
    const Session session(optionsWith(config.string()));
    const std::string source = config.string() + " line ";
    const std::string settingsOnly = " cannot be used in a config file: it holds settings only";
    EXPECT_EQ(
        session.configMessages(),
        (std::vector<std::string>{
            source + "2: \"module\"" + settingsOnly, source + "3: \"plugin\"" + settingsOnly,
            source + R"(4: "x" is not a number; Floorlock_Render is still 1)",
            source + "5: \"freeplay\"" + settingsOnly, source + "6: \"frames\"" + settingsOnly,
            source + "7: \"writeconfig\"" + settingsOnly}));
    EXPECT_TRUE(session.pluginLoaded());
    EXPECT_FALSE(standin::world().inFreeplay());
    EXPECT_EQ(session.framesDrawn(), 0U);
    EXPECT_EQ(standin::world().findSetting("Floorlock_HeightThreshold")->value, 250.0F);
    std::filesystem::remove(config);
}

TEST_F(HostProgramTest, PluginAndModuleCanBeUnloadedAndLoadedAgain) {
    Session session(optionsWith());
    runLines(session, {"freeplay on", "car spawn 900", "Floorlock_Enabled 1", "frames 1",
                       "plugin unload floorlock", "car height 900", "frames 1"});
    EXPECT_EQ(session.pushes(), 1U) << "no drawable after deleteMe";
    EXPECT_EQ(standin::world().car()->stickyForce.Wall, -2.0F) << "left as it was";
    runLines(session, {"plugin load floorlock", "frames 1"});
    EXPECT_EQ(session.pushes(), 2U) << "the setting survived the reload";
    runLines(session, {"module unload", "frames 1", "plugin load floorlock", "frames 1"});
    EXPECT_EQ(session.pushes(), 3U);
}

TEST_F(HostProgramTest, PicturesCarryTheReadoutTheCarAndWhatTheScriptDid) {
    Session session(optionsWith());
    runLines(session, {"freeplay on", "car spawn 600", "Floorlock_Enabled 1", "frames 20",
                       "toggle Floorlock_Enabled 0 1", "frames 20", "car remove", "frames 5",
                       "car spawn", "frames 5", "car height 900", "frames 5"});
    const auto& kept = session.keptFrame();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->number, 20U) << "the latest of the frames that drew the warning line too";

    const floorlock_host::CanvasCaption caption{kept->number, kept->time, kept->height};
    const std::string canvas =
        floorlock_host::canvasSvg(kept->canvas, caption, standin::world().textMeasure());
    for (const char* expected : {">Floorlock is enabled</text>",
                                 ">Height Threshold: 350.00, Downward Force: 3500.00</text>",
                                 ">Car is above threshold</text>", "fill=\"rgb(0,255,0)\"",
                                 "fill=\"rgb(255,0,0)\"", "width=\"1920\" height=\"1080\"",
                                 "<g id=\"car\">", ">Frame 20 at 0.2 s; car at height "}) {
        EXPECT_NE(canvas.find(expected), std::string::npos) << expected;
    }
    // The banner's width is the host's measure of it at the scales it was drawn with.
    EXPECT_NE(canvas.find("textLength=\"360.0\""), std::string::npos);

    floorlock_host::HeightPlot plot{&session.history(), &session.marks(), 0, kept->time};
    const std::string svg = floorlock_host::heightPlotSvg(plot);
    for (const char* expected :
         {"<g id=\"height\"", "<polyline id=\"threshold\"", "<g id=\"enforcing-spans\"",
          "Floorlock enforcing (on, in free play)", ">Floorlock_Enabled 1</text>",
          ">Floorlock_Enabled 0</text>", ">car put at 900</text>", "<g id=\"canvas-frame\""}) {
        EXPECT_NE(svg.find(expected), std::string::npos) << expected;
    }
    // The spans without a car and the move break the line: three pieces.
    std::size_t pieces = 0;
    for (std::size_t at = svg.find("<polyline points="); at != std::string::npos;
         at = svg.find("<polyline points=", at + 1)) {
        ++pieces;
    }
    EXPECT_EQ(pieces, 3U);
    EXPECT_EQ(floorlock_host::escapeXml("<a & \"b\">"), "&lt;a &amp; &quot;b&quot;&gt;");
}

TEST_F(HostProgramTest, TheShippedSettingsPanelMatchesTheModule) {
    const Session session(optionsWith());
    std::ifstream file(FLOORLOCK_SETTINGS_PANEL);
    ASSERT_TRUE(file);
    const floorlock_host::SettingsPanel panel = floorlock_host::readSettingsPanel(
        file, standin::world(), floorlock_host::hostConsoleCommands());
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
    const Session session(optionsWith());
    std::istringstream file(c.panel);
    const floorlock_host::SettingsPanel panel = floorlock_host::readSettingsPanel(
        file, standin::world(), floorlock_host::hostConsoleCommands());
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
    testsupport::caseLabel<PanelCase>);

}  // namespace
