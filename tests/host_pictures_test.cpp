// The stand-in host program's pictures: the axes' labels, where the marks' labels go, the
// height plot of a session and the canvas picture of a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <locale>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaseLabel.h"
#include "PluginSession.h"
#include "XmlDocument.h"
#include "hostprogram/pictures/Axis.h"
#include "hostprogram/pictures/CanvasPicture.h"
#include "hostprogram/pictures/HeightPlot.h"
#include "hostprogram/pictures/MarkLabels.h"
#include "hostprogram/pictures/Svg.h"
#include "hostprogram/session/Console.h"
#include "hostprogram/session/FrameHistory.h"
#include "hostprogram/session/Session.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

using hostprogram::Session;

struct AxisCase {
    const char* label;
    double highest;
    std::vector<std::string> labels;
};

class AxisTest : public ::testing::TestWithParam<AxisCase> {};

TEST_P(AxisTest, TicksCoverTheRangeAndEveryLabelDiffers) {
    const AxisCase& c = GetParam();
    const hostprogram::Axis axis(c.highest);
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

constexpr double kLeftEdge = 4.0;
constexpr double kRightEdge = 1096.0;
constexpr double kCharWidth = 6.71;
// What the layout promises to keep clear: between two numbers, and between a number and a line
// that passes it.
constexpr double kLabelGap = 6.0;
constexpr double kLineClear = 2.0;

struct LabelsCase {
    const char* label;
    std::vector<hostprogram::MarkLabel> marks;
};

class MarkLabelsTest : public ::testing::TestWithParam<LabelsCase> {};

// Every mark numbered once in time order, each number the one of its own mark or the first and
// last of those it stands for, inside the picture and clear of the others, and no other mark's
// line crossing or touching it.
void expectWellPlaced(const std::vector<hostprogram::MarkLabel>& marks) {
    const std::vector<hostprogram::PlacedLabel> labels =
        hostprogram::placeLabels(marks, kLeftEdge, kRightEdge, kCharWidth);
    std::size_t named = 0;
    for (const hostprogram::PlacedLabel& a : labels) {
        ASSERT_FALSE(a.lineXs.empty());
        EXPECT_EQ(a.first, named + 1) << "numbered in time order";
        for (std::size_t index = 0; index < a.lineXs.size(); ++index) {
            EXPECT_EQ(a.lineXs[index], marks[named + index].lineX) << "in time order";
        }
        named += a.lineXs.size();
        EXPECT_EQ(a.text, a.lineXs.size() == 1
                              ? std::to_string(a.first)
                              : std::to_string(a.first) + "-" + std::to_string(named));
        EXPECT_GE(a.x, kLeftEdge) << a.text;
        EXPECT_LE(a.x + a.width, kRightEdge) << a.text;
        EXPECT_NEAR(a.width, static_cast<double>(a.text.size()) * kCharWidth, 1e-9);
        for (const hostprogram::PlacedLabel& b : labels) {
            if (&a == &b) {
                continue;
            }
            EXPECT_TRUE(a.x + a.width + kLabelGap <= b.x || b.x + b.width + kLabelGap <= a.x)
                << a.text << " and " << b.text;
            for (const double line : b.lineXs) {
                EXPECT_FALSE(line > a.x - kLineClear && line < a.x + a.width + kLineClear)
                    << "the line of a mark of " << b.text << " crosses or touches " << a.text;
            }
        }
    }
    EXPECT_EQ(named, marks.size()) << "every mark is numbered once";
}

TEST_P(MarkLabelsTest, EveryMarkIsNumberedInTimeOrderAndNoLineCrossesANumber) {
    expectWellPlaced(GetParam().marks);
}

std::vector<hostprogram::MarkLabel> sameMoment(std::size_t count) {
    std::vector<hostprogram::MarkLabel> marks;
    for (std::size_t index = 0; index < count; ++index) {
        marks.push_back({80.0, "Floorlock_Enabled " + std::to_string(index % 2)});
    }
    return marks;
}

// Marks every few pixels across the whole width, as a long session with many changes has.
std::vector<hostprogram::MarkLabel> acrossTheWidth(std::size_t count, double step) {
    std::vector<hostprogram::MarkLabel> marks;
    for (std::size_t index = 0; index < count; ++index) {
        marks.push_back({80.0 + static_cast<double>(index) * step, "jump"});
    }
    return marks;
}

// Sessions of up to 64 marks, each next mark 0 to 2, 0 to 39 or 0 to 199 pixels after the one
// before, any beyond the plot's right edge at that edge; the same on every platform, since the
// engine's sequence is fixed by the standard.
std::vector<LabelsCase> crowdedSessions() {
    std::mt19937 engine(7);
    std::vector<LabelsCase> rows;
    for (int session = 0; session < 30; ++session) {
        LabelsCase row{"", {}};
        const auto count = 1 + engine() % 64;
        double x = 80.0 + static_cast<double>(engine() % 990);
        const auto spacing = engine() % 3;
        for (decltype(engine()) index = 0; index < count; ++index) {
            row.marks.push_back({x, "jump"});
            const auto step = spacing == 0   ? engine() % 3
                              : spacing == 1 ? engine() % 40
                                             : engine() % 200;
            x = std::min(kRightEdge, x + static_cast<double>(step));
        }
        rows.push_back(row);
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(
    Marks, MarkLabelsTest,
    ::testing::Values(
        LabelsCase{"AtOneMoment", sameMoment(12)},
        LabelsCase{"SixtyFourAtOneMoment", sameMoment(64)},
        LabelsCase{"AtTheRightEdge",
                   {{1090.0, "plugin unloaded"}, {1094.0, "module unloaded"}, {1096.0, "jump"}}},
        LabelsCase{"AtTheLeftEdge", {{0.0, "jump"}, {4.0, "boost on"}}},
        LabelsCase{"Close",
                   {{100.0, "jump"},
                    {102.0, "boost on"},
                    {104.0, "boost off"},
                    {300.0, "car put at 900"},
                    {301.0, "free play off"}}},
        LabelsCase{"Staircase",
                   {{100.0, "Floorlock_HeightThreshold 200"},
                    {130.0, "jump"},
                    {160.0, "boost on"},
                    {190.0, "boost off"},
                    {220.0, "Floorlock_Enabled 0"}}},
        LabelsCase{"EveryFewPixels", acrossTheWidth(64, 15.0)},
        LabelsCase{"EveryPixel", acrossTheWidth(64, 1.0)},
        // The second number would start 5 px after the first's line: too close for its own.
        LabelsCase{"NearlyTouching", {{100.0, "aaaa"}, {108.0, "bbbb"}}},
        // Far enough apart for a number each, however many digits the numbers have.
        LabelsCase{"TwoDigitNumbersApart", acrossTheWidth(64, 16.0)}),
    caseLabel<LabelsCase>);

INSTANTIATE_TEST_SUITE_P(Crowded, MarkLabelsTest, ::testing::ValuesIn(crowdedSessions()),
                         [](const ::testing::TestParamInfo<LabelsCase>& row) {
                             return "Session" + std::to_string(row.index);
                         });

// An axis whose top a little noise put above a step's multiple has no empty step more.
TEST(AxisTest, RoundingNoiseAddsNoEmptyStep) {
    for (const double noisy : {500.0000000000001, 499.99999999999994, 2.5000000000000004}) {
        const hostprogram::Axis axis(noisy);
        const hostprogram::Axis exact(std::round(noisy * 10.0) / 10.0);
        EXPECT_EQ(axis.top(), exact.top()) << noisy;
        EXPECT_EQ(axis.ticks(), exact.ticks()) << noisy;
    }
}

TEST(MarkLabelsTest, MarksAtOneInstantShareOneNumberAndApartTheirOwn) {
    const std::vector<hostprogram::PlacedLabel> labels = hostprogram::placeLabels(
        {{200.0, "jump"}, {200.0, "boost on"}, {200.0, "boost off"}, {600.0, "free play off"}},
        kLeftEdge, kRightEdge, kCharWidth);
    ASSERT_EQ(labels.size(), 2U);
    EXPECT_EQ(labels[0].text, "1-3");
    EXPECT_EQ(labels[1].text, "4");
    const std::vector<hostprogram::PlacedLabel> crowd =
        hostprogram::placeLabels(sameMoment(64), kLeftEdge, kRightEdge, kCharWidth);
    ASSERT_EQ(crowd.size(), 1U);
    EXPECT_EQ(crowd[0].text, "1-64");
}

// The list shows of a mark's text as much as a column takes, cut before a character, never in
// one, and marked so: a megabyte of text costs what the list shows.
TEST(MarkListTest, ALongTextIsListedCut) {
    const hostprogram::FrameHistory history;
    const std::vector<hostprogram::SessionMark> marks = {
        {0.0, std::string(1'000'000, 'm')}, {0.5, std::string(43, 'a') + "\xC3\xA9tail"}};
    hostprogram::HeightPlot plot;
    plot.history = &history;
    plot.marks = &marks;
    const std::string svg = hostprogram::heightPlotSvg(plot);
    EXPECT_LT(svg.size(), 20'000U);
    const XmlElement picture = readXml(svg);
    const std::vector<const XmlElement*> listed = picture.byId("mark-list")->all("text");
    ASSERT_EQ(listed.size(), 2U);
    EXPECT_EQ(listed[0]->text, "1 0.0 s " + std::string(44, 'm') + "...");
    EXPECT_EQ(listed[1]->text, "2 0.5 s " + std::string(43, 'a') + "...");
}

// The history merges neighbouring frames once it is full: each sample keeps what its frames
// were, the highest and the lowest height among them, and how many of them Floorlock acted and
// pushed in, so that nothing short is lost from the pictures.
TEST(FrameHistoryTest, EverySampleKeepsWhatItsFramesWere) {
    std::vector<hostprogram::FrameSample> frames;
    std::uint32_t state = 12345;
    const auto next = [&state] {
        state = state * 1664525U + 1013904223U;
        return state >> 8;
    };
    for (std::size_t index = 0; index < 50'000; ++index) {
        hostprogram::FrameSample frame;
        frame.time = static_cast<double>(index + 1) / 120.0;
        frame.seconds = 1.0 / 120.0;
        frame.hasCar = true;
        frame.height = static_cast<float>(next() % 2000);
        frame.lowest = frame.height;
        frame.actedFrames = next() % 5 < 3 ? 1 : 0;
        frame.pushedFrames = frame.actedFrames != 0 && next() % 2 == 0 ? 1 : 0;
        frame.forcelessPushFrames = frame.pushedFrames != 0 && next() % 3 == 0 ? 1 : 0;
        frames.push_back(frame);
    }
    hostprogram::FrameHistory history;
    for (const hostprogram::FrameSample& frame : frames) {
        history.add(frame);
    }
    ASSERT_EQ(history.framesPerSample(), 16U);
    ASSERT_LE(history.samples().size(), hostprogram::FrameHistory::kCapacity);
    std::size_t first = 0;
    for (const hostprogram::FrameSample& sample : history.samples()) {
        SCOPED_TRACE(::testing::Message() << "the sample from frame " << first);
        ASSERT_LE(first + sample.frames, frames.size());
        hostprogram::FrameSample expected = frames[first];
        expected.actedFrames = expected.pushedFrames = expected.forcelessPushFrames = 0;
        for (std::size_t index = first; index < first + sample.frames; ++index) {
            expected.height = std::max(expected.height, frames[index].height);
            expected.lowest = std::min(expected.lowest, frames[index].lowest);
            expected.actedFrames += frames[index].actedFrames;
            expected.pushedFrames += frames[index].pushedFrames;
            expected.forcelessPushFrames += frames[index].forcelessPushFrames;
        }
        first += sample.frames;
        EXPECT_EQ(sample.height, expected.height);
        EXPECT_EQ(sample.lowest, expected.lowest);
        EXPECT_EQ(sample.actedFrames, expected.actedFrames);
        EXPECT_EQ(sample.pushedFrames, expected.pushedFrames);
        EXPECT_EQ(sample.forcelessPushFrames, expected.forcelessPushFrames);
        EXPECT_EQ(sample.time, frames[first - 1].time) << "the time its last frame ended";
    }
    EXPECT_EQ(first, frames.size()) << "every frame in one sample";
}

// A height that was no number stays one when thinning merges its sample with a neighbour's,
// whichever comes first, so that its gap still shows.
TEST(FrameHistoryTest, AHeightThatWasNoNumberSurvivesThinning) {
    hostprogram::FrameHistory history;
    // Alternating, so that every frame is a sample of its own until the history is full.
    for (std::size_t index = 0; index <= hostprogram::FrameHistory::kCapacity; ++index) {
        hostprogram::FrameSample frame;
        frame.time = static_cast<double>(index + 1) / 120.0;
        frame.hasCar = true;
        frame.height = index % 2 == 0 ? std::numeric_limits<float>::quiet_NaN() : 100.0F;
        frame.lowest = frame.height;
        history.add(frame);
    }
    ASSERT_EQ(history.framesPerSample(), 2U);
    for (const hostprogram::FrameSample& sample : history.samples()) {
        EXPECT_TRUE(std::isnan(sample.height)) << "the sample of " << sample.frames << " frames to "
                                               << sample.time << " s: " << sample.height;
    }
}

// A height that stops being a number part-way through what would be one sample starts a sample
// of its own: the frames before it keep their numbers, and the plot its line up to the gap.
TEST(FrameHistoryTest, AHeightThatTurnsNaNWithinASampleKeepsThatSamplesNumberFrames) {
    hostprogram::FrameHistory history;
    const auto add = [&history](std::size_t index, float height) {
        hostprogram::FrameSample frame;
        frame.time = static_cast<double>(index + 1) / 120.0;
        frame.seconds = 1.0 / 120.0;
        frame.hasCar = true;
        frame.height = height;
        frame.lowest = height;
        history.add(frame);
    };
    std::size_t index = 0;
    // Thinned once, and its last sample full: two frames a sample.
    for (; index <= hostprogram::FrameHistory::kCapacity + 1; ++index) {
        add(index, 50.0F);
    }
    ASSERT_EQ(history.framesPerSample(), 2U) << "each sample now takes two frames";
    add(index++, 100.0F);  // a sample begun, with room for one frame more
    add(index++, std::numeric_limits<float>::quiet_NaN());
    const std::vector<hostprogram::FrameSample>& samples = history.samples();
    ASSERT_GE(samples.size(), 2U);
    const hostprogram::FrameSample& before = samples[samples.size() - 2];
    EXPECT_EQ(before.frames, 1U);
    EXPECT_EQ(before.height, 100.0F) << "the number frame keeps its number";
    EXPECT_EQ(before.lowest, 100.0F);
    EXPECT_TRUE(std::isnan(samples.back().height));
    EXPECT_EQ(samples.back().frames, 1U);
}

// A history of frames at 120 a second, as the plot reads it: `pushed` and `threshold` say what
// each frame was.
hostprogram::FrameHistory historyOf(std::size_t count,
                                    const std::function<bool(std::size_t)>& pushed,
                                    float threshold = 350.0F) {
    hostprogram::FrameHistory history;
    for (std::size_t index = 0; index < count; ++index) {
        hostprogram::FrameSample frame;
        frame.time = static_cast<double>(index + 1) / 120.0;
        frame.seconds = 1.0 / 120.0;
        frame.hasCar = true;
        frame.height = 100.0F;
        frame.lowest = 100.0F;
        frame.actedFrames = 1;
        frame.pushedFrames = pushed(index) ? 1 : 0;
        frame.threshold = threshold;
        history.add(frame);
    }
    return history;
}

std::string plotOf(const hostprogram::FrameHistory& history) {
    const std::vector<hostprogram::SessionMark> marks;
    hostprogram::HeightPlot plot;
    plot.history = &history;
    plot.marks = &marks;
    return hostprogram::heightPlotSvg(plot);
}

// A push of one frame in a session of thousands is narrower than a pixel: drawn all the same,
// a pixel wide.
TEST(HeightPlotTest, ASpanShorterThanAPixelIsDrawnAPixelWide) {
    const XmlElement plot =
        readXml(plotOf(historyOf(20'000, [](std::size_t index) { return index == 10'000; })));
    const std::vector<const XmlElement*> pushes = plot.byId("pushes")->all("rect");
    ASSERT_EQ(pushes.size(), 1U);
    EXPECT_EQ(pushes.front()->number("width"), 1.0);
}

// A threshold below the ground, which a setting without bounds may hold, is drawn on the
// ground, inside the field like every other.
TEST(HeightPlotTest, ANegativeThresholdStaysInsideTheField) {
    const XmlElement plot = readXml(plotOf(historyOf(
        10, [](std::size_t) { return true; }, -100.0F)));
    const double ground = plot.byId("ground")->number("y1");
    for (const XmlElement* line : plot.byId("threshold")->all("polyline")) {
        std::istringstream points(line->attribute("points"));
        points.imbue(std::locale::classic());
        for (std::string point; points >> point;) {
            EXPECT_LE(std::stod(point.substr(point.find(',') + 1)), ground) << point;
        }
    }
}

// A session with the real module, to draw.
class PicturesTest : public ::testing::Test {
protected:
    PicturesTest() : session_(options()) {}
    ~PicturesTest() override = default;
    static Session::Options options() {
        Session::Options options;
        options.modulePath = kModulePath;
        return options;
    }
    void run(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            const hostprogram::Outcome outcome = console_.execute(line);
            ASSERT_TRUE(outcome.ok) << line << ": " << outcome.output;
        }
    }
    std::string plotSvg() const {
        hostprogram::HeightPlot plot;
        plot.history = &session_.history();
        plot.marks = &session_.marks();
        plot.unmarkedChanges = session_.unmarkedChanges();
        if (session_.keptFrame()) {
            plot.canvasTime = session_.keptFrame()->time;
        }
        return hostprogram::heightPlotSvg(plot);
    }
    Session session_;
    hostprogram::Console console_{session_};
};

// What the plot's list says of the script's marks, one a mark: its number, its time, then its
// text, which is given here.
std::vector<std::string> markTexts(const XmlElement& plot) {
    std::vector<std::string> texts;
    const XmlElement* list = plot.byId("mark-list");
    if (list == nullptr) {
        return texts;
    }
    for (const XmlElement* line : list->all("text")) {
        const std::size_t seconds = line->text.find(" s ");
        EXPECT_EQ(line->text.rfind(std::to_string(texts.size() + 1) + ' ', 0), 0U) << line->text;
        texts.push_back(seconds == std::string::npos ? line->text : line->text.substr(seconds + 3));
    }
    return texts;
}

std::size_t childrenNamed(const XmlElement* group, const std::string& name) {
    return group == nullptr ? 0 : group->all(name).size() - (group->name == name ? 1 : 0);
}

TEST_F(PicturesTest, ThePlotShowsTheGroundThePushesTheThresholdAndEveryMark) {
    run({"freeplay on", "car spawn 600", "Floorlock_Enabled 1", "frames 20",
         "toggle Floorlock_Enabled 0 1", "frames 20", "car remove", "frames 5", "car spawn", "jump",
         "car boost on", "frames 5", "car boost off", "car height 900", "frames 5"});
    const XmlElement plot = readXml(plotSvg());
    for (const char* id : {"ground", "pushes", "acted-spans", "threshold", "height", "marks",
                           "canvas-frame", "legend"}) {
        EXPECT_NE(plot.byId(id), nullptr) << id;
    }
    std::vector<std::string> legend;
    for (const XmlElement* text : plot.byId("legend")->all("text")) {
        legend.push_back(text->text);
    }
    for (const char* entry :
         {"car height", "height threshold", "Floorlock acted", "Floorlock pushed down", "ground",
          "what the script did (numbered, listed below)", "canvas picture"}) {
        EXPECT_NE(std::find(legend.begin(), legend.end(), entry), legend.end()) << entry;
    }
    EXPECT_EQ(
        std::find(legend.begin(), legend.end(), "Floorlock acted part of the time (frames merged)"),
        legend.end())
        << "no sample stands for more than one frame";
    EXPECT_EQ(markTexts(plot),
              (std::vector<std::string>{"free play on", "car spawned at 600", "Floorlock_Enabled 1",
                                        "Floorlock_Enabled 0", "car removed", "car spawned at 17",
                                        "jump", "boost on", "boost off", "car put at 900"}));
    EXPECT_EQ(childrenNamed(plot.byId("marks"), "line"), 10U) << "a line for each mark";
    // The pushes of the first 20 frames, and no other: one span.
    EXPECT_EQ(childrenNamed(plot.byId("pushes"), "rect"), 1U);
    EXPECT_EQ(childrenNamed(plot.byId("forceless-pushes"), "rect"), 0U);
    // The spans without a car and the move break the height's line: three pieces.
    EXPECT_EQ(childrenNamed(plot.byId("height"), "polyline"), 3U);
}

// The time axis ends with the session, and a tick exactly at its end is drawn, however the sum
// of its frames' fractions rounded.
TEST_F(PicturesTest, ATimeTickAtTheSessionsEndIsDrawn) {
    run({"frames 300"});  // 2.5 s at 120 frames a second
    const XmlElement plot = readXml(plotSvg());
    std::vector<std::string> times;
    for (const XmlElement* text : plot.byId("labels")->all("text")) {
        if (text->attribute("text-anchor") == "middle") {
            times.push_back(text->text);
        }
    }
    EXPECT_EQ(times, (std::vector<std::string>{"0.0", "0.5", "1.0", "1.5", "2.0", "2.5"}));
}

// The threshold is drawn over the height, so that the height never hides it.
TEST_F(PicturesTest, TheThresholdIsDrawnOverTheHeight) {
    run({"freeplay on", "car spawn", "frames 5"});
    const std::string svg = plotSvg();
    EXPECT_LT(svg.find("<g id=\"height\""), svg.find("<g id=\"threshold\""));
}

// The threshold as it stood in every sample, 0 included, which lies on the ground.
TEST_F(PicturesTest, TheThresholdHasAPointForEverySampleZeroIncluded) {
    run({"freeplay on", "car spawn", "frames 5", "Floorlock_HeightThreshold 0", "frames 5"});
    const XmlElement plot = readXml(plotSvg());
    const std::vector<const XmlElement*> lines = plot.byId("threshold")->all("polyline");
    ASSERT_FALSE(lines.empty());
    std::istringstream points(lines.back()->attribute("points"));
    std::vector<std::string> each{std::istream_iterator<std::string>(points),
                                  std::istream_iterator<std::string>()};
    ASSERT_EQ(each.size(), session_.history().samples().size());
    std::istringstream last(each.back().substr(each.back().find(',') + 1));
    last.imbue(std::locale::classic());
    double y = 0.0;
    last >> y;
    EXPECT_NEAR(y, plot.byId("ground")->number("y1"), 0.01) << each.back();
}

TEST_F(PicturesTest, AHeightThatIsNoNumberIsAGapWithAMark) {
    run({"freeplay on", "car spawn", "frames 5"});
    standin::world().game().car()->location.Z = std::numeric_limits<float>::infinity();
    run({"frames 5", "car height 100", "frames 5"});
    const std::string svg = plotSvg();
    const XmlElement plot = readXml(svg);
    const std::vector<std::string> marks = markTexts(plot);
    EXPECT_EQ(std::count(marks.begin(), marks.end(), "height not a number"), 1)
        << "one mark for the gap, not one a frame";
    EXPECT_EQ(childrenNamed(plot.byId("height"), "polyline"), 2U) << "before and after the gap";
    const std::size_t height = svg.find("<g id=\"height\"");
    const std::string lines = svg.substr(height, svg.find("</g>", height) - height);
    EXPECT_EQ(lines.find("inf"), std::string::npos);
    EXPECT_EQ(lines.find("nan"), std::string::npos);
}

// A long session thinned to fit the history: a sample stands for several frames, and a state
// that held only part of them still shows, hatched, never as a span of its own.
TEST_F(PicturesTest, ThinningKeepsEveryShortStateVisible) {
    run({"freeplay on", "car spawn", "Floorlock_HeightThreshold 0", "Floorlock_Enabled 1"});
    for (int cycle = 0; cycle < 2000; ++cycle) {
        run({"frames 3", "Floorlock_Enabled 0", "frames 2", "Floorlock_Enabled 1"});
    }
    ASSERT_GT(session_.history().framesPerSample(), 1U) << "the history was thinned";
    const XmlElement plot = readXml(plotSvg());
    EXPECT_EQ(childrenNamed(plot.byId("acted-spans"), "rect"), 0U)
        << "Floorlock never acted throughout a sample's frames";
    // It acted in every sample: the hatch runs across the whole session, without a gap.
    const XmlElement* inPart = plot.byId("acted-in-part");
    ASSERT_EQ(childrenNamed(inPart, "rect"), 1U);
    EXPECT_NEAR(inPart->all("rect").back()->number("x"), 80.0, 1.0);
    EXPECT_NEAR(
        inPart->all("rect").back()->number("x") + inPart->all("rect").back()->number("width"),
        1070.0, 1.0);
    bool legend = false;
    for (const XmlElement* text : plot.byId("legend")->all("text")) {
        legend = legend || text->text == "Floorlock acted part of the time (frames merged)";
    }
    EXPECT_TRUE(legend);
    // The threshold 0 has every frame in which Floorlock acted push: all of them marked.
    EXPECT_EQ(session_.summary().pushedFrames, 2000U * 3U);
    const XmlElement* pushes = plot.byId("pushes");
    ASSERT_EQ(childrenNamed(pushes, "rect"), 1U) << "a push in every sample: one strip";
    const XmlElement& strip = pushes->children.front();
    EXPECT_NEAR(strip.number("x"), 80.0, 1.0);
    EXPECT_NEAR(strip.number("x") + strip.number("width"), 1070.0, 1.0);
    // 4,004 marks were made: the first 64 are drawn, and the rest counted.
    EXPECT_EQ(childrenNamed(plot.byId("marks"), "line"), Session::kMostMarks);
    EXPECT_EQ(session_.unmarkedChanges(), 4004U - Session::kMostMarks);
    const std::string note =
        "And " + std::to_string(session_.unmarkedChanges()) + " later marks, not shown.";
    bool noted = false;
    for (const XmlElement* text : plot.all("text")) {
        noted = noted || text->text == note;
    }
    EXPECT_TRUE(noted) << note;
}

TEST_F(PicturesTest, APushOfForceZeroIsDrawnForWhatItIs) {
    run({"freeplay on", "car spawn 900", "Floorlock_DownwardForce 0", "Floorlock_Enabled 1",
         "frames 10"});
    const XmlElement plot = readXml(plotSvg());
    EXPECT_EQ(childrenNamed(plot.byId("pushes"), "rect"), 0U) << "nothing was pushed down";
    EXPECT_EQ(childrenNamed(plot.byId("forceless-pushes"), "rect"), 1U);
    bool legend = false;
    for (const XmlElement* text : plot.byId("legend")->all("text")) {
        legend = legend || text->text == "pushed with a force of 0, moving nothing";
    }
    EXPECT_TRUE(legend);
}

// The height axis is fitted to where Floorlock acted and to the threshold: a flight above its
// top is cut there and said so, and the threshold is always inside the plot.
TEST_F(PicturesTest, AFlightAboveTheTopIsCutAndSaidSo) {
    run({"freeplay on", "car spawn", "Floorlock_HeightThreshold 2000", "Floorlock_Enabled 1",
         "frames 10", "Floorlock_Enabled 0"});
    const auto note = [this] {
        std::string found;
        const XmlElement plot = readXml(plotSvg());
        for (const XmlElement* text : plot.all("text")) {
            found = text->text.rfind("Flights above ", 0) == 0 ? text->text : found;
        }
        return found;
    };
    run({"car height 2990", "frames 1"});
    EXPECT_EQ(note(), "") << "the top is 3000: nothing cut";
    run({"car height 3010", "frames 1"});
    EXPECT_EQ(note(), "Flights above 3000 uu are cut at the top (highest 3010).");
    run({"car height 9000", "frames 1"});
    EXPECT_EQ(note(), "Flights above 3000 uu are cut at the top (highest 9000).");
    const XmlElement plot = readXml(plotSvg());
    const XmlElement* ground = plot.byId("ground");
    const double bottom = ground->number("y1");
    double plotTop = bottom;
    for (const XmlElement* line : plot.byId("axes")->all("line")) {
        plotTop = std::min(plotTop, line->number("y1"));
    }
    for (const XmlElement* line : plot.byId("threshold")->all("polyline")) {
        const std::string points = line->attribute("points");
        const double y = std::stod(points.substr(points.find(',') + 1));
        EXPECT_GT(y, plotTop + 1.0) << "the threshold of 2000 lies below the axis' top";
        EXPECT_LT(y, bottom);
    }
}

TEST_F(PicturesTest, TheCanvasPictureIsTheReadoutWithAnHonestCaption) {
    run({"freeplay on", "car spawn 600", "Floorlock_Enabled 1", "frames 20",
         "toggle Floorlock_Enabled 0 1", "frames 20"});
    const auto& kept = session_.keptFrame();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->number, 20U) << "the latest of the frames that drew the warning line too";
    const std::string canvas = hostprogram::canvasSvg(*kept);
    for (const char* expected :
         {">Floorlock is enabled</text>",
          ">Height Threshold: 350.00, Downward Force: 3500.00</text>",
          ">Car is above threshold</text>", "fill=\"rgb(0,255,0)\"", "fill=\"rgb(255,0,0)\"",
          "width=\"1920\" height=\"1080\"", "<g id=\"car\">",
          ">Frame 20 at 0.167 s; car at height ",
          ">Floorlock acted: on, in free play, readout on; height threshold 350, downward force "
          "3500</text>"}) {
        EXPECT_NE(canvas.find(expected), std::string::npos) << expected;
    }
    // The banner's width is the canvas's measure of it at the scales it was drawn with.
    EXPECT_NE(canvas.find("textLength=\"360.0\""), std::string::npos);
    EXPECT_EQ(canvas.find("nothing-drawn"), std::string::npos);
}

// A frame's canvas with texts of any colour and content, as the canvas picture draws them.
hostprogram::KeptFrame frameWith(std::vector<standin::DrawnText> texts,
                                 std::optional<float> height) {
    hostprogram::KeptFrame frame;
    frame.canvas.size = Vector2{1920, 1080};
    frame.canvas.measure =
        std::make_shared<const standin::TextMeasure>(&standin::Drawing::defaultTextMeasure);
    frame.canvas.drawn = std::move(texts);
    frame.number = 1;
    frame.state.pluginLoaded = true;
    frame.state.enabled = true;
    frame.state.freeplay = true;
    frame.state.render = true;
    frame.state.threshold = 350.0F;
    frame.state.height = height;
    return frame;
}

TEST(CanvasPictureTest, DrawsEveryTextAsDrawnInItsExactColour) {
    const XmlElement picture = readXml(hostprogram::canvasSvg(
        frameWith({{"<b> & \"quoted\" 'text'", Vector2{10, 20},
                    LinearColor{127.6F, 0.4F, 254.5F, 128.0F}, 2.0F, 2.0F},
                   {"plain", Vector2{10, 60}, LinearColor{0.0F, 255.0F, 0.0F, 255.0F}, 2.0F, 2.0F}},
                  17.0F)));
    std::vector<const XmlElement*> drawn;
    for (const XmlElement* text : picture.all("text")) {
        if (text->attribute("dominant-baseline") == "hanging") {
            drawn.push_back(text);
        }
    }
    ASSERT_EQ(drawn.size(), 2U);
    EXPECT_EQ(drawn[0]->text, "<b> & \"quoted\" 'text'") << "escaped, so that it reads back";
    EXPECT_EQ(drawn[0]->attribute("fill"), "rgb(128,0,255)") << "each channel rounded";
    EXPECT_EQ(drawn[0]->attribute("fill-opacity"), "0.5020") << "alpha 128 of 255";
    EXPECT_EQ(drawn[1]->attribute("fill-opacity"), "1.0000") << "alpha 255 is opaque";
    EXPECT_EQ(drawn[0]->number("x"), 10.0);
    EXPECT_EQ(drawn[0]->number("y"), 20.0);
}

// A text the canvas measures no height at all is drawn at the size of the stand-in's glyphs,
// so that it can be read; its width is what the canvas says.
TEST(CanvasPictureTest, ATextMeasuredNoHeightIsDrawnReadable) {
    hostprogram::KeptFrame frame =
        frameWith({{"flat", Vector2{10, 20}, LinearColor{0, 255, 0, 255}, 2.0F, 2.0F}}, 17.0F);
    frame.canvas.measure =
        std::make_shared<const standin::TextMeasure>([](const std::string&, float, float) {
            return Vector2F{40.0F, 0.0F};
        });
    const XmlElement picture = readXml(hostprogram::canvasSvg(frame));
    for (const XmlElement* text : picture.all("text")) {
        if (text->attribute("dominant-baseline") == "hanging") {
            EXPECT_EQ(text->number("font-size"), 16.0);
            EXPECT_EQ(text->number("textLength"), 40.0);
        }
    }
}

// Wherever the car is, it stays clear of what the frame drew; one higher than the picture's
// room sits at its top with its height written beside it.
TEST(CanvasPictureTest, TheCarNeverCoversTheReadout) {
    const std::vector<standin::DrawnText> readout = {
        {"Floorlock is enabled", Vector2{870, 34}, LinearColor{0, 255, 0, 255}, 2.0F, 2.0F},
        {"Height Threshold: 350.00, Downward Force: 3500.00", Vector2{744, 68},
         LinearColor{0, 255, 0, 255}, 2.0F, 2.0F},
        {"Car is above threshold", Vector2{861, 94}, LinearColor{255, 0, 0, 255}, 2.0F, 2.0F}};
    const double readoutBottom = 94.0 + 32.0;
    for (const float height : {17.0F, 300.0F, 540.0F, 634.0F, 900.0F, 1e30F}) {
        SCOPED_TRACE(height);
        const XmlElement picture = readXml(hostprogram::canvasSvg(frameWith(readout, height)));
        const XmlElement* car = picture.byId("car");
        ASSERT_NE(car, nullptr);
        EXPECT_GT(car->all("rect").front()->number("y"), readoutBottom);
        const XmlElement* above = picture.byId("car-above-the-picture");
        if (height > 500.0F) {
            ASSERT_NE(above, nullptr);
            EXPECT_EQ(above->all("text").front()->text,
                      "car at " + standin::formatFloat(height) + " uu, above the picture");
        } else {
            EXPECT_EQ(above, nullptr);
        }
    }
}

// The threshold on the car's scale where it fits; above the picture's room, said so at its top.
TEST(CanvasPictureTest, AThresholdAboveThePictureIsSaidSo) {
    for (const float threshold : {0.0F, 350.0F, 2500.0F}) {
        SCOPED_TRACE(threshold);
        hostprogram::KeptFrame frame = frameWith({}, 17.0F);
        frame.state.threshold = threshold;
        const XmlElement picture = readXml(hostprogram::canvasSvg(frame));
        const XmlElement* marked = picture.byId("height-threshold");
        ASSERT_NE(marked, nullptr) << "a threshold of 0 is marked too";
        const std::string said = marked->all("text").front()->text;
        if (threshold > 1000.0F) {
            EXPECT_EQ(said, "height threshold " + standin::formatFloat(threshold) +
                                " uu, above the picture");
            EXPECT_TRUE(marked->all("line").empty()) << "no line where it is not";
        } else {
            EXPECT_EQ(said, "height threshold");
            EXPECT_EQ(marked->all("line").size(), 1U);
        }
    }
}

struct NothingDrawnCase {
    const char* label;
    std::vector<std::string> lines;
    const char* why;
    const char* state;  // the caption's account of what Floorlock did
};

class NothingDrawnTest : public PicturesTest,
                         public ::testing::WithParamInterface<NothingDrawnCase> {};

TEST_P(NothingDrawnTest, AFrameThatDrewNothingSaysWhy) {
    run(GetParam().lines);
    run({"frames 1"});
    // The frame just drawn, as --canvas-frame would keep it.
    hostprogram::KeptFrame frame;
    frame.canvas = standin::world().drawing().drawFrame(Vector2{1920, 1080});
    frame.number = 2;
    frame.state.pluginLoaded = session_.pluginLoaded();
    frame.state.enabled =
        standin::boolView(standin::world().variables().find("Floorlock_Enabled")->value);
    frame.state.render =
        standin::boolView(standin::world().variables().find("Floorlock_Render")->value);
    frame.state.freeplay = standin::world().game().inFreeplay();
    ASSERT_TRUE(frame.canvas.drawn.empty());
    const std::string canvas = hostprogram::canvasSvg(frame);
    EXPECT_NE(canvas.find(std::string(">Floorlock drew nothing in this frame: ") + GetParam().why +
                          "</text>"),
              std::string::npos)
        << canvas;
    EXPECT_NE(canvas.find(std::string(">") + GetParam().state + "; height threshold "),
              std::string::npos)
        << canvas;
}

INSTANTIATE_TEST_SUITE_P(
    States, NothingDrawnTest,
    ::testing::Values(NothingDrawnCase{"Off",
                                       {"freeplay on"},
                                       "it is off (Floorlock_Enabled 0)",
                                       "Floorlock did not act: off"},
                      NothingDrawnCase{"OutsideFreeplay",
                                       {"Floorlock_Enabled 1"},
                                       "the game is not in free play",
                                       "Floorlock did not act: on, but not in free play"},
                      NothingDrawnCase{"ReadoutOff",
                                       {"freeplay on", "Floorlock_Enabled 1", "Floorlock_Render 0"},
                                       "its readout is off (Floorlock_Render 0)",
                                       "Floorlock acted: on, in free play, readout off"}),
    caseLabel<NothingDrawnCase>);

// The reader the picture tests see through refuses what a viewer refuses, so that a picture no
// viewer opens never passes.
struct BadXml {
    const char* label;
    std::string document;
    const char* reason;  // found in the error
};

class XmlReaderTest : public ::testing::TestWithParam<BadXml> {};

TEST_P(XmlReaderTest, RefusesWhatAViewerRefuses) {
    try {
        readXml(GetParam().document);
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().reason), std::string::npos)
            << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Documents, XmlReaderTest,
    ::testing::Values(
        BadXml{"MismatchedTags", "<svg><g></svg></g>", "</svg> closes <g>"},
        BadXml{"UnclosedElement", "<svg><g>", "<g> does not close"},
        BadXml{"UnknownEntity", "<svg>&nbsp;</svg>", "the unknown entity &nbsp;"},
        BadXml{"BareAmpersand", "<svg>a & b</svg>", "an '&' that starts no entity"},
        BadXml{"LessThanInAnAttribute", "<svg a=\"<\"/>", "a '<' inside an attribute"},
        BadXml{"ControlCharacter", "<svg>a\x01</svg>", "the control character 1"},
        BadXml{"TwoDocumentElements", "<svg/><svg/>", "content after the document's"}),
    caseLabel<BadXml>);

