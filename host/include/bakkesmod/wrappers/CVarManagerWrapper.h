#pragma once

#include <cstdint>
#include <string>

#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"

// The host's settings service: the console and its variables.
class PLUGINSDK_API CVarManagerWrapper {
public:
    explicit CVarManagerWrapper(std::uintptr_t address);
    CVarManagerWrapper(const CVarManagerWrapper& other);
    CVarManagerWrapper& operator=(const CVarManagerWrapper& other);
    ~CVarManagerWrapper();

    // Declares a console variable, or finds the one already declared under that name.
    CVarWrapper registerCvar(std::string name, std::string defaultValue, std::string description,
                             bool searchable, bool hasMin, float min, bool hasMax, float max,
                             bool saveToConfig);

private:
    std::uintptr_t address_;
};
