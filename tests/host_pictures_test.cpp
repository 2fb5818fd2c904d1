// The stand-in host program's pictures: the axes' labels, where the marks' labels go, the
// height plot of a session and the canvas picture of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "PluginSession.h"
#include "hostprogram/Axis.h"
#include "hostprogram/CanvasPicture.h"
#include "hostprogram/Console.h"
#include "hostprogram/HeightPlot.h"
#include "hostprogram/MarkLabels.h"
#include "hostprogram/Session.h"
#include "hostprogram/Svg.h"

namespace floorlock::test {
namespace {

using host::Session;

struct AxisCase {
    const char* label;
    double highest;
    std::vector<std::string> labels;
};

class AxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisTest, TicksCoverTheRangeAndEveryLabelDiffers) {
    const AxisCase& c = GetParam();
    const host::Axis axis(c.highest);
    if (std::isfinite(c.highest)) {
        EXPECT_GE(axis.top(), c.highest);
    }
    std::vector<std::string> labels;
    for (std::size_t index = 0; index < axis.ticks(); ++index) {
        labels.push_back(axis.label(axis.tick(index)));
    }
    EXPECT_EQ(labels, c.labels);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, AxisTest,
    ::testing::Values(
        AxisCase{"Heights", 600.0, {"0", "200", "400", "600"}},
        AxisCase{"QuarterSteps", 12.0, {"0.0", "2.5", "5.0", "7.5", "10.0", "12.5"}},
        AxisCase{"SessionSeconds", 8.75, {"0", "2", "4", "6", "8", "10"}},
        // One frame at 1000 frames a second.
        AxisCase{
            "OneFastFrame", 0.001, {"0.0000", "0.0002", "0.0004", "0.0006", "0.0008", "0.0010"}},
        // Exact multiples of a power of ten take that step, however the division rounds.
        AxisCase{"ExactPowerOfTen",
                 0.0005,
                 {"0.0000", "0.0001", "0.0002", "0.0003", "0.0004", "0.0005"}},
        AxisCase{"TenMillion", 1e7, {"0", "2.0e+06", "4.0e+06", "6.0e+06", "8.0e+06", "1.0e+07"}},
        AxisCase{"TooSmallToStepBy", 1e-310, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        // A car far up: no integer to overflow, and still one label a tick.
        AxisCase{"LargestFloats", 3.4e38 * 1.1, {"0", "1e+38", "2e+38", "3e+38", "4e+38"}},
        AxisCase{"TenToTheNineteen",
                 1.1e19,
                 {"0", "2.50e+18", "5.00e+18", "7.50e+18", "1.00e+19", "1.25e+19"}},
        AxisCase{"NotANumber",
                 std::numeric_limits<double>::quiet_NaN(),
                 {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}}),
    caseLabel<AxisCase>);

struct LabelsCase {
    const char* label;
    std::vector<host::MarkLabel> marks;
};

class MarkLabelsTest : public ::testing::TestWithParam<LabelsCase> {};

constexpr double kLeftEdge = 4.0;
constexpr double kRightEdge = 1096.0;
constexpr double kCharWidth = 6.71;

TEST_P(MarkLabelsTest, NoLabelOverlapsAnotherOrLeavesThePicture) {
    const LabelsCase& c = GetParam();
    const host::LabelLayout layout = host::placeLabels(c.marks, kLeftEdge, kRightEdge, kCharWidth);
    ASSERT_EQ(layout.labels.size(), c.marks.size());
    for (std::size_t i = 0; i < layout.labels.size(); ++i) {
        const host::PlacedLabel& a = layout.labels[i];
        EXPECT_GE(a.x, kLeftEdge) << a.text;
        EXPECT_LE(a.x + a.width, kRightEdge) << a.text;
        EXPECT_LT(a.row, layout.rows);
        EXPECT_NEAR(a.width, static_cast<double>(a.text.size()) * kCharWidth, 1e-9);
        for (std::size_t j = i + 1; j < layout.labels.size(); ++j) {
            const host::PlacedLabel& b = layout.labels[j];
            if (a.row == b.row) {
                EXPECT_TRUE(a.x + a.width <= b.x || b.x + b.width <= a.x)
                    << a.text << " and " << b.text << " in row " << a.row;
            }
        }
    }
}

std::vector<host::MarkLabel> sameMoment(std::size_t count) {
    std::vector<host::MarkLabel> marks;
    for (std::size_t index = 0; index < count; ++index) {
        marks.push_back({80.0, "Floorlock_Enabled " + std::to_string(index % 2)});
    }
    return marks;
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkLabelsTest,
    ::testing::Values(
        LabelsCase{"AtOneMoment", sameMoment(12)},
        LabelsCase{"AtTheRightEdge",
                   {{1090.0, "plugin unloaded"}, {1094.0, "module unloaded"}, {1096.0, "jump"}}},
        LabelsCase{"WiderThanThePicture", {{500.0, std::string(400, 'x')}, {510.0, "jump"}}},
        LabelsCase{"Close",
                   {{100.0, "jump"},
                    {102.0, "boost on"},
                    {104.0, "boost off"},
                    {300.0, "car put at 900"},
                    {301.0, "free play off"}}}),
    caseLabel<LabelsCase>);

TEST(MarkLabelsTest, ACutLabelSaysSo) {
    const host::LabelLayout layout =
        host::placeLabels({{500.0, std::string(400, 'x')}}, kLeftEdge, kRightEdge, kCharWidth);
    ASSERT_EQ(layout.labels.size(), 1U);
    EXPECT_EQ(layout.labels[0].text.substr(layout.labels[0].text.size() - 3), "...");
    EXPECT_EQ(layout.rows, 1U);
}

// A session with the real module, to draw.
class PicturesTest : public ::testing::Test {
protected:
    PicturesTest() : session_(standin::world(), options()) {}
    ~PicturesTest() override = default;
    static Session::Options options() {
        Session::Options options;
        options.modulePath = kModulePath;
        return options;
    }
    void run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const host::Outcome outcome = console_.execute(line);
            ASSERT_TRUE(outcome.ok) << line << ": " << outcome.output;
        }
    }
    std::string plotSvg() const {
        host::HeightPlot plot;
        plot.history = &session_.history();
        plot.marks = &session_.marks();
        if (session_.keptFrame()) {
            plot.canvasTime = session_.keptFrame()->time;
        }
        return host::heightPlotSvg(plot);
    }
    Session session_;
    host::Console console_{session_};
};

