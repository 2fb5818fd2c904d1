/*
 * Adds the sticky force setter to the physics handle; CarWrapper derives from it and so inherits
 * both.
 */
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/GameObject/RBActorWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"

class PLUGINSDK_API VehicleWrapper : public RBActorWrapper {
public:
    explicit VehicleWrapper(std::uintptr_t address);

    void SetStickyForce(StickyForceData stickyForce);
};
