// Two plug-in objects of one module drawing on two threads from their very first draw: the
// only state they share is the readout's two constant texts, made on first use. Run under
// ThreadSanitizer (the tsan preset) to prove that first use safe. The stand-in takes no lock on
// the paths these draws take, so nothing of the host orders the two threads for them.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PluginSession.h"
#include "loader/PluginModule.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

constexpr int kFramesPerThread = 200;

const std::vector<std::string> kTwoLines = {"Floorlock is enabled",
                                            "Height Threshold: 350.00, Downward Force: 3500.00"};

// Lets threads go only once all have arrived. Spins on one atomic rather than std::latch, whose
// waiting can miss its wake-up on the Windows runtime this suite also runs on.
class StartTogether {
public:
    explicit StartTogether(int threads) : waiting_(threads) {}
    void arriveAndWait() {
        waiting_.fetch_sub(1, std::memory_order_acq_rel);
        while (waiting_.load(std::memory_order_acquire) > 0) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<int> waiting_;
};

// Loads the module afresh and makes two independent plug-in objects of it, both loaded: the
// first kept alive by a share held outside, the second behind the module's handle.
loader::PluginHandle twoPluginsOfAFreshModule(std::optional<loader::PluginModule>& module) {
    module.emplace(kModulePath, loader::servicesOf(standin::world()));
    module->create();
    module->plugin()->onLoad();
    loader::PluginHandle outside = *module->handle();
    module->deleteMe();
    module->create();
    module->plugin()->onLoad();
    return outside;
}

void unloadBoth(std::optional<loader::PluginModule>& module, loader::PluginHandle& outside) {
    standin::world().forgetPlugin();
    outside.reset();
    module->deleteMe();
    module->unload();
    module.reset();
}

// Several rounds, each with a module loaded afresh so that its constant texts do not exist yet.
// The interleaving is forced, however loaded the machine: the first draw is held at its first
// SetColor, the host's call just before the readout makes its first constant text, while the
// second draw makes both texts; then the first goes on to use them. The two signal each other
// through relaxed atomics, which order nothing, and without a car the draws touch no state of
// the host's that would: only the texts' own first-use creation may make the first draw see
// what the second made, which ThreadSanitizer checks.
TEST(ConcurrencyTest, TheFirstDrawsOfTwoPluginsRaceForTheConstantTextsSafely) {
    constexpr int kRounds = 5;
    standin::World& host = standin::world();
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        host.reset();
        std::optional<loader::PluginModule> module;
        loader::PluginHandle outside = twoPluginsOfAFreshModule(module);
        ASSERT_EQ(host.drawing().drawableCount(), 2U);
        ASSERT_TRUE(host.variables().set("Floorlock_Enabled", "1").ok);
        host.game().setFreeplay(true);
        host.calls().setLogging(false);

        std::atomic<bool> firstHeld{false};
        std::atomic<bool> secondDrawn{false};
        host.calls().whenCalled(standin::op::kSetColor, [&] {
            firstHeld.store(true, std::memory_order_relaxed);
            while (!secondDrawn.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        });
        std::vector<std::vector<std::string>> firstTexts(2);
        std::thread first([&] { firstTexts[0] = drawnTexts(host.drawing().drawWith(0, kFullHd)); });
        std::thread second([&] {
            while (!firstHeld.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
            firstTexts[1] = drawnTexts(host.drawing().drawWith(1, kFullHd));
            secondDrawn.store(true, std::memory_order_relaxed);
        });
        first.join();
        second.join();
        EXPECT_EQ(firstTexts[0], kTwoLines);
        EXPECT_EQ(firstTexts[1], kTwoLines);
        unloadBoth(module, outside);
        EXPECT_EQ(host.calls().liveHandles(), 0);
    }
}

// Many frames on two threads with a car above the threshold: every push of both reaches the
// car, and each frame draws the whole readout.
TEST(ConcurrencyTest, TwoPluginsDrawOnTwoThreadsFromTheirFirstDraw) {
    standin::World& host = standin::world();
    host.reset();
    std::optional<loader::PluginModule> module;
    loader::PluginHandle outside = twoPluginsOfAFreshModule(module);
    ASSERT_NE(module->handle()->get(), outside.get());
    ASSERT_EQ(host.drawing().drawableCount(), 2U);

    ASSERT_TRUE(host.variables().set("Floorlock_Enabled", "1").ok);
    host.game().setFreeplay(true);
    host.game().spawnCar(Vector{0.0F, 0.0F, 500.0F});
    host.game().car()->forces.reserve(2 * kFramesPerThread + 1);
    host.calls().setLogging(false);

    std::vector<std::string> expected = kTwoLines;
    expected.push_back("Car is above threshold");
    StartTogether start(2);
    std::vector<int> wrong(2, 0);
    const auto drawOn = [&](std::size_t drawable) {
        start.arriveAndWait();
        for (int frame = 0; frame < kFramesPerThread; ++frame) {
            const standin::Canvas canvas = host.drawing().drawWith(drawable, kFullHd);
            wrong[drawable] += drawnTexts(canvas) == expected ? 0 : 1;
        }
    };
    std::thread first(drawOn, 0);
    std::thread second(drawOn, 1);
    first.join();
    second.join();

    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_EQ(host.game().car()->forces.size(), 2U * kFramesPerThread);
    EXPECT_EQ(host.calls().liveHandles(standin::HandleKind::Car), 0);
    EXPECT_EQ(host.calls().liveHandles(standin::HandleKind::Canvas), 0);

    unloadBoth(module, outside);
    EXPECT_EQ(host.calls().liveHandles(), 0);
}

}  // namespace
}  // namespace floorlock::test
