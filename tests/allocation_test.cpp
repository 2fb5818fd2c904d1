// The enforcement phase runs on every drawn frame and allocates nothing, on every path.
#include <gtest/gtest.h>

#include <string>

#include "AllocationCounter.h"
#include "CaseLabel.h"
#include "PluginSession.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

// One route through the enforcement phase; height is used only when car is true.
struct DrawPath {
    const char* label;
    bool enabled;
    bool freeplay;
    bool car;
    float height;
};

class EnforcementAllocationTest : public PluginSession,
                                  public ::testing::WithParamInterface<DrawPath> {};

// The readout is switched off because it builds a new string of values on each draw, which would
// hide what the enforcement phase does.
TEST_P(EnforcementAllocationTest, AllocatesNothing) {
    const DrawPath& path = GetParam();
    set("Floorlock_Render", "0");
    set("Floorlock_Enabled", path.enabled ? "1" : "0");
    world().game().setFreeplay(path.freeplay);
    if (path.car) {
        world().game().spawnCar(Vector{0.0F, 0.0F, path.height});
        // Nine pushes can follow, so room for 16 keeps the list from growing while allocations are
        // counted.
        world().game().car()->forces.reserve(16);  // the stand-in's own list of pushes
    }
    world().calls().setLogging(false);  // the log is the stand-in's, not the plug-in's
    // One draw ahead of the counter, so that work done only on a first draw is not counted.
    world().drawing().drawWith(0, kFullHd);

    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    const instrumentation::AllocationCounter counter;
    for (int frame = 0; frame < 8; ++frame) {
        world().drawing().drawWith(0, kFullHd);
    }
    EXPECT_EQ(counter.allocations(), 0U);
    // 350 is the registered default threshold, which this test leaves alone. The push count of 1 +
    // 8 shows that the zero was not reached by skipping the work.
    if (path.car && path.enabled && path.freeplay && path.height > 350.0F) {
        EXPECT_EQ(world().game().car()->forces.size(), 9U) << "the path pushed on every frame";
    }
}

// The first two rows end at the opening check, the third at the null car; 17 and 500 lie on either
// side of the threshold.
INSTANTIATE_TEST_SUITE_P(Paths, EnforcementAllocationTest,
                         ::testing::Values(DrawPath{"Off", false, true, true, 500.0F},
                                           DrawPath{"OutsideFreeplay", true, false, true, 500.0F},
                                           DrawPath{"NoCar", true, true, false, 0.0F},
                                           DrawPath{"CarBelow", true, true, true, 17.0F},
                                           DrawPath{"CarAbove", true, true, true, 500.0F}),
                         caseLabel<DrawPath>);

TEST_F(PluginSession, SwitchingOffAllocatesNothingInThePlugin) {
    world().game().spawnCar(Vector{});
    set("Floorlock_Enabled", "1");
    world().calls().setLogging(false);
    const auto& callback = world().variables().find("Floorlock_Enabled")->changeCallbacks.at(0);
    const CVarWrapper handle(
        reinterpret_cast<std::uintptr_t>(world().variables().find("Floorlock_Enabled")));
    // Set by hand because the callback is called directly: it returns early while the bound value
    // is still true.
    boolCell("Floorlock_Enabled") = false;
    const std::string previous = "1";

    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    const instrumentation::AllocationCounter counter;
    callback(previous, handle);
    EXPECT_EQ(counter.allocations(), 0U);
    // Shows that the callback got as far as the car and gave back its normal stickiness.
    EXPECT_EQ(world().game().car()->stickyForce.Wall, 1.5F);
}

}  // namespace
}  // namespace floorlock::test
