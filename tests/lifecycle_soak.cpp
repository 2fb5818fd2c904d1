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
    standin::World& host = standin::world();
    host.reset();
    loader::PluginModule module(FLOORLOCK_MODULE_PATH, loader::servicesOf(standin::world()));
    module.create();
    module.plugin()->onLoad();
    host.variables().set("Floorlock_Enabled", "1");
    host.game().spawnCar(Vector{0.0F, 0.0F, 500.0F});
    host.drawing().drawFrame(Vector2{1920, 1080});  // outside free play
    host.game().setFreeplay(true);
    const bool drewWarning = host.drawing().drawFrame(Vector2{1920, 1080}).drawn.size() == 3;
    host.game().car()->location.Z = 17.0F;
    host.drawing().drawFrame(Vector2{1920, 1080});
    host.variables().set("Floorlock_Render", "0");
    host.drawing().drawFrame(Vector2{1920, 1080});
    host.calls().failNext(standin::op::kGetLocation);
    bool faulted = false;
    try {
        host.drawing().drawFrame(Vector2{1920, 1080});
    } catch (const standin::HostFault&) {
        faulted = true;
    }
    host.variables().set("Floorlock_Enabled", "0");
    const bool released = host.game().car()->stickyForce.Wall == 1.5F;
    // Every other cycle leaves the plug-in to the module's static destructors.
    if (cycle % 2 == 0) {
        module.deleteMe();
    }
    module.unload();
    return drewWarning && faulted && released && host.calls().liveHandles() == 0;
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