std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST_F(PicturesTest, ThePlotShowsTheGroundThePushesTheThresholdAndEveryMark) {
    run({"freeplay on", "car spawn 600", "Floorlock_Enabled 1", "frames 20",
         "toggle Floorlock_Enabled 0 1", "frames 20", "car remove", "frames 5", "car spawn", "jump",
         "car boost on", "frames 5", "car boost off", "car height 900", "frames 5"});
    const std::string svg = plotSvg();
    for (const char* expected :
         {"<line id=\"ground\"", "<g id=\"pushes\"", "<g id=\"enforcing-spans\"",
          "<g id=\"canvas-frame\"", ">Floorlock pushed down</text>", ">Floorlock_Enabled 1</text>",
          ">Floorlock_Enabled 0</text>", ">car removed</text>", ">car spawned at 17</text>",
          ">jump</text>", ">boost on</text>", ">boost off</text>", ">car put at 900</text>"}) {
        EXPECT_NE(svg.find(expected), std::string::npos) << expected;
    }
    // The pushes of the first 20 frames, and no other: one span.
    const std::size_t pushes = svg.find("<g id=\"pushes\"");
    EXPECT_EQ(countOf(svg.substr(pushes, svg.find("</g>", pushes) - pushes), "<rect"), 1U);
    // The threshold is drawn over the height, so the height never hides it.
    EXPECT_LT(svg.find("<g id=\"height\""), svg.find("<g id=\"threshold\""));
    // The spans without a car and the move break the height's line: three pieces.
    const std::size_t height = svg.find("<g id=\"height\"");
    EXPECT_EQ(countOf(svg.substr(height, svg.find("</g>", height) - height), "<polyline"), 3U);
}

