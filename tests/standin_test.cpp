// The stand-in host itself: its console, its faults and its bookkeeping, which every other
// test relies on.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CaseLabel.h"
#include "PluginSession.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

using standin::HandleKind;

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override { standin::world().reset(); }
    standin::World& world() { return standin::world(); }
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
        // Beyond even the widest type: the exponent's sign says which end, the number's which
        // side.
        NumberCase{"LargeBeyondEveryType", "1e99999", std::numeric_limits<float>::infinity()},
        NumberCase{"NegativeLargeBeyondEveryType", "-1e99999",
                   -std::numeric_limits<float>::infinity()},
        NumberCase{"NegativeSmallBeyondEveryType", "-1e-99999", -0.0F},
        NumberCase{"OutOfRangeWithTrailingText", "1e999x", std::nullopt},
        NumberCase{"BeyondEveryTypeWithTrailingText", "1e99999x", std::nullopt},
        NumberCase{"LongFraction", "0.00000000000000000000000000000000000000000000000000001", 0.0F},
        NumberCase{"SmallestDenormal", "1.4e-45", 1.4e-45F}, NumberCase{"Empty", "", std::nullopt},
        NumberCase{"Word", "abc", std::nullopt}, NumberCase{"TrailingText", "12abc", std::nullopt},
        NumberCase{"LeadingBlank", " 1", std::nullopt},
        NumberCase{"DecimalComma", "1,5", std::nullopt},
        NumberCase{"PlusSign", "+1", std::nullopt}),
    caseLabel<NumberCase>);

// The stand-in's own model, where a test of the plug-in relies on it.
TEST_F(StandinTest, ADrawableRegisteredDuringAFrameIsFirstCalledInTheNext) {
    int first = 0;
    int second = 0;
    world().drawing().add([&](CanvasWrapper) {
        if (first++ == 0) {
            world().drawing().add([&](CanvasWrapper) { ++second; });
        }
    });
    world().drawing().drawFrame(Vector2{100, 100});
    EXPECT_EQ(second, 0) << "not in the frame that registered it";
    world().drawing().drawFrame(Vector2{100, 100});
    EXPECT_EQ(first, 2);
    EXPECT_EQ(second, 1);
}

TEST_F(StandinTest, ResetForgetsSettingsFreePlayAndTheCar) {
    auto settings = world().makeSettingsService();
    settings->registerCvar("Test_Kept", "1", "", false, false, 0.0F, false, 0.0F, true);
    settings.reset();
    world().game().setFreeplay(true);
    world().game().spawnCar(Vector{0.0F, 0.0F, 17.0F});
    world().reset();
    EXPECT_EQ(world().variables().find("Test_Kept"), nullptr);
    EXPECT_FALSE(world().game().inFreeplay());
    EXPECT_EQ(world().game().car(), nullptr);
}

TEST_F(StandinTest, ASpawnedCarIsNewWhateverTheOldOneHad) {
    world().game().spawnCar(Vector{0.0F, 0.0F, 500.0F});
    standin::Car& old = *world().game().car();
    world().game().setStickyForce(old, StickyForceData{0.5F, -2.0F});
    world().game().applyForce(old, Vector{0.0F, 0.0F, -3500.0F}, 1);
    world().game().spawnCar(Vector{0.0F, 0.0F, 17.0F});
    const standin::Car& car = *world().game().car();
    EXPECT_EQ(car.location.Z, 17.0F);
    EXPECT_EQ(car.stickyForce.Ground, 0.5F) << "a new car's is the game's normal sticky force";
    EXPECT_EQ(car.stickyForce.Wall, 1.5F);
    EXPECT_TRUE(car.forces.empty()) << "no push of the old car's";
}

TEST_F(StandinTest, LogKeepsTheSignOfZeroAndEveryFloatExactly) {
    EXPECT_EQ(standin::formatFloat(-0.0F), "-0");
    EXPECT_EQ(standin::formatFloat(0.0F), "0");
    EXPECT_EQ(standin::formatFloat(0.1F), "0.1");
    EXPECT_EQ(standin::formatFloat(350.00003F), "350.00003");
    EXPECT_EQ(standin::formatFloat(-std::numeric_limits<float>::quiet_NaN()), "-nan");
}

