// Many full life cycles of the module, for a leak checker to watch: load it, getPlugin, fill
// the services, onLoad, draws on every path, a switch off, deleteMe, unload. Prints its
// completion line only when every cycle ran as it should.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "loader/PluginModule.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::test {
namespace {

bool oneCycle(int cycle) {
    standin::World& world = standin::world();
    world.reset();
    loader::PluginModule module(FLOORLOCK_MODULE_PATH, loader::servicesOf(world));
    module.create();
    module.plugin()->onLoad();
    world.variables().set("Floorlock_Enabled", "1");
    world.game().spawnCar(Vector{0.0F, 0.0F, 500.0F});
    world.drawing().drawFrame(Vector2{1920, 1080});  // outside free play
    world.game().setFreeplay(true);
    const bool drewWarning = world.drawing().drawFrame(Vector2{1920, 1080}).drawn.size() == 3;
    world.game().car()->location.Z = 17.0F;
    world.drawing().drawFrame(Vector2{1920, 1080});
    world.variables().set("Floorlock_Render", "0");
    world.drawing().drawFrame(Vector2{1920, 1080});
    world.calls().failNext(standin::op::kGetLocation);
    bool faulted = false;
    try {
        world.drawing().drawFrame(Vector2{1920, 1080});
    } catch (const standin::HostFault&) {
        faulted = true;
    }
    world.variables().set("Floorlock_Enabled", "0");
    const bool released = world.game().car()->stickyForce.Wall == 1.5F;
    // Every other cycle leaves the plug-in to the module's static destructors.
    if (cycle % 2 == 0) {
        module.deleteMe();
    }
    module.unload();
    return drewWarning && faulted && released && world.calls().liveHandles() == 0;
}

}  // namespace

int run(int argc, char** argv) {
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 100;
    try {
        for (int cycle = 0; cycle < cycles; ++cycle) {
            if (!oneCycle(cycle)) {
                std::printf("cycle %d went wrong\n", cycle);
                return 1;
            }
        }
    } catch (const std::exception& error) {
        std::printf("cycle failed: %s\n", error.what());
        return 1;
    }
    std::printf("lifecycle soak: %d cycles completed\n", cycles);
    return 0;
}

}  // namespace floorlock::test

int main(int argc, char** argv) {
    return floorlock::test::run(argc, argv);
}
