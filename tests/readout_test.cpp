// The readout phase of a draw: the canvas operations, the number format and the layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "Capability.h"
#include "CaseLabel.h"
#include "CommaLocales.h"
#include "NumberFormatCases.h"
#include "PluginSession.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

const std::string kBanner = "Floorlock is enabled";
const std::string kDefaultValues = "Height Threshold: 350.00, Downward Force: 3500.00";
const std::string kWarning = "Car is above threshold";

std::string measure(const std::string& text) {
    return "CanvasWrapper::GetStringSize(\"" + text + "\", 2, 1)";
}
std::string draw(const std::string& text) {
    return "CanvasWrapper::DrawString(\"" + text + "\", 2, 2)";
}
std::string at(int x, int y) {
    return "CanvasWrapper::SetPosition(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}
const std::string kGreen = "CanvasWrapper::SetColor(0, 255, 0, 255)";
const std::string kRed = "CanvasWrapper::SetColor(255, 0, 0, 255)";
const std::string kGetSize = "CanvasWrapper::GetSize()";

class ReadoutTest : public PluginSession {};

// The canvas operations of one readout on a canvas 1920 wide. With the stand-in's glyphs
// (9 x 16 at scale 1) the banner measures 360 x 16, the values 882 x 16, the warning 396 x 16.
std::vector<std::string> readoutOperations(bool warning) {
    std::vector<std::string> operations = {kGreen,
                                           measure(kBanner),
                                           measure(kDefaultValues),
                                           measure(kWarning),
                                           kGetSize,
                                           at(780, 42),
                                           draw(kBanner),
                                           at(519, 68),
                                           draw(kDefaultValues)};
    if (warning) {
        operations.insert(operations.end(), {kRed, at(762, 94), draw(kWarning)});
    }
    return operations;
}

TEST_F(ReadoutTest, WithoutACarTwoGreenLinesAreDrawnAndTheWarningIsOnlyMeasured) {
    set("Floorlock_Enabled", "1");
    world().game().setFreeplay(true);
    EXPECT_EQ(canvasOperations(drawOperations()), readoutOperations(false));
    const auto& drawn = lastCanvas().drawn;
    ASSERT_EQ(drawn.size(), 2U);
    EXPECT_EQ(drawn[1].color.G, 255.0F);
    EXPECT_EQ(drawn[1].color.R, 0.0F);
}

TEST_F(ReadoutTest, AboveTheThresholdTheRedWarningFollowsTheValuesLine) {
    enforcingWithCarAt(500.0F);
    const std::vector<std::string> operations = drawOperations();
    const std::vector<std::string> expected = readoutOperations(true);
    EXPECT_EQ(canvasOperations(operations), expected);
    // The whole readout comes after the car handle's work.
    EXPECT_EQ(operations.at(operations.size() - expected.size() - 1),
              "RBActorWrapper::AddForce(0, 0, -3500, 1)");
    EXPECT_EQ(lastCanvas().drawn.back().color.R, 255.0F);

    // A car back on the ground: the next readout sets green again and draws no warning.
    world().game().car()->location.Z = 17.0F;
    EXPECT_EQ(canvasOperations(drawOperations()), readoutOperations(false));
}

// What a draw found of the car holds for that draw only: once the car is gone, no warning.
TEST_F(ReadoutTest, TheWarningGoesWithTheCar) {
    enforcingWithCarAt(500.0F);
    drawOperations();
    EXPECT_EQ(drawnTexts(lastCanvas()),
              (std::vector<std::string>{kBanner, kDefaultValues, kWarning}));
    world().game().removeCar();
    drawOperations();
    EXPECT_EQ(drawnTexts(lastCanvas()), (std::vector<std::string>{kBanner, kDefaultValues}));
}

// The values line is made afresh in every readout.
TEST_F(ReadoutTest, AChangedSettingShowsInTheNextDraw) {
    set("Floorlock_Enabled", "1");
    world().game().setFreeplay(true);
    drawOperations();
    ASSERT_EQ(lastCanvas().drawn.size(), 2U);
    EXPECT_EQ(lastCanvas().drawn[1].text, kDefaultValues);
    set("Floorlock_HeightThreshold", "200");
    set("Floorlock_DownwardForce", "4999.5");
    drawOperations();
    ASSERT_EQ(lastCanvas().drawn.size(), 2U);
    EXPECT_EQ(lastCanvas().drawn[1].text, "Height Threshold: 200.00, Downward Force: 4999.50");
}

// The drawable hands onDraw the one copy of the canvas its signature takes: onDraw and the
// readout work on that copy and make none of their own. Whatever copies the host's function
// object makes are the same for any drawable of that signature, so one as the host's SDK
// would write it is the measure.
void drawOnACopy(CanvasWrapper canvas) {
    static_cast<void>(canvas);
}

TEST_F(ReadoutTest, ADrawCopiesTheCanvasNoMoreThanTheDrawableHandsItOver) {
    enforcingWithCarAt(500.0F);
    world().drawing().add([](CanvasWrapper canvas) { drawOnACopy(canvas); });
    const auto copiesIn = [this](std::size_t drawable) {
        world().calls().clear();
        world().drawing().drawWith(drawable, kFullHd);
        const std::vector<std::string> log = world().calls().entries();
        return std::count(log.begin(), log.end(), "CanvasWrapper::CanvasWrapper(copy)");
    };
    const auto reference = copiesIn(1);
    EXPECT_GE(reference, 1) << "the drawable's own copy at least";
    EXPECT_EQ(copiesIn(0), reference) << "a full readout, with the warning";
}

TEST_F(ReadoutTest, NothingIsDrawnWithRenderOffOrBehindAClosedGate) {
    world().game().spawnCar(Vector{0.0F, 0.0F, 500.0F});
    world().game().setFreeplay(true);
    EXPECT_TRUE(canvasOperations(drawOperations()).empty()) << "off";
    set("Floorlock_Enabled", "1");
    world().game().setFreeplay(false);
    EXPECT_TRUE(canvasOperations(drawOperations()).empty()) << "outside free play";
    world().game().setFreeplay(true);
    set("Floorlock_Render", "0");
    EXPECT_TRUE(canvasOperations(drawOperations()).empty()) << "render off";
    EXPECT_EQ(world().game().car()->forces.size(), 1U) << "enforcement goes on without the readout";
}

// Past the first readout, which also makes the two kept texts, a readout allocates no more
// than one string for each text it hands the host by value: at most five without the warning
// and six with it, the floor draw_cost holds the release build to, and fewer where a standard
// library keeps a text that short inside the string (libc++ does, for up to 22 characters);
// the same number at every readout. The host's own growth of its record is not the plug-in's
// and is left out.
TEST_F(ReadoutTest, AReadoutAllocatesNoMoreThanTheTextsItHandsOver) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    enforcingWithCarAt(17.0F);
    set("Floorlock_Render", "0");
    world().game().car()->forces.reserve(16);  // the stand-in's own record of pushes
    world().calls().setLogging(false);
    const auto pluginAllocationsOfADraw = [this] {
        const instrumentation::AllocationCounter counter;
        const standin::Canvas canvas = world().drawing().drawWith(0, kFullHd);
        return counter.allocations() - canvas.hostAllocations;
    };
    EXPECT_EQ(pluginAllocationsOfADraw(), 0U) << "render off: no readout, no texts";
    boolCell("Floorlock_Render") = true;
    const std::size_t first = pluginAllocationsOfADraw();
    const std::size_t steady = pluginAllocationsOfADraw();
    EXPECT_GE(first, steady) << "the first readout makes the two kept texts too";
    EXPECT_LE(steady, 5U);
    EXPECT_EQ(pluginAllocationsOfADraw(), steady) << "the same at every readout";
    world().game().car()->location.Z = 500.0F;
    const std::size_t withWarning = pluginAllocationsOfADraw();
    EXPECT_LE(withWarning, 6U) << "with the warning";
    EXPECT_LE(withWarning, steady + 1U) << "the warning is one text more";
    EXPECT_EQ(pluginAllocationsOfADraw(), withWarning);
#if defined(__GLIBCXX__)
    // libstdc++ keeps 15 characters in the string: every text here allocates, at the floor.
    EXPECT_EQ(steady, 5U);
    EXPECT_EQ(withWarning, 6U);
#if !defined(_WIN32)
    // (A mingw-w64 DLL's runtime also makes the lock of its first thread-safe static then.)
    EXPECT_EQ(first, steady + 2U) << "the two kept texts";
#endif
#endif
}