TEST_F(StandinTest, BoundCellsFollowTheSettingAndCallbacksComeAfter) {
    auto settings = world().makeSettingsService();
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
    EXPECT_TRUE(world().variables().set("Test_Value", "9.5").ok);
    EXPECT_TRUE(world().variables().set("Test_Value", "-3").ok);  // held to its minimum
    EXPECT_EQ(seen, (std::vector<std::string>{"7 -> 9.500000", "9.5 -> 0.000000"}));
    EXPECT_EQ(world().variables().find("Test_Value")->text, "0");
    EXPECT_TRUE(world().variables().boundValuesMatch());
    world().forgetPlugin();
    EXPECT_EQ(cell.use_count(), 1);
}

// The console as a player types at it: values held to the bounds, and bad input refused with
// nothing changed: no bound value written, no callback run, nothing logged.
class StandinConsoleTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        settings_ = world().makeSettingsService();
        {
            CVarWrapper bounded = settings_->registerCvar("Test_Threshold", "350", "", true, true,
                                                          0.0F, true, 2500.0F, true);
            bounded.bindTo(threshold_);
            bounded.addOnValueChanged([this](std::string, CVarWrapper) { ++changes_; });
            settings_->registerCvar("Test_Free", "1", "", true, false, 0.0F, false, 0.0F, true)
                .bindTo(free_);
        }
        world().calls().clear();
    }
    void TearDown() override {
        world().forgetPlugin();
        settings_.reset();
    }
    std::shared_ptr<CVarManagerWrapper> settings_;
    std::shared_ptr<float> threshold_ = std::make_shared<float>(0.0F);
    std::shared_ptr<float> free_ = std::make_shared<float>(0.0F);
    int changes_ = 0;
};

// A console short of memory changes a setting whole or not at all: an allocation failing before
// the change leaves the setting's text, value and bound value as they were and runs no
// callback; one failing as the callbacks are called leaves the change made whole.
TEST_F(StandinConsoleTest, AChangeShortOfMemoryIsMadeWholeOrNotAtAll) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    bool failedOnce = false;
    for (std::size_t nth = 1;; ++nth) {
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " failing");
        bool threw = false;
        bool failed = false;
        {
            instrumentation::AllocationCounter counter;
            counter.failAllocation(nth);
            try {
                world().variables().set("Test_Threshold", "3000");  // held to 2500
            } catch (const std::bad_alloc&) {
                threw = true;
            }
            failed = counter.failed();
        }
        if (!failed) {
            // The change needed fewer allocations than nth, and was made.
            EXPECT_FALSE(threw);
            EXPECT_EQ(*threshold_, 2500.0F);
            EXPECT_EQ(changes_, 1);
            break;
        }
        EXPECT_TRUE(world().variables().boundValuesMatch());
        const std::string text = world().variables().find("Test_Threshold")->text;
        if (text == "350") {
            failedOnce = true;
            EXPECT_TRUE(threw);
            EXPECT_EQ(*threshold_, 350.0F);
            EXPECT_EQ(changes_, 0);
        } else {
            EXPECT_EQ(text, "2500");
            EXPECT_EQ(*threshold_, 2500.0F);
            ASSERT_TRUE(world().variables().set("Test_Threshold", "350").ok);
            changes_ = 0;
        }
    }
    EXPECT_TRUE(failedOnce);
}

struct HeldCase {
    const char* label;
    const char* typed;
    float held;
    const char* shown;  // the setting's text afterwards
    bool said;          // the console says it was held to its bounds
};

class HeldToBoundsTest : public StandinConsoleTest,
                         public ::testing::WithParamInterface<HeldCase> {};

TEST_P(HeldToBoundsTest, AValueBeyondTheBoundsIsSetToTheNearerBound) {
    const HeldCase& c = GetParam();
    const standin::ConsoleResult result = world().variables().set("Test_Threshold", c.typed);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, std::string("Test_Threshold = \"") + c.shown + "\"" +
                                  (c.said ? " (held to its bounds)" : ""));
    EXPECT_EQ(*threshold_, c.held);
    EXPECT_EQ(world().variables().find("Test_Threshold")->text, c.shown);
    EXPECT_EQ(changes_, 1);
}

