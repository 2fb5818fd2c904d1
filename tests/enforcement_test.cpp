// The enforcement phase of a draw and the switch-off callback: what the plug-in does to the car.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "CaseLabel.h"
#include "PluginSession.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

const std::string kFrame = "host.drawFrame(1920, 1080)";
const std::string kFreeplay = "GameWrapper::IsInFreeplay()";
const std::string kGetCar = "GameWrapper::GetLocalCar()";
const std::string kIsNull = "ActorWrapper::IsNull()";
const std::string kStickOn = "VehicleWrapper::SetStickyForce(0.5, -2)";
const std::string kStickOff = "VehicleWrapper::SetStickyForce(0.5, 1.5)";
const std::string kLocation = "ActorWrapper::GetLocation()";

class EnforcementTest : public PluginSession {
protected:
    void SetUp() override {
        PluginSession::SetUp();
        set("Floorlock_Render", "0");  // the readout has tests of its own
    }
};

// A draw that stops at one of the gates before the car: off, outside free play, or no car.
// Each asks the host no more than it must and pushes nothing; the first two draw nothing even
// with the readout on (without a car, the readout has its own tests).
struct GateCase {
    const char* label;
    bool render;
    bool enabled;
    bool freeplay;
    bool car;
    std::vector<std::string> operations;  // of the draw, in order
};

