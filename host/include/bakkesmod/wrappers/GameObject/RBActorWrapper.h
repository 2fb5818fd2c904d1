/*
 * Adds one operation to the actor handle, a push by a force; null test, location and address are
 * inherited.
 */
#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/GameObject/ActorWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"

// An object driven by the physics engine.
class PLUGINSDK_API RBActorWrapper : public ActorWrapper {
public:
    explicit RBActorWrapper(std::uintptr_t address);

    void AddForce(Vector& force, unsigned char forceMode);
};