// A value exactly at a bound is within them: set as typed, and never said to be held.
INSTANTIATE_TEST_SUITE_P(Values, HeldToBoundsTest,
                         ::testing::Values(HeldCase{"AtTheTop", "2500", 2500.0F, "2500", false},
                                           HeldCase{"AtTheBottom", "0", 0.0F, "0", false},
                                           HeldCase{"JustAbove", "2500.5", 2500.0F, "2500", true},
                                           HeldCase{"Below", "-1", 0.0F, "0", true},
                                           HeldCase{"Huge", "1e30", 2500.0F, "2500", true},
                                           HeldCase{"Infinity", "inf", 2500.0F, "2500", true},
                                           HeldCase{"NegativeInfinity", "-inf", 0.0F, "0", true},
                                           HeldCase{"Within", "0.25", 0.25F, "0.25", false}),
                         caseLabel<HeldCase>);

struct RefusedCase {
    const char* label;
    const char* name;
    const char* typed;
    const char* message;
};

class ConsoleRefusalTest : public StandinConsoleTest,
                           public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ConsoleRefusalTest, BadInputIsRefusedAndChangesNothing) {
    const RefusedCase& c = GetParam();
    const standin::ConsoleResult result = world().variables().set(c.name, c.typed);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(world().calls().entries().empty()) << "nothing set, nothing logged";
    EXPECT_EQ(*threshold_, 350.0F);
    EXPECT_EQ(world().variables().find("Test_Threshold")->text, "350");
    EXPECT_EQ(changes_, 0) << "no change callback";
}

INSTANTIATE_TEST_SUITE_P(
    Refused, ConsoleRefusalTest,
    ::testing::Values(RefusedCase{"UnknownName", "Test_threshold", "200",
                                  R"(Unknown console variable "Test_threshold")"},
                      RefusedCase{"Word", "Test_Threshold", "high",
                                  R"("high" is not a number; Test_Threshold is still 350)"},
                      RefusedCase{"DecimalComma", "Test_Threshold", "200,5",
                                  R"("200,5" is not a number; Test_Threshold is still 350)"},
                      RefusedCase{"Empty", "Test_Threshold", "",
                                  R"("" is not a number; Test_Threshold is still 350)"},
                      RefusedCase{"TrailingBlank", "Test_Threshold", "1 ",
                                  R"("1 " is not a number; Test_Threshold is still 350)"},
                      // nan lies within no bounds and has no nearer bound.
                      RefusedCase{"NaN", "Test_Threshold", "nan",
                                  R"("nan" lies within no bounds; Test_Threshold is still 350)"},
                      RefusedCase{"NegativeNaN", "Test_Threshold", "-nan",
                                  R"("-nan" lies within no bounds; Test_Threshold is still 350)"}),
    caseLabel<RefusedCase>);

TEST_F(StandinConsoleTest, ACallbackSubscribedDuringAChangeIsFirstCalledOnTheNext) {
    int later = 0;
    CVarWrapper subscribing =
        settings_->registerCvar("Test_Subscribing", "1", "", true, false, 0.0F, false, 0.0F, true);
    subscribing.addOnValueChanged([&](std::string, CVarWrapper var) {
        if (later == 0) {
            var.addOnValueChanged([&](std::string, CVarWrapper) { ++later; });
            later = -1;
        }
    });
    ASSERT_TRUE(world().variables().set("Test_Subscribing", "2").ok);
    EXPECT_EQ(later, -1) << "not in the change that subscribed it";
    ASSERT_TRUE(world().variables().set("Test_Subscribing", "3").ok);
    EXPECT_EQ(later, 0) << "called once, on the next change";
}

// A setting bounded on one side is bounded: nan lies beyond it as it lies beyond two.
TEST_F(StandinConsoleTest, NaNIsRefusedBySettingsBoundedOnOneSide) {
    settings_->registerCvar("Test_AtLeastZero", "1", "", true, true, 0.0F, false, 0.0F, true);
    settings_->registerCvar("Test_AtMostTen", "1", "", true, false, 0.0F, true, 10.0F, true);
    for (const char* name : {"Test_AtLeastZero", "Test_AtMostTen"}) {
        const standin::ConsoleResult result = world().variables().set(name, "nan");
        EXPECT_FALSE(result.ok) << name;
        EXPECT_EQ(result.message,
                  std::string(R"("nan" lies within no bounds; )") + name + " is still 1");
        EXPECT_EQ(world().variables().find(name)->text, "1");
    }
}

