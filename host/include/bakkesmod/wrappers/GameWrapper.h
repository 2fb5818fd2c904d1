#pragma once

#include <cstdint>
#include <functional>

#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"

// The host's game-state service.
class PLUGINSDK_API GameWrapper {
public:
    explicit GameWrapper(std::uintptr_t address);
    GameWrapper(const GameWrapper& other);
    GameWrapper& operator=(const GameWrapper& other);
    ~GameWrapper();

    bool IsInFreeplay();
    // The local player's car; a null handle when there is none.
    CarWrapper GetLocalCar();
    // Called each time the host draws a frame.
    void RegisterDrawable(std::function<void(CanvasWrapper)> drawable);

private:
    std::uintptr_t address_;
};
