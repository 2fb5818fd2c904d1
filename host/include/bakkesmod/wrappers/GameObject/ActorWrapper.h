#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"

// A handle to any object in the game world; the null handle stands for no object.
class PLUGINSDK_API ActorWrapper {
public:
    explicit ActorWrapper(std::uintptr_t address);

    bool IsNull();
    Vector GetLocation();

    std::uintptr_t address() const { return address_; }

private:
    std::uintptr_t address_;
};
