// Every handle the plug-in makes or receives is released before the host's call returns: on
// every ordinary path, and when any host operation along the way throws.
#include <gtest/gtest.h>

#include <map>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "AllocationCounter.h"
#include "PluginSession.h"
#include "standin/Operations.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

using standin::HandleKind;

void expectNoHandleLeft(standin::World& world) {
    EXPECT_EQ(world.calls().liveHandles(HandleKind::CVar), 0);
    EXPECT_EQ(world.calls().liveHandles(HandleKind::Car), 0);
    EXPECT_EQ(world.calls().liveHandles(HandleKind::Canvas), 0);
}

const std::vector<std::string> kWholeReadout = {"Floorlock is enabled",
                                                "Height Threshold: 350.00, Downward Force: 3500.00",
                                                "Car is above threshold"};

struct Step {
    std::string operation;
    int occurrence;
};

// The host operations a call made, each with how many times it had been made by then; the
// releases of handles are left out, since they cannot fail.
std::vector<Step> stepsOf(const std::vector<std::string>& log) {
    std::vector<Step> steps;
    std::map<std::string, int> seen;
    for (const std::string& entry : log) {
        const std::string operation = entry.substr(0, entry.find('('));
        if (operation.rfind("host.", 0) == 0 || operation.find("::~") != std::string::npos) {
            continue;
        }
        steps.push_back(Step{operation, ++seen[operation]});
    }
    return steps;
}

class HandleReleaseTest : public PluginSession {};

TEST_F(HandleReleaseTest, OrdinaryPathsLeaveNoHandleBehind) {
    expectNoHandleLeft(world());  // onLoad
    drawOperations();             // off
    expectNoHandleLeft(world());
    set("Floorlock_Enabled", "1");
    drawOperations();  // outside free play
    expectNoHandleLeft(world());
    world().game().setFreeplay(true);
    drawOperations();  // without a car
    expectNoHandleLeft(world());
    world().game().spawnCar(Vector{0.0F, 0.0F, 20.0F});
    drawOperations();  // below the threshold
    expectNoHandleLeft(world());
    world().game().car()->location.Z = 2000.0F;
    drawOperations();  // above
    expectNoHandleLeft(world());
    set("Floorlock_Render", "0");
    drawOperations();
    expectNoHandleLeft(world());
    set("Floorlock_Enabled", "0");  // the change callback
    expectNoHandleLeft(world());
}

TEST_F(HandleReleaseTest, AFailingOperationAnywhereInADrawLeavesNoHandleBehind) {
    enforcingWithCarAt(500.0F);
    world().calls().clear();
    world().drawing().drawFrame(kFullHd);
    const std::vector<Step> steps = stepsOf(world().calls().entries());
    ASSERT_GE(steps.size(), 19U) << "a full draw with the warning line";

    for (const Step& step : steps) {
        SCOPED_TRACE(step.operation + " #" + std::to_string(step.occurrence));
        world().calls().failNext(step.operation, step.occurrence);
        EXPECT_THROW(world().drawing().drawFrame(kFullHd), standin::HostFault);
        expectNoHandleLeft(world());
        world().calls().clearFaults();
        // The plug-in is whole afterwards: the next frame draws all three lines.
        EXPECT_EQ(world().drawing().drawFrame(kFullHd).drawn.size(), 3U);
    }
}

TEST_F(HandleReleaseTest, MemoryExhaustionAnywhereInTheFirstDrawsLeavesNoHandleBehind) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
#if defined(__MINGW32__)
    // The C++ runtime of a mingw-w64 DLL makes the lock of its first thread-safe static on
    // first use (winpthreads' mutex, through malloc); when that fails, the runtime terminates
    // the process (__concurrence_lock_error), whatever the plug-in does. MSVC's runtime needs
    // no allocation there, so the msvc workflow runs this against its DLL.
    GTEST_SKIP() << "mingw-w64's C++ runtime terminates when its own first lock cannot be "
                    "allocated";
#endif
    // Each allocation of a module's first draw in turn, its first-use texts among them: the
    // draw fails, and the next one is whole.
    std::size_t nth = 1;
    for (;; ++nth) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        restart(true);
        enforcingWithCarAt(500.0F);
        world().calls().setLogging(false);
        instrumentation::AllocationCounter counter;
        counter.failAllocation(nth);
        std::optional<standin::Canvas> survived;
        try {
            survived = world().drawing().drawWith(0, kFullHd);
        } catch (const std::bad_alloc&) {
        }
        expectNoHandleLeft(world());
        if (!counter.failed()) {
            break;  // the draw needed fewer allocations than that
        }
        // A failure the draw did not pass on must not have touched it: no part of a line.
        if (survived) {
            EXPECT_EQ(drawnTexts(*survived), kWholeReadout);
        }
        counter.failAllocation(0);
        EXPECT_EQ(drawnTexts(world().drawing().drawWith(0, kFullHd)), kWholeReadout);
    }
    EXPECT_GT(nth, 5U) << "the readout allocates, so several allocations were tried";
    restart(true);
}

TEST_F(HandleReleaseTest, AFailingOperationInTheChangeCallbackLeavesNoHandleBehind) {
    world().game().spawnCar(Vector{});
    set("Floorlock_Enabled", "1");
    for (const std::string_view operation :
         {standin::op::kGetLocalCar, standin::op::kIsNull, standin::op::kSetStickyForce}) {
        SCOPED_TRACE(std::string(operation));
        world().calls().failNext(operation);
        EXPECT_THROW(world().variables().set("Floorlock_Enabled", "0"), standin::HostFault);
        expectNoHandleLeft(world());
        EXPECT_FALSE(boolCell("Floorlock_Enabled"))
            << "the bound value was written before the callback";
        set("Floorlock_Enabled", "1");
    }
}

class OnLoadFaultTest : public PluginSession {
protected:
    bool loadOnSetUp() const override { return false; }
};

TEST_F(OnLoadFaultTest, AFailingOperationInOnLoadLeavesNoHandleBehind) {
    world().calls().clear();
    module().plugin()->onLoad();
    const std::vector<Step> steps = stepsOf(world().calls().entries());
    ASSERT_EQ(steps.size(), 10U);

    for (const Step& step : steps) {
        SCOPED_TRACE(step.operation + " #" + std::to_string(step.occurrence));
        restart(false);
        world().calls().failNext(step.operation, step.occurrence);
        EXPECT_THROW(module().plugin()->onLoad(), standin::HostFault);
        expectNoHandleLeft(world());
    }
}

}  // namespace
}  // namespace floorlock::test