class GateTest : public EnforcementTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(GateTest, ADrawStoppedAtAGateAsksNoMoreAndDoesNothing) {
    const GateCase& row = GetParam();
    set("Floorlock_Render", row.render ? "1" : "0");
    set("Floorlock_Enabled", row.enabled ? "1" : "0");
    world().game().setFreeplay(row.freeplay);
    if (row.car) {
        world().game().spawnCar(Vector{0.0F, 0.0F, 900.0F});
    }
    EXPECT_EQ(drawOperations(), row.operations);
    EXPECT_TRUE(lastCanvas().drawn.empty());
    if (row.car) {
        EXPECT_TRUE(world().game().car()->forces.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gates, GateTest,
    ::testing::Values(
        GateCase{"Off", true, false, true, true, {kFrame}},
        GateCase{"OutsideFreePlay", true, true, false, true, {kFrame, kFreeplay}},
        GateCase{"NoCar", false, true, true, false, {kFrame, kFreeplay, kGetCar, kIsNull}}),
    caseLabel<GateCase>);

TEST_F(EnforcementTest, ACarAboveTheThresholdIsHeldAndPushedOnEveryDraw) {
    enforcingWithCarAt(500.0F);
    const std::vector<std::string> expected = {kFrame,
                                               kFreeplay,
                                               kGetCar,
                                               kIsNull,
                                               kStickOn,
                                               kLocation,
                                               "RBActorWrapper::AddForce(0, 0, -3500, 1)"};
    EXPECT_EQ(drawOperations(), expected);
    EXPECT_EQ(drawOperations(), expected);
    const standin::Car& car = *world().game().car();
    EXPECT_EQ(car.stickyForce.Ground, 0.5F);
    EXPECT_EQ(car.stickyForce.Wall, -2.0F);
    ASSERT_EQ(car.forces.size(), 2U);
    EXPECT_EQ(car.forces[0].mode, 1);
    EXPECT_EQ(car.forces[0].force.Z, -3500.0F);
}

TEST_F(EnforcementTest, TheCarHandleIsReleasedBeforeTheDrawEnds) {
    enforcingWithCarAt(500.0F);
    world().calls().clear();
    world().drawing().drawFrame(kFullHd);
    const std::vector<std::string> log = world().calls().entries();
    const auto push = std::find(log.begin(), log.end(), "RBActorWrapper::AddForce(0, 0, -3500, 1)");
    ASSERT_NE(push, log.end());
    ASSERT_NE(push + 1, log.end());
    EXPECT_EQ(*(push + 1), "CarWrapper::~CarWrapper()") << "released right after its last use";
    // What follows is only the canvas copies going, the plug-in's among them.
    EXPECT_TRUE(std::all_of(push + 2, log.end(), [](const std::string& entry) {
        return entry == "CanvasWrapper::~CanvasWrapper()";
    }));
    EXPECT_GE(std::count(push + 2, log.end(), "CanvasWrapper::~CanvasWrapper()"), 2);
}

struct HeightCase {
    const char* label;
    float height;
    float threshold;
    float force;
    const char* push;  // the AddForce call, or empty for none
};

class HeightTest : public EnforcementTest, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(HeightTest, PushesExactlyWhenTheThresholdIsNotAtOrAboveTheHeight) {
    const HeightCase& c = GetParam();
    enforcingWithCarAt(c.height);
    // Written as the host writes a bound value, so that values beyond the bounds reach the plug-in.
    floatCell("Floorlock_HeightThreshold") = c.threshold;
    floatCell("Floorlock_DownwardForce") = c.force;

    std::vector<std::string> expected = {kFrame, kFreeplay, kGetCar, kIsNull, kStickOn, kLocation};
    if (*c.push != '\0') {
        expected.emplace_back(c.push);
    }
    // The log writes each component exactly, the sign of a zero included.
    EXPECT_EQ(drawOperations(), expected);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Heights, HeightTest,
    ::testing::Values(
        HeightCase{"Above", 500.0F, 350.0F, 3500.0F, "RBActorWrapper::AddForce(0, 0, -3500, 1)"},
        HeightCase{"Equal", 350.0F, 350.0F, 3500.0F, ""},
        HeightCase{"JustAbove", 350.00003F, 350.0F, 3500.0F,
                   "RBActorWrapper::AddForce(0, 0, -3500, 1)"},
        // Compared as the floats they are: as whole numbers both would be 350.
        HeightCase{"FractionalThreshold", 350.5F, 350.25F, 3500.0F,
                   "RBActorWrapper::AddForce(0, 0, -3500, 1)"},
        HeightCase{"FractionalHeightBelow", 350.25F, 350.5F, 3500.0F, ""},
        HeightCase{"Below", 17.0F, 350.0F, 3500.0F, ""},
        HeightCase{"NaNHeight", kNaN, 350.0F, 3500.0F, "RBActorWrapper::AddForce(0, 0, -3500, 1)"},
        HeightCase{"NaNThreshold", 0.0F, kNaN, 3500.0F, "RBActorWrapper::AddForce(0, 0, -3500, 1)"},
        HeightCase{"NegativeThresholdGround", 0.0F, -10.0F, 3500.0F,
                   "RBActorWrapper::AddForce(0, 0, -3500, 1)"},
        HeightCase{"NegativeThresholdBelowIt", -20.0F, -10.0F, 3500.0F, ""},
        HeightCase{"ZeroForce", 500.0F, 350.0F, 0.0F, "RBActorWrapper::AddForce(0, 0, -0, 1)"},
        HeightCase{"NegativeForce", 500.0F, 350.0F, -100.0F,
                   "RBActorWrapper::AddForce(-0, -0, 100, 1)"},
        HeightCase{"InfiniteHeight", kInf, 2500.0F, 5000.0F,
                   "RBActorWrapper::AddForce(0, 0, -5000, 1)"}),
    caseLabel<HeightCase>);

TEST_F(EnforcementTest, TheSecondReadOfEnabledAloneDecidesTheStickyForce) {
    enforcingWithCarAt(500.0F);
    // The host clears the bound value between the free-play question and the sticky-force step.
    world().calls().whenCalled(standin::op::kGetLocalCar,
                               [this] { boolCell("Floorlock_Enabled") = false; });
    EXPECT_EQ(drawOperations(),
              (std::vector<std::string>{kFrame, kFreeplay, kGetCar, kIsNull, kLocation,
                                        "RBActorWrapper::AddForce(0, 0, -3500, 1)"}));
    EXPECT_EQ(world().game().car()->stickyForce.Wall, 1.5F) << "never set: the car's own";
}

struct SwitchCase {
    const char* label;
    bool freeplay;
    bool car;
};

class SwitchOffTest : public PluginSession, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchOffTest, SwitchingOffReleasesTheCarOnceInAnyGameState) {
    const SwitchCase& c = GetParam();
    world().game().setFreeplay(c.freeplay);
    if (c.car) {
        world().game().spawnCar(Vector{0.0F, 0.0F, 800.0F});
    }
    world().calls().clear();
    set("Floorlock_Enabled", "1");
    EXPECT_EQ(world().calls().operations(),
              std::vector<std::string>{R"(host.setCvar(Floorlock_Enabled, "1"))"})
        << "switching on does nothing until the next draw";

    world().calls().clear();
    set("Floorlock_Enabled", "0");
    std::vector<std::string> expected = {R"(host.setCvar(Floorlock_Enabled, "0"))", kGetCar,
                                         kIsNull};
    if (c.car) {
        expected.push_back(kStickOff);
    }
    EXPECT_EQ(world().calls().operations(), expected);