TEST_F(StandinConsoleTest, AVariableWithoutBoundsTakesNaNAsItStands) {
    EXPECT_TRUE(world().variables().set("Test_Free", "nan").ok);
    EXPECT_TRUE(std::isnan(*free_));
    EXPECT_EQ(world().variables().find("Test_Free")->text, "nan");
    EXPECT_TRUE(world().variables().boundValuesMatch());
}

// A number beyond a bound is set to the bound, and the setting's text is the bound's; nan, which
// lies within no bounds, and an unknown name change nothing.
TEST_F(StandinConsoleTest, ATextIsHeldToTheBoundsOrRefused) {
    EXPECT_TRUE(world().variables().set("Test_Threshold", "1e4").ok);
    EXPECT_EQ(*threshold_, 2500.0F);
    EXPECT_EQ(world().variables().find("Test_Threshold")->text, "2500");
    const standin::ConsoleResult nan = world().variables().set("Test_Threshold", "nan");
    EXPECT_FALSE(nan.ok);
    EXPECT_EQ(nan.message, R"("nan" lies within no bounds; Test_Threshold is still 2500)");
    EXPECT_EQ(world().variables().set("Test_None", "1").message,
              R"(Unknown console variable "Test_None")");
}

TEST_F(StandinTest, BoolCellsReadTheValueTruncatedToAnInteger) {
    auto settings = world().makeSettingsService();
    auto cell = std::make_shared<bool>(true);
    CVarWrapper flag =
        settings->registerCvar("Test_Flag", "0", "", false, false, 0.0F, false, 0.0F, false);
    flag.bindTo(cell);
    EXPECT_FALSE(*cell);
    for (const auto& [text, expected] : std::vector<std::pair<const char*, bool>>{
             {"1", true}, {"0.5", false}, {"-1", true}, {"nan", false}, {"2", true}}) {
        ASSERT_TRUE(world().variables().set("Test_Flag", text).ok);
        EXPECT_EQ(*cell, expected) << text;
    }
    // A bool bound once the setting holds its value reads it as one bound before does.
    ASSERT_TRUE(world().variables().set("Test_Flag", "0.5").ok);
    auto late = std::make_shared<bool>(true);
    flag.bindTo(late);
    EXPECT_FALSE(*late) << "0.5 truncates to 0";
    world().forgetPlugin();
}

// Once the host forgets a plug-in, until it makes the next one's services, it takes no bound
// value of either kind and no change callback: each is refused, counted, and never written or
// called.
TEST_F(StandinTest, WhatIsBoundWhileAPlugInIsForgottenIsRefused) {
    auto settings = world().makeSettingsService();
    CVarWrapper setting =
        settings->registerCvar("Test_Value", "1", "", false, false, 0.0F, false, 0.0F, false);
    world().forgetPlugin();
    auto flag = std::make_shared<bool>(false);
    auto number = std::make_shared<float>(0.0F);
    int called = 0;
    setting.bindTo(flag);
    setting.bindTo(number);
    setting.addOnValueChanged([&called](std::string, CVarWrapper) { ++called; });
    ASSERT_TRUE(world().variables().set("Test_Value", "7").ok);
    EXPECT_FALSE(*flag);
    EXPECT_EQ(*number, 0.0F);
    EXPECT_EQ(called, 0);
    EXPECT_EQ(world().takeRefusedRegistrations().size(), 3U);
}

TEST_F(StandinTest, HandlesAreCountedWhileAliveAndFaultsFireOnTheirCall) {
    auto game = world().makeGameService();
    EXPECT_EQ(world().calls().liveHandles(HandleKind::GameService), 1);
    {
        CarWrapper none = game->GetLocalCar();
        EXPECT_TRUE(none.IsNull());
        const CarWrapper copy = none;
        EXPECT_EQ(world().calls().liveHandles(HandleKind::Car), 2);
    }
    EXPECT_EQ(world().calls().liveHandles(HandleKind::Car), 0);

    world().calls().failNext(standin::op::kIsInFreeplay, 2);
    EXPECT_NO_THROW(game->IsInFreeplay());
    try {
        game->IsInFreeplay();
        ADD_FAILURE() << "no fault";
    } catch (const standin::HostFault& fault) {
        EXPECT_NE(std::string(fault.what()).find(standin::op::kIsInFreeplay), std::string::npos)
            << "the fault names its operation: " << fault.what();
    }
    EXPECT_NO_THROW(game->IsInFreeplay()) << "a fault fires once";

    world().game().spawnCar(Vector{});
    world().calls().failNext(standin::op::kCarCopy);
    {
        const CarWrapper car = game->GetLocalCar();
        EXPECT_THROW(CarWrapper{car}, standin::HostFault);
        EXPECT_EQ(world().calls().liveHandles(HandleKind::Car), 1)
            << "a failed copy counts for nothing";
    }
    game.reset();
    EXPECT_EQ(world().calls().liveHandles(), 0);
    EXPECT_EQ(world().calls().entries().back(), "GameWrapper::~GameWrapper()");
}

