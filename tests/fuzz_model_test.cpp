// The fuzzer's harness and its model of the rules, run by the suite on every toolchain: every
// starting input the fuzzer starts from replays against the built module with nothing broken, and
// the harness is shown to see a module that does not follow the rules.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CaseLabel.h"
#include "Harness.h"
#include "HostEvents.h"
#include "PluginSession.h"
#include "StartingInputs.h"
#include "TestModules.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "standin/Operations.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

// What the harness found broken in the input's run, or nothing. `before` runs once the harness
// has started the host, as something that happens behind the harness's back.
std::string replay(
    const char* modulePath, const std::vector<std::uint8_t>& bytes,
    const std::function<void()>& before = [] {}) {
    fuzz::Reader input(bytes.data(), bytes.size());
    fuzz::Harness harness(modulePath);
    before();
    try {
        harness.run(input);
    } catch (const fuzz::HarnessFailure& failure) {
        return failure.what();
    }
    return "";
}

// Inputs the fuzzer found that broke the harness itself, each replayed for ever after.
TEST(FuzzModelTest, InputsTheFuzzerFoundReplayWithNothingBroken) {
    // A change armed during a console change whose callback then throws: the model does not
    // follow such a change, and that held only while the event ended without a throw.
    const std::vector<std::uint8_t> changeDuringAThrowingCallback = {
        0x02, 0x01, 0x2e, 0x00, 0x00, 0x00, 0x05, 0x0a, 0x00, 0xf5, 0x00, 0x01, 0x2e, 0x00, 0x00};
    EXPECT_EQ(replay(kModulePath, changeDuringAThrowingCallback), "");
    expectNoHandleAlive();
}

TEST(FuzzModelTest, TheOracleSeesEveryWrongResultItIsShown) {
    EXPECT_EQ(fuzz::oracleSelfCheck(), std::vector<std::string>{});
}

// A fault armed on each operation of each path, occurrence by occurrence, a setting changed at
// each step of a draw, each of a draw's first allocations failing, and whole sessions: the
// module and the model agree on every one. Where allocations cannot be failed (ThreadSanitizer
// brings its own allocation functions), the starting inputs that fail one run without the failure.
TEST(FuzzModelTest, EveryStartingInputReplaysWithNothingBroken) {
    // A constant condition: cl.exe's C4127 asks for if constexpr.
    if constexpr (FLOORLOCK_COUNTING_MISSING_BY_DESIGN == 0) {
        FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    }
    const std::vector<fuzz::StartingInput> inputs = fuzz::startingInputs();
    ASSERT_GT(inputs.size(), 100U);
    for (const fuzz::StartingInput& input : inputs) {
        EXPECT_EQ(replay(kModulePath, input.bytes), "") << "starting input " << input.name;
    }
    expectNoHandleAlive();
}

// Another plug-in in Floorlock's place: the harness reports what it registered instead of
// Floorlock's settings, and a draw of its drawable that makes none of the rules' calls.
TEST(FuzzModelTest, TheHarnessSeesAModuleThatBreaksTheRules) {
    const std::string reloaded =
        replay(modules::kThrowsIntInCallback, fuzz::Writer().deleteMe().getPlugin().bytes());
    EXPECT_NE(reloaded.find("the host operations differ from the rules'"), std::string::npos)
        << reloaded;
    EXPECT_NE(reloaded.find("Hostile_Enabled"), std::string::npos) << reloaded;
    expectNoHandleAlive();
}

// A plug-in that catches what a host operation threw hides a fault the host meant it to see.
TEST(FuzzModelTest, TheHarnessSeesAHostFaultSwallowed) {
    const std::string swallowed =
        replay(modules::kSwallowsInDraw,
               fuzz::Writer().armFault(standin::op::kIsInFreeplay, 1).draw().bytes());
    EXPECT_NE(swallowed.find("a host operation threw, and the plug-in swallowed it"),
              std::string::npos)
        << swallowed;
    expectNoHandleAlive();
}

// A share of a setting's value that no longer holds its value: the console change that follows
// touches another setting and matches the rules, and the check after it sees the difference.
TEST(FuzzModelTest, TheHarnessSeesABoundValueThatDiffersFromItsSetting) {
    const std::string differs = replay(
        kModulePath,
        fuzz::Writer().setCvar(fuzz::settingIndex("Floorlock_Render"), std::size_t{0}).bytes(), [] {
            *standin::world().variables().find("Floorlock_HeightThreshold")->floatCells.front() =
                1234.0F;
        });
    EXPECT_NE(differs.find("a bound value differs from its setting"), std::string::npos) << differs;
    expectNoHandleAlive();
}

// A handle kept behind the harness's back outlives the call that made it: the harness's check
// after the next event sees it, of whatever kind.
struct Leak {
    const char* label;
    std::function<std::function<void()>()> leak;  // gives what lets the handle go
    const char* reported;
};

class HarnessLeakTest : public ::testing::TestWithParam<Leak> {};

TEST_P(HarnessLeakTest, TheHarnessSeesAHandleLeft) {
    std::function<void()> release = [] {};
    const std::string found = replay(kModulePath, fuzz::Writer().freeplay(true).bytes(),
                                     [&] { release = GetParam().leak(); });
    release();
    EXPECT_NE(found.find(GetParam().reported), std::string::npos) << found;
    expectNoHandleAlive();
}

template <class Handle>
std::function<void()> letGo(std::shared_ptr<Handle> handle) {
    return [handle = std::move(handle)]() mutable { handle.reset(); };
}

INSTANTIATE_TEST_SUITE_P(
    Handles, HarnessLeakTest,
    ::testing::Values(Leak{"Car",
                           [] {
                               return letGo(std::make_shared<CarWrapper>(
                                   standin::world().makeGameService()->GetLocalCar()));
                           },
                           "a CarWrapper outlived its call"},
                      Leak{"GameService", [] { return letGo(standin::world().makeGameService()); },
                           "service handles held by no plug-in, or dropped by a live one"},
                      Leak{"SettingsService",
                           [] { return letGo(standin::world().makeSettingsService()); },
                           "service handles held by no plug-in, or dropped by a live one"}),
    caseLabel<Leak>);

}  // namespace
}  // namespace floorlock::test