    world().calls().clear();
    set("Floorlock_Enabled", "0");  // a change callback again while off: once more
    EXPECT_EQ(world().calls().operations(), expected);
}

INSTANTIATE_TEST_SUITE_P(GameStates, SwitchOffTest,
                         ::testing::Values(SwitchCase{"FreeplayWithCar", true, true},
                                           SwitchCase{"FreeplayWithoutCar", true, false},
                                           SwitchCase{"ElsewhereWithCar", false, true},
                                           SwitchCase{"ElsewhereWithoutCar", false, false}),
                         caseLabel<SwitchCase>);

// Each bound value is read at its own step of a draw, not before: a value the host writes while the
// draw is under way, during an earlier host call of the same draw, is the one that counts.
struct CellAtItsStep {
    const char* label;
    std::string_view during;  // the host operation during which the bound value changes
    const char* setting;
    float value;
    bool renderAtStart;
    const char* push;  // the AddForce call, or empty for none
    std::vector<std::string> texts;
};

class CellAtItsStepTest : public PluginSession,
                          public ::testing::WithParamInterface<CellAtItsStep> {};

const std::string kBanner = "Floorlock is enabled";
const std::string kDefaultValues = "Height Threshold: 350.00, Downward Force: 3500.00";
const std::string kWarning = "Car is above threshold";

TEST_P(CellAtItsStepTest, TheDrawSeesTheValueOfTheMomentItReadsTheCell) {
    const CellAtItsStep& c = GetParam();
    enforcingWithCarAt(500.0F);
    set("Floorlock_Render", c.renderAtStart ? "1" : "0");
    const std::string setting = c.setting;
    const float value = c.value;
    world().calls().whenCalled(c.during, [this, setting, value] {
        if (setting == "Floorlock_Render") {
            boolCell(setting) = value != 0.0F;
        } else {
            floatCell(setting) = value;
        }
    });
    const std::vector<std::string> operations = drawOperations();
    const auto push = std::find_if(operations.begin(), operations.end(), [](const std::string& o) {
        return o.rfind("RBActorWrapper::AddForce", 0) == 0;
    });
    EXPECT_EQ(push == operations.end() ? "" : *push, c.push);
    EXPECT_EQ(drawnTexts(lastCanvas()), c.texts);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellAtItsStepTest,
    ::testing::Values(
        // The threshold at the comparison, after GetLocation: 1000 is above the car.
        CellAtItsStep{"ThresholdAtTheComparison",
                      standin::op::kGetLocation,
                      "Floorlock_HeightThreshold",
                      1000.0F,
                      true,
                      "",
                      {kBanner, "Height Threshold: 1000.00, Downward Force: 3500.00"}},
        // The force at the push, after GetLocation.
        CellAtItsStep{"ForceAtThePush",
                      standin::op::kGetLocation,
                      "Floorlock_DownwardForce",
                      100.0F,
                      true,
                      "RBActorWrapper::AddForce(0, 0, -100, 1)",
                      {kBanner, "Height Threshold: 350.00, Downward Force: 100.00", kWarning}},
        // Render at the end of the enforcement, after the push.
        CellAtItsStep{"RenderSwitchedOffDuringThePush",
                      standin::op::kAddForce,
                      "Floorlock_Render",
                      0.0F,
                      true,
                      "RBActorWrapper::AddForce(0, 0, -3500, 1)",
                      {}},
        CellAtItsStep{"RenderSwitchedOnDuringTheFreePlayQuestion",
                      standin::op::kIsInFreeplay,
                      "Floorlock_Render",
                      1.0F,
                      false,
                      "RBActorWrapper::AddForce(0, 0, -3500, 1)",
                      {kBanner, kDefaultValues, kWarning}},
        // The values line's bound values when the line is made: after the first canvas call...
        CellAtItsStep{"ValuesAfterTheFirstCanvasCall",
                      standin::op::kSetColor,
                      "Floorlock_HeightThreshold",
                      200.0F,
                      true,
                      "RBActorWrapper::AddForce(0, 0, -3500, 1)",
                      {kBanner, "Height Threshold: 200.00, Downward Force: 3500.00", kWarning}},
        // ...and before the texts are measured.
        CellAtItsStep{"ValuesBeforeMeasuring",
                      standin::op::kGetStringSize,
                      "Floorlock_HeightThreshold",
                      200.0F,
                      true,
                      "RBActorWrapper::AddForce(0, 0, -3500, 1)",
                      {kBanner, kDefaultValues, kWarning}}),
    caseLabel<CellAtItsStep>);

TEST_F(EnforcementTest, StickyForceStaysWhenThePluginIsUnloadedWhileOn) {
    enforcingWithCarAt(100.0F);
    drawOperations();
    module().deleteMe();
    module().unload();
    EXPECT_EQ(world().game().car()->stickyForce.Ground, 0.5F);
    EXPECT_EQ(world().game().car()->stickyForce.Wall, -2.0F);
}

}  // namespace
}  // namespace floorlock::test