TEST_F(PicturesTest, AHeightThatIsNoNumberIsAGapWithAMark) {
    run({"freeplay on", "car spawn", "frames 5"});
    standin::world().game().car()->location.Z = std::numeric_limits<float>::infinity();
    run({"frames 5", "car height 100", "frames 5"});
    const std::string svg = plotSvg();
    EXPECT_NE(svg.find(">height not a number</text>"), std::string::npos);
    const std::size_t height = svg.find("<g id=\"height\"");
    const std::string lines = svg.substr(height, svg.find("</g>", height) - height);
    EXPECT_EQ(countOf(lines, "<polyline"), 2U) << "before and after the gap";
    EXPECT_EQ(lines.find("inf"), std::string::npos);
    EXPECT_EQ(lines.find("nan"), std::string::npos);
}

TEST_F(PicturesTest, TheCanvasPictureIsTheReadoutWithAnHonestCaption) {
    run({"freeplay on", "car spawn 600", "Floorlock_Enabled 1", "frames 20",
         "toggle Floorlock_Enabled 0 1", "frames 20"});
    const auto& kept = session_.keptFrame();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->number, 20U) << "the latest of the frames that drew the warning line too";
    const std::string canvas = host::canvasSvg(*kept);
    for (const char* expected :
         {">Floorlock is enabled</text>",
          ">Height Threshold: 350.00, Downward Force: 3500.00</text>",
          ">Car is above threshold</text>", "fill=\"rgb(0,255,0)\"", "fill=\"rgb(255,0,0)\"",
          "width=\"1920\" height=\"1080\"", "<g id=\"car\">",
          ">Frame 20 at 0.167 s; car at height ",
          ">Floorlock on, in free play, readout on; height threshold 350, downward force "
          "3500</text>"}) {
        EXPECT_NE(canvas.find(expected), std::string::npos) << expected;
    }
    // The banner's width is the canvas's measure of it at the scales it was drawn with.
    EXPECT_NE(canvas.find("textLength=\"360.0\""), std::string::npos);
    EXPECT_EQ(canvas.find("nothing-drawn"), std::string::npos);
}

struct NothingDrawnCase {
    const char* label;
    std::vector<std::string> lines;
    const char* why;
};

class NothingDrawnTest : public PicturesTest,
                         public ::testing::WithParamInterface<NothingDrawnCase> {};

TEST_P(NothingDrawnTest, AFrameThatDrewNothingSaysWhy) {
    run(GetParam().lines);
    run({"frames 1"});
    // The frame just drawn, as --canvas-frame would keep it.
    host::KeptFrame frame;
    frame.canvas = standin::world().drawing().drawFrame(Vector2{1920, 1080});
    frame.number = 2;
    frame.state.pluginLoaded = session_.pluginLoaded();
    frame.state.enabled =
        standin::boolView(standin::world().variables().find("Floorlock_Enabled")->value);
    frame.state.render =
        standin::boolView(standin::world().variables().find("Floorlock_Render")->value);
    frame.state.freeplay = standin::world().game().inFreeplay();
    ASSERT_TRUE(frame.canvas.drawn.empty());
    const std::string canvas = host::canvasSvg(frame);
    EXPECT_NE(canvas.find(std::string(">Floorlock drew nothing in this frame: ") + GetParam().why +
                          "</text>"),
              std::string::npos)
        << canvas;
}

INSTANTIATE_TEST_SUITE_P(
    States, NothingDrawnTest,
    ::testing::Values(NothingDrawnCase{"Off", {"freeplay on"}, "it is off (Floorlock_Enabled 0)"},
                      NothingDrawnCase{"OutsideFreeplay",
                                       {"Floorlock_Enabled 1"},
                                       "the game is not in free play"},
                      NothingDrawnCase{"ReadoutOff",
                                       {"freeplay on", "Floorlock_Enabled 1", "Floorlock_Render 0"},
                                       "its readout is off (Floorlock_Render 0)"}),
    caseLabel<NothingDrawnCase>);

TEST(SvgTest, TextIsEscapedForXml) {
    EXPECT_EQ(host::escapeXml("<a & \"b\" 'c'>"), "&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;");
}

}  // namespace
}  // namespace floorlock::test