class NumberFormatTest : public ReadoutTest,
                         public ::testing::WithParamInterface<NumberFormatCase> {};

TEST_P(NumberFormatTest, ValuesAreFixedPointWithTwoDecimals) {
    const NumberFormatCase& c = GetParam();
    set("Floorlock_Enabled", "1");
    world().game().setFreeplay(true);
    floatCell("Floorlock_HeightThreshold") = c.threshold;
    floatCell("Floorlock_DownwardForce") = c.force;
    drawOperations();
    ASSERT_EQ(lastCanvas().drawn.size(), 2U);
    EXPECT_EQ(lastCanvas().drawn[1].text, c.values);
    EXPECT_EQ(canvasOperations(world().calls().operations()).at(2), measure(c.values))
        << "the measured line is the drawn line";
}

INSTANTIATE_TEST_SUITE_P(Values, NumberFormatTest, ::testing::ValuesIn(numberFormatCases()),
                         caseLabel<NumberFormatCase>);

TEST_F(ReadoutTest, TheHostsGlobalLocalesDoNotReachTheValues) {
    set("Floorlock_Enabled", "1");
    world().game().setFreeplay(true);
    floatCell("Floorlock_HeightThreshold") = 1234.5678F;
    std::string cLocale;
    {
        const CommaLocales locales;
        FLOORLOCK_REQUIRE_CAPABILITY(!locales.cLocale().empty(),
                                     "this machine has no C locale with a decimal comma",
                                     "Debian: apt-get install locales-all");
        cLocale = locales.cLocale();
        drawOperations();
    }
    ASSERT_EQ(lastCanvas().drawn.size(), 2U);
    EXPECT_EQ(lastCanvas().drawn[1].text, "Height Threshold: 1234.57, Downward Force: 3500.00")
        << "C locale: " << (cLocale.empty() ? "none with a decimal comma here" : cLocale);
}

