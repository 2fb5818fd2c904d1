// Two plug-in objects of one module drawing on two threads from their very first draw: the
// only state they share is the readout's two constant texts, made on first use. Run under
// ThreadSanitizer (the tsan preset) to prove that first use safe.
#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PluginSession.h"
#include "standin/PluginModule.h"
#include "standin/World.h"

namespace {

constexpr int kFramesPerThread = 200;

TEST(ConcurrencyTest, TwoPluginsDrawOnTwoThreadsFromTheirFirstDraw) {
    standin::World& host = standin::world();
    host.reset();
    // A module loaded afresh, so that no draw has made the constant texts yet.
    std::optional<standin::PluginModule> module(std::in_place, testsupport::kModulePath);
    module->create();
    module->load();
    standin::PluginHandle outside = *module->handle();  // keeps the first object alive
    module->deleteMe();
    module->create();  // a second, independent object behind the same handle
    module->load();
    ASSERT_NE(module->handle()->get(), outside.get());
    ASSERT_EQ(host.drawableCount(), 2U);

    ASSERT_TRUE(host.setCvar("Floorlock_Enabled", "1").ok);
    host.setFreeplay(true);
    host.spawnCar(Vector{0.0F, 0.0F, 500.0F});
    host.car()->forces.reserve(2 * kFramesPerThread + 1);
    host.setRecording(false);

    const std::vector<std::string> expected = {"Floorlock is enabled",
                                               "Height Threshold: 350.00, Downward Force: 3500.00",
                                               "Car is above threshold"};
    std::latch start(2);
    std::vector<int> wrong(2, 0);
    const auto drawOn = [&](std::size_t drawable) {
        start.arrive_and_wait();
        for (int frame = 0; frame < kFramesPerThread; ++frame) {
            const standin::Canvas canvas = host.drawWith(drawable, testsupport::kFullHd);
            std::vector<std::string> texts;
            for (const standin::DrawnText& text : canvas.drawn) {
                texts.push_back(text.text);
            }
            wrong[drawable] += texts == expected ? 0 : 1;
        }
    };
    std::thread first(drawOn, 0);
    std::thread second(drawOn, 1);
    first.join();
    second.join();

    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_EQ(host.car()->forces.size(), 2U * kFramesPerThread);
    EXPECT_EQ(host.liveHandles(standin::HandleKind::Car), 0);
    EXPECT_EQ(host.liveHandles(standin::HandleKind::Canvas), 0);

    host.forgetPlugin();
    outside.reset();
    module->deleteMe();
    module->unload();
    EXPECT_EQ(host.liveHandles(), 0);
}

}  // namespace
