// The stand-in host itself: its console, its faults and its bookkeeping, which every other
// test relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CaseLabel.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace {

using standin::HandleKind;

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override { standin::world().reset(); }
    standin::World& host() { return standin::world(); }
};

struct NumberCase {
    const char* label;
    const char* text;
    std::optional<float> value;
};

class ConsoleNumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ConsoleNumberTest, ParsesTheWholeTextOrNothing) {
    const NumberCase& c = GetParam();
    const std::optional<float> parsed = standin::parseConsoleNumber(c.text);
    ASSERT_EQ(parsed.has_value(), c.value.has_value()) << c.text;
    if (c.value && std::isnan(*c.value)) {
        EXPECT_TRUE(std::isnan(*parsed));
    } else if (c.value) {
        EXPECT_EQ(*parsed, *c.value);
        EXPECT_EQ(std::signbit(*parsed), std::signbit(*c.value)) << "the sign is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ConsoleNumberTest,
    ::testing::Values(
        NumberCase{"Zero", "0", 0.0F}, NumberCase{"One", "1", 1.0F},
        NumberCase{"Integer", "350", 350.0F}, NumberCase{"Negative", "-2.5", -2.5F},
        NumberCase{"Exponent", "1e3", 1000.0F},
        NumberCase{"Infinity", "inf", std::numeric_limits<float>::infinity()},
        NumberCase{"NaN", "nan", std::numeric_limits<float>::quiet_NaN()},
        NumberCase{"TooLarge", "1e999", std::numeric_limits<float>::infinity()},
        NumberCase{"TooLargeNegative", "-1e50", -std::numeric_limits<float>::infinity()},
        // Too small for a float is zero, not an overflow.
        NumberCase{"TooSmall", "1e-50", 0.0F}, NumberCase{"FarTooSmall", "1e-400", 0.0F},
        NumberCase{"BeyondEveryType", "1e-99999", 0.0F},
        NumberCase{"LongFraction", "0.00000000000000000000000000000000000000000000000000001", 0.0F},
        NumberCase{"SmallestDenormal", "1.4e-45", 1.4e-45F}, NumberCase{"Empty", "", std::nullopt},
        NumberCase{"Word", "abc", std::nullopt}, NumberCase{"TrailingText", "12abc", std::nullopt},
        NumberCase{"LeadingBlank", " 1", std::nullopt},
        NumberCase{"DecimalComma", "1,5", std::nullopt},
        NumberCase{"PlusSign", "+1", std::nullopt}),
    testsupport::caseLabel<NumberCase>);

TEST_F(StandinTest, LogKeepsTheSignOfZeroAndEveryFloatExactly) {
    EXPECT_EQ(standin::formatFloat(-0.0F), "-0");
    EXPECT_EQ(standin::formatFloat(0.0F), "0");
    EXPECT_EQ(standin::formatFloat(0.1F), "0.1");
    EXPECT_EQ(standin::formatFloat(350.00003F), "350.00003");
    EXPECT_EQ(standin::formatFloat(-std::numeric_limits<float>::quiet_NaN()), "-nan");
}

TEST_F(StandinTest, BoundCellsFollowTheSettingAndCallbacksComeAfter) {
    auto settings = host().makeSettingsService();
    auto cell = std::make_shared<float>(-1.0F);
    std::vector<std::string> seen;
    {
        CVarWrapper var =
            settings->registerCvar("Test_Value", "7", "", false, true, 0.0F, false, 0.0F, false);
        var.bindTo(cell);
        EXPECT_EQ(*cell, 7.0F) << "equal from the moment it is bound";
        var.addOnValueChanged([&](std::string previous, CVarWrapper) {
            seen.push_back(previous + " -> " + std::to_string(*cell));
        });
    }
    EXPECT_TRUE(host().setCvar("Test_Value", "9.5").ok);
    EXPECT_TRUE(host().setCvar("Test_Value", "-3").ok);  // held to its minimum
    EXPECT_EQ(seen, (std::vector<std::string>{"7 -> 9.500000", "9.5 -> 0.000000"}));
    EXPECT_EQ(host().findSetting("Test_Value")->text, "0");
    EXPECT_TRUE(host().cellsMatchSettings());
    host().forgetPlugin();
    EXPECT_EQ(cell.use_count(), 1);
}

TEST_F(StandinTest, BoolCellsReadTheValueTruncatedToAnInteger) {
    auto settings = host().makeSettingsService();
    auto cell = std::make_shared<bool>(true);
    settings->registerCvar("Test_Flag", "0", "", false, false, 0.0F, false, 0.0F, false)
        .bindTo(cell);
    EXPECT_FALSE(*cell);
    for (const auto& [text, expected] : std::vector<std::pair<const char*, bool>>{
             {"1", true}, {"0.5", false}, {"-1", true}, {"nan", false}, {"2", true}}) {
        ASSERT_TRUE(host().setCvar("Test_Flag", text).ok);
        EXPECT_EQ(*cell, expected) << text;
    }
    host().forgetPlugin();
}

TEST_F(StandinTest, HandlesAreCountedWhileAliveAndFaultsFireOnTheirCall) {
    auto game = host().makeGameService();
    EXPECT_EQ(host().liveHandles(HandleKind::GameService), 1);
    {
        CarWrapper none = game->GetLocalCar();
        EXPECT_TRUE(none.IsNull());
        const CarWrapper copy = none;
        EXPECT_EQ(host().liveHandles(HandleKind::Car), 2);
    }
    EXPECT_EQ(host().liveHandles(HandleKind::Car), 0);

    host().failNext(standin::op::kIsInFreeplay, 2);
    EXPECT_NO_THROW(game->IsInFreeplay());
    EXPECT_THROW(game->IsInFreeplay(), standin::HostFault);
    EXPECT_NO_THROW(game->IsInFreeplay()) << "a fault fires once";

    host().spawnCar(Vector{});
    host().failNext(standin::op::kCarCopy);
    {
        const CarWrapper car = game->GetLocalCar();
        EXPECT_THROW(CarWrapper{car}, standin::HostFault);
        EXPECT_EQ(host().liveHandles(HandleKind::Car), 1) << "a failed copy counts for nothing";
    }
    game.reset();
    EXPECT_EQ(host().liveHandles(), 0);
    EXPECT_EQ(host().log().back(), "GameWrapper::~GameWrapper()");
}

TEST_F(StandinTest, TheDefaultTextMeasureDependsOnTheTextAndBothScales) {
    const Vector2F size = standin::World::defaultTextMeasure("abcd", 2.0F, 1.0F);
    EXPECT_EQ(size.X, 72.0F);
    EXPECT_EQ(size.Y, 16.0F);
    const Vector2F drawn = standin::World::defaultTextMeasure("abcd", 1.0F, 3.0F);
    EXPECT_EQ(drawn.X, 36.0F);
    EXPECT_EQ(drawn.Y, 48.0F);
}

}  // namespace