// An element is found by its id at any depth, the document's own element included, and none
// is found for an id no element has.
TEST(XmlReaderTest, AnIdIsFoundAtAnyDepth) {
    const XmlElement document = readXml(
        "<svg id=\"top\"><g><g id=\"middle\"><g><text id=\"deep\">x</text></g></g>"
        "</g><g id=\"last\"/></svg>");
    for (const char* id : {"top", "middle", "deep", "last"}) {
        const XmlElement* found = document.byId(id);
        ASSERT_NE(found, nullptr) << id;
        EXPECT_EQ(found->attribute("id"), id);
    }
    EXPECT_EQ(document.byId("deep")->text, "x");
    EXPECT_EQ(document.byId("none"), nullptr);
}

TEST(XmlReaderTest, ANumberIsTheWholeValue) {
    const XmlElement element = readXml("<rect x=\"12px\" y=\"-1.5\"/>");
    EXPECT_THROW(static_cast<void>(element.number("x")), std::runtime_error) << "12px is no number";
    EXPECT_EQ(element.number("y"), -1.5);
    EXPECT_THROW(static_cast<void>(element.number("width")), std::runtime_error) << "none at all";
}

// What a module draws reaches the picture as text XML allows, whatever its bytes: markup
// escaped, and every byte that begins no allowed character replaced by U+FFFD.
struct EscapeCase {
    const char* label;
    std::string text;
    std::string escaped;
};

class SvgEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(SvgEscapeTest, TextIsWhatXmlAllows) {
    EXPECT_EQ(hostprogram::escapeXml(GetParam().text), GetParam().escaped);
}

const std::string kReplaced = "\xEF\xBF\xBD";

INSTANTIATE_TEST_SUITE_P(
    Texts, SvgEscapeTest,
    ::testing::Values(
        EscapeCase{"Markup", "<a & \"b\" 'c'>", "&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;"},
        EscapeCase{"ControlCharacters",
                   std::string("a\x01"
                               "b\0c\x1f",
                               6),
                   "a" + kReplaced + "b" + kReplaced + "c" + kReplaced},
        EscapeCase{"TabsAndLineEndsStay", "a\tb\nc\rd", "a\tb\nc\rd"},
        EscapeCase{"UnicodeStays", "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97 \xF4\x8F\xBF\xBD",
                   "\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x97 \xF4\x8F\xBF\xBD"},
        EscapeCase{"ACutSequence", "a\xC3", "a" + kReplaced},
        EscapeCase{"AStrayContinuation", "\x80z", kReplaced + "z"},
        EscapeCase{"Overlong", "\xC0\xAF", kReplaced + kReplaced},
        EscapeCase{"OverlongThreeBytes", "\xE0\x80\xAF", kReplaced + kReplaced + kReplaced},
        EscapeCase{"Surrogate", "\xED\xA0\x80", kReplaced + kReplaced + kReplaced},
        EscapeCase{"NonCharacterFFFE", "\xEF\xBF\xBE", kReplaced + kReplaced + kReplaced},
        EscapeCase{"NonCharacterFFFF", "\xEF\xBF\xBF", kReplaced + kReplaced + kReplaced},
        EscapeCase{"BeyondTheLastCodePoint", "\xF4\x90\x80\x80",
                   kReplaced + kReplaced + kReplaced + kReplaced}),
    caseLabel<EscapeCase>);

}  // namespace
}  // namespace floorlock::test