// A fault and an action armed on one operation: the call the fault cuts short never reaches the
// action, which waits for the next call that does its work.
TEST_F(StandinTest, AnActionWaitsOutAFaultArmedOnTheSameOperation) {
    auto game = world().makeGameService();
    int ran = 0;
    world().calls().whenCalled(standin::op::kIsInFreeplay, [&ran] { ++ran; });
    EXPECT_FALSE(world().calls().faultArmed()) << "an action is no fault";
    world().calls().failNext(standin::op::kIsInFreeplay);
    EXPECT_TRUE(world().calls().faultArmed());
    EXPECT_THROW(game->IsInFreeplay(), standin::HostFault);
    EXPECT_EQ(ran, 0);
    EXPECT_NO_THROW(game->IsInFreeplay());
    EXPECT_EQ(ran, 1);
    EXPECT_NO_THROW(game->IsInFreeplay());
    EXPECT_EQ(ran, 1) << "an action runs once";
}

TEST_F(StandinTest, TheDefaultTextMeasureDependsOnTheTextAndBothScales) {
    const Vector2F size = standin::Drawing::defaultTextMeasure("abcd", 2.0F, 1.0F);
    EXPECT_EQ(size.X, 72.0F);
    EXPECT_EQ(size.Y, 16.0F);
    const Vector2F drawn = standin::Drawing::defaultTextMeasure("abcd", 1.0F, 3.0F);
    EXPECT_EQ(drawn.X, 36.0F);
    EXPECT_EQ(drawn.Y, 48.0F);
}

}  // namespace

namespace {

// A misspelt operation would arm a fault that never fires, and the test that armed it would
// test nothing: the stand-in refuses the name.
TEST(StandinOperationsTest, AnUnknownOperationNameIsRefused) {
    standin::World& world = standin::world();
    world.reset();
    EXPECT_THROW(world.calls().failNext("ActorWrapper::GetLocaton"), std::invalid_argument);
    EXPECT_THROW(world.calls().whenCalled("GetLocation", [] {}), std::invalid_argument);
    EXPECT_THROW(world.calls().failNext(standin::op::kGetLocation, 0), std::invalid_argument);
    EXPECT_FALSE(world.calls().faultArmed());
    world.calls().failNext(standin::op::kGetLocation);
    EXPECT_TRUE(world.calls().faultArmed());
    world.calls().clearFaults();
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
        instrumentation::AllocationCounter counter;
        {
            const CanvasWrapper copy(canvas);  // logged, then released while memory runs out
            counter.failAllocation(1);
        }
        EXPECT_TRUE(counter.failed());
    }
    EXPECT_FALSE(host.calls().complete());
    host.calls().clear();
    EXPECT_TRUE(host.calls().complete());
    EXPECT_EQ(host.calls().liveHandles(standin::HandleKind::Canvas), 0);
}

// The stand-in's own checks, which every other test relies on, each shown failing.
TEST_F(StandinTest, BoundValuesThatDifferFromTheirSettingAreSeen) {
    CVarWrapper var = world().makeSettingsService()->registerCvar("Test_Value", "0", "", true,
                                                                  false, 0.0F, false, 0.0F, true);
    auto number = std::make_shared<float>(0.0F);
    auto flag = std::make_shared<bool>(false);
    var.bindTo(number);
    var.bindTo(flag);
    EXPECT_TRUE(world().variables().boundValuesMatch());
    *number = -0.0F;
    EXPECT_FALSE(world().variables().boundValuesMatch()) << "-0 is not the setting's 0";
    *number = 0.0F;
    *flag = true;
    EXPECT_FALSE(world().variables().boundValuesMatch()) << "a bool that reads true for 0";
    *flag = false;
    ASSERT_TRUE(world().variables().set("Test_Value", "nan").ok);
    *number = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(world().variables().boundValuesMatch()) << "any NaN matches a NaN";
    *number = std::bit_cast<float>(0xFFC00001U);
    EXPECT_TRUE(world().variables().boundValuesMatch()) << "whatever its sign and payload";
}

