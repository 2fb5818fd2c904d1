#include <memory>
#include <string>

#include "Floorlock.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"

// The four settings, each bound to a shared value the host keeps equal to it, the change callback
// of Floorlock_Enabled and the drawable.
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

    // Last, so that the first draw finds every bound value in place.
    gameService->RegisterDrawable([this](CanvasWrapper canvas) { onDraw(canvas); });
}
