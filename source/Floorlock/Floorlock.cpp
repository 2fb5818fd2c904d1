#include "Floorlock.h"

#include <memory>
#include <string>
#include <utility>

#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"

namespace {

// The module's one owning handle. Its storage is zero until getPlugin fills it, so it needs no
// start-up code; the exit list destroys it when the module is unloaded.
std::shared_ptr<Floorlock> pluginSingleton;

}  // namespace

extern "C" {

std::shared_ptr<Floorlock>* getPlugin() {
    if (!pluginSingleton) {
        // A separate count record made for the concrete class: whoever lets go last destroys
        // a Floorlock, never a bare base class without a virtual destructor.
        pluginSingleton = std::shared_ptr<Floorlock>(new Floorlock());
    }
    return &pluginSingleton;
}

void deleteMe() {
    if (!pluginSingleton) {
        return;
    }
    // Empty the handle before the object can be destroyed, so that nothing destroyed with it
    // ever sees a half-released handle.
    std::shared_ptr<Floorlock> released = std::move(pluginSingleton);
    released.reset();
}

const BakkesMod::Plugin::PluginRecord<Floorlock> exports = {
    BakkesMod::Plugin::kSdkVersion,
    0,
    __FILE__,
    "Floorlock",
    "Limit freeplay practice to the ground",
    "1.0",
    BakkesMod::Plugin::kPluginTypeFlags,
    0,
    &getPlugin,
    &deleteMe,
};

}  // extern "C"

void Floorlock::onLoad() {
    enabled = std::make_shared<bool>(false);
    CVarWrapper enabledVar =
        settingsService->registerCvar("Floorlock_Enabled", "0", "Enable the Floorlock plugin", true,
                                      true, 0.0F, true, 1.0F, true);
    enabledVar.bindTo(enabled);
    enabledVar.addOnValueChanged([this](std::string, CVarWrapper) { onEnabledChanged(); });

    render = std::make_shared<bool>(false);
    heightThreshold = std::make_shared<float>(0.0F);
    downwardForce = std::make_shared<float>(0.0F);

    settingsService
        ->registerCvar("Floorlock_Render", "1", "Render text showing values", true, true, 0.0F,
                       true, 1.0F, true)
        .bindTo(render);
    settingsService
        ->registerCvar("Floorlock_HeightThreshold", "350",
                       "Threshold above which car will be pushed downward", true, true, 0.0F, true,
                       2500.0F, true)
        .bindTo(heightThreshold);
    settingsService
        ->registerCvar("Floorlock_DownwardForce", "3500",
                       "Force with which car will be pushed downward", true, true, 0.0F, true,
                       5000.0F, true)
        .bindTo(downwardForce);

    // Last, so that the first draw finds every cell in place.
    gameService->RegisterDrawable([this](CanvasWrapper canvas) { onDraw(canvas); });
}