// A fresh host forgets what a test armed and the text measure it set, as well as its state:
// nothing of one test reaches the next in the same process.
TEST_F(StandinTest, ResetForgetsArmedFaultsActionsAndTheTextMeasure) {
    auto game = world().makeGameService();
    int ran = 0;
    world().calls().failNext(standin::op::kIsInFreeplay);
    world().calls().whenCalled(standin::op::kGetLocalCar, [&ran] { ++ran; });
    world().drawing().setTextMeasure([](const std::string&, float, float) {
        return Vector2F{1.0F, 1.0F};
    });
    world().calls().setLogging(false);
    world().reset();
    EXPECT_FALSE(world().calls().faultArmed());
    EXPECT_TRUE(world().calls().logging()) << "logging is on again";
    EXPECT_NO_THROW(game->IsInFreeplay()) << "the fault is gone";
    EXPECT_EQ(world().calls().operations().back(), "GameWrapper::IsInFreeplay()") << "logged";
    { const CarWrapper car = game->GetLocalCar(); }
    EXPECT_EQ(ran, 0) << "the action is gone";
    const Vector2F size = world().drawing().textMeasure()("abcd", 1.0F, 1.0F);
    // Copied: a DLL's constant is read, never referred to, by the program that imports it.
    const float glyphWidth = standin::Drawing::kGlyphWidth;
    const float glyphHeight = standin::Drawing::kGlyphHeight;
    EXPECT_EQ(size.X, 4 * glyphWidth) << "the default measure is back";
    EXPECT_EQ(size.Y, glyphHeight);
}

// A handle's release is logged before the action waiting for it runs: the action sees it.
TEST_F(StandinTest, AReleaseIsLoggedBeforeItsActionRuns) {
    auto game = world().makeGameService();
    std::vector<std::string> seen;
    world().calls().whenCalled(standin::op::kCarRelease, [&] { seen = world().calls().entries(); });
    { const CarWrapper car = game->GetLocalCar(); }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "CarWrapper::~CarWrapper()");
}

// The total of live handles counts every kind of handle, one of each alive here.
TEST_F(StandinTest, TheTotalOfLiveHandlesCountsEveryKind) {
    auto settings = world().makeSettingsService();
    auto game = world().makeGameService();
    const CVarWrapper setting =
        settings->registerCvar("Test_Kinds", "0", "", true, false, 0.0F, false, 0.0F, true);
    const CarWrapper car = game->GetLocalCar();
    standin::Canvas frame;
    const CanvasWrapper canvas(reinterpret_cast<std::uintptr_t>(&frame));
    for (std::size_t kind = 0; kind < standin::kHandleKindCount; ++kind) {
        EXPECT_EQ(world().calls().liveHandles(static_cast<HandleKind>(kind)), 1) << kind;
    }
    EXPECT_EQ(world().calls().liveHandles(), static_cast<long>(standin::kHandleKindCount));
}

// A copied CVarWrapper is a handle like any other: its copy is logged, counted, and may fail,
// leaving nothing behind.
TEST_F(StandinTest, ACopiedSettingHandleIsLoggedCountedAndMayFail) {
    auto settings = world().makeSettingsService();
    const CVarWrapper setting =
        settings->registerCvar("Test_Copied", "0", "", true, false, 0.0F, false, 0.0F, true);
    world().calls().clear();
    {
        const CVarWrapper copy = setting;
        EXPECT_EQ(world().calls().liveHandles(HandleKind::CVar), 2);
    }
    EXPECT_EQ(world().calls().entries(),
              (std::vector<std::string>{"CVarWrapper::CVarWrapper(copy Test_Copied)",
                                        "CVarWrapper::~CVarWrapper(Test_Copied)"}));
    world().calls().failNext(standin::op::kCVarCopy);
    EXPECT_THROW(CVarWrapper{setting}, standin::HostFault);
    EXPECT_EQ(world().calls().liveHandles(HandleKind::CVar), 1) << "a failed copy is no handle";
}