struct LayoutCase {
    const char* label;
    std::int32_t canvasWidth;
    // Measured sizes of the banner, the values line and the warning.
    Vector2F banner;
    Vector2F values;
    Vector2F warning;
    Vector2 line1;
    Vector2 line2;
    Vector2 line3;
};

class LayoutTest : public ReadoutTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(LayoutTest, LinesAreCentredAndStackedFromTheMeasuredSizes) {
    const LayoutCase& c = GetParam();
    world().drawing().setTextMeasure([&c](const std::string& text, float, float) {
        return text == kBanner ? c.banner : text == kWarning ? c.warning : c.values;
    });
    enforcingWithCarAt(500.0F);
    drawOperations(Vector2{c.canvasWidth, 1080});
    const auto& drawn = lastCanvas().drawn;
    ASSERT_EQ(drawn.size(), 3U);
    const auto expectAt = [](const standin::DrawnText& line, Vector2 position) {
        EXPECT_EQ(line.position.X, position.X) << line.text;
        EXPECT_EQ(line.position.Y, position.Y) << line.text;
    };
    expectAt(drawn[0], c.line1);
    expectAt(drawn[1], c.line2);
    expectAt(drawn[2], c.line3);
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();

INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutTest,
    ::testing::Values(
        // 960 - 301 / 2 = 810, where (1920 - 301) / 2 would give 809.
        LayoutCase{"HalvesEachTerm",
                   1920,
                   {301.9F, 16.0F},
                   {301.9F, 16.0F},
                   {301.9F, 16.0F},
                   {810, 42},
                   {810, 68},
                   {810, 94}},
        LayoutCase{"OddCanvasWidth",
                   1921,
                   {301.9F, 16.0F},
                   {301.9F, 16.0F},
                   {301.9F, 16.0F},
                   {810, 42},
                   {810, 68},
                   {810, 94}},
        // -1921 / 2 is -960: halving truncates toward zero, which a shift would not.
        LayoutCase{"NegativeOddCanvasWidth",
                   -1921,
                   {301.9F, 16.0F},
                   {301.9F, 16.0F},
                   {301.9F, 16.0F},
                   {-1110, 42},
                   {-1110, 68},
                   {-1110, 94}},
        LayoutCase{"WiderThanTheCanvas",
                   200,
                   {500.0F, 16.0F},
                   {500.0F, 16.0F},
                   {500.0F, 16.0F},
                   {-150, 42},
                   {-150, 68},
                   {-150, 94}},
        // y1 = 50 - 16/2, y2 = 16 - 20/2 + 60, y3 = 16 + 20 - 30/2 + 70, each height truncated.
        LayoutCase{"HeightsStackTheLines",
                   1920,
                   {100.0F, 16.7F},
                   {100.0F, 20.9F},
                   {100.0F, 30.99F},
                   {910, 42},
                   {910, 66},
                   {910, 91}},
        LayoutCase{"NegativeSizesTruncateTowardZero",
                   1920,
                   {-3.9F, -1.5F},
                   {-3.9F, -1.5F},
                   {-3.9F, -1.5F},
                   {961, 50},
                   {961, 59},
                   {961, 68}},
        // The saturating cases: no conversion or sum may leave the 32-bit range.
        LayoutCase{"NaNSizes",
                   1920,
                   {kNaN, kNaN},
                   {kNaN, kNaN},
                   {kNaN, kNaN},
                   {960, 50},
                   {960, 60},
                   {960, 70}},
        LayoutCase{"InfiniteSizes",
                   1920,
                   {kInf, kInf},
                   {kInf, kInf},
                   {kInf, kInf},
                   {960 - kIntMax / 2, 50 - kIntMax / 2},
                   {960 - kIntMax / 2, kIntMax - kIntMax / 2 + 60},
                   {960 - kIntMax / 2, kIntMax}},
        LayoutCase{"NegativeInfiniteSizes",
                   1920,
                   {-kInf, -kInf},
                   {-kInf, -kInf},
                   {-kInf, -kInf},
                   {960 - kIntMin / 2, 50 - kIntMin / 2},
                   {960 - kIntMin / 2, kIntMin - kIntMin / 2 + 60},
                   {960 - kIntMin / 2, kIntMin}},
        LayoutCase{"BeyondTheRange",
                   kIntMax,
                   {3e9F, 3e9F},
                   {-3e9F, -3e9F},
                   {2147483648.0F, 1.0F},
                   {0, 50 - kIntMax / 2},
                   {kIntMax, kIntMax},
                   {0, 69}},
        LayoutCase{"LargestInRangeFloat",
                   1920,
                   {2147483520.0F, 0.0F},
                   {-2147483648.0F, 0.0F},
                   {0.0F, 2147483520.0F},
                   {960 - 1073741760, 50},
                   {960 + 1073741824, 60},
                   {960, 70 - 1073741760}}),
    caseLabel<LayoutCase>);

}  // namespace
}  // namespace floorlock::test