namespace {

// A misspelt operation would arm a fault that never fires, and the test that armed it would
// test nothing: the stand-in refuses the name.
TEST(StandinOperationsTest, AnUnknownOperationNameIsRefused) {
    standin::World& host = standin::world();
    host.reset();
    EXPECT_THROW(host.failNext("ActorWrapper::GetLocaton"), std::invalid_argument);
    EXPECT_THROW(host.whenCalled("GetLocation", [] {}), std::invalid_argument);
    EXPECT_THROW(host.failNext(standin::op::kGetLocation, 0), std::invalid_argument);
    EXPECT_FALSE(host.faultArmed());
    host.failNext(standin::op::kGetLocation);
    EXPECT_TRUE(host.faultArmed());
    host.clearFaults();
}

}  // namespace

namespace {

// A handle's release is logged from its destructor, which must not throw: when memory runs out
// there, the release goes unlogged and the log says it is incomplete.
TEST(StandinMemoryTest, ALogThatCannotGrowNeverThrowsFromARelease) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    standin::World& host = standin::world();
    host.reset();
    {
        const CanvasWrapper canvas(0);
        testsupport::AllocationCounter counter;
        {
            const CanvasWrapper copy(canvas);  // logged, then released while memory runs out
            counter.failAllocation(1);
        }
        EXPECT_TRUE(counter.failed());
    }
    EXPECT_FALSE(host.logComplete());
    host.clearLog();
    EXPECT_TRUE(host.logComplete());
    EXPECT_EQ(host.liveHandles(standin::HandleKind::Canvas), 0);
}

}  // namespace