class FixtureChecksTest : public PluginSession {
public:
    // EXPECT_FATAL_FAILURE's statement may reach no member of the test: it reaches this.
    static void setThroughTheFixture(const std::string& name, const std::string& text) {
        current->set(name, text);
    }

protected:
    static FixtureChecksTest* current;
};
FixtureChecksTest* FixtureChecksTest::current = nullptr;

// Every test of the fixture relies on its tear-down to find a handle left alive, of any kind:
// shown here failing on one of each, what it reports caught rather than failing this test.
struct LeftAlive {
    const char* label;
    std::function<std::function<void()>(standin::World&)> keep;  // gives what lets it go
    const char* reported;
};

class TearDownTest : public FixtureChecksTest, public ::testing::WithParamInterface<LeftAlive> {};

TEST_P(TearDownTest, TheTearDownSeesAHandleLeftAlive) {
    const std::function<void()> release = GetParam().keep(world());
    ::testing::TestPartResultArray reported;
    {
        const ::testing::ScopedFakeTestPartResultReporter intercept(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &reported);
        TearDown();
    }
    release();
    ASSERT_EQ(reported.size(), 1);
    EXPECT_TRUE(reported.GetTestPartResult(0).nonfatally_failed());
    const std::string message = reported.GetTestPartResult(0).message();
    EXPECT_NE(message.find(GetParam().reported), std::string::npos) << message;
}

// Each keeps one handle of its kind in a shared pointer, which the release lets go.
template <class Handle>
std::function<void()> kept(std::shared_ptr<Handle> handle) {
    return [handle = std::move(handle)]() mutable { handle.reset(); };
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TearDownTest,
    ::testing::Values(
        LeftAlive{"Car",
                  [](standin::World& world) {
                      return kept(
                          std::make_shared<CarWrapper>(world.makeGameService()->GetLocalCar()));
                  },
                  "a CarWrapper is alive"},
        LeftAlive{"GameService",
                  [](standin::World& world) { return kept(world.makeGameService()); },
                  "a game service is alive"},
        LeftAlive{"SettingsService",
                  [](standin::World& world) { return kept(world.makeSettingsService()); },
                  "a settings service is alive"},
        LeftAlive{"Setting",
                  [](standin::World& world) {
                      return kept(
                          std::make_shared<CVarWrapper>(world.makeSettingsService()->registerCvar(
                              "Test_Kept", "0", "", true, false, 0.0F, false, 0.0F, true)));
                  },
                  "a CVarWrapper is alive"},
        LeftAlive{"Canvas",
                  [](standin::World&) {
                      static standin::Canvas frame;
                      return kept(std::make_shared<CanvasWrapper>(
                          reinterpret_cast<std::uintptr_t>(&frame)));
                  },
                  "a CanvasWrapper is alive"}),
    caseLabel<LeftAlive>);

// A restart is a fresh host: what the test changed of the world before it is gone.
TEST_F(FixtureChecksTest, ARestartResetsTheWorld) {
    set("Floorlock_HeightThreshold", "200");
    world().game().setFreeplay(true);
    world().game().spawnCar(Vector{0.0F, 0.0F, 500.0F});
    world().calls().failNext(standin::op::kIsInFreeplay, 5);
    restart(true);
    EXPECT_FALSE(world().game().inFreeplay());
    EXPECT_EQ(world().game().car(), nullptr);
    EXPECT_FALSE(world().calls().faultArmed());
    EXPECT_EQ(world().variables().find("Floorlock_HeightThreshold")->text, "350");
    EXPECT_EQ(world().drawing().drawableCount(), 1U) << "the new plug-in's, and no other";
}

TEST_F(FixtureChecksTest, SetInsistsThatTheConsoleTookTheValue) {
    current = this;
    EXPECT_FATAL_FAILURE(setThroughTheFixture("Floorlock_HeightThreshold", "high"),
                         "is not a number");
    EXPECT_FATAL_FAILURE(setThroughTheFixture("Floorlock_Missing", "1"),
                         "Unknown console variable");
    current = nullptr;
}

}  // namespace
}  // namespace floorlock::test
