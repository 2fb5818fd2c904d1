#pragma once

#include <cstdint>

#include "bakkesmod/wrappers/GameObject/VehicleWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"

// A handle to a car; the holder releases it by its destructor.
class PLUGINSDK_API CarWrapper : public VehicleWrapper {
public:
    explicit CarWrapper(std::uintptr_t address);
    CarWrapper(const CarWrapper& other);
    CarWrapper& operator=(const CarWrapper& other);
    ~CarWrapper();
};
