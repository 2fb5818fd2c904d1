#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "bakkesmod/wrappers/sdk_export.h"

// A handle to one console variable. Copies refer to the same variable; releasing a handle
// withdraws neither the variable, nor its bindings, nor its change callbacks.
class PLUGINSDK_API CVarWrapper {
public:
    explicit CVarWrapper(std::uintptr_t address);
    CVarWrapper(const CVarWrapper& other);
    CVarWrapper& operator=(const CVarWrapper& other);
    ~CVarWrapper();

    // From the call on, the host keeps the shared value equal to the variable's value.
    void bindTo(std::shared_ptr<bool> cell);
    void bindTo(std::shared_ptr<float> cell);

    // Called with the previous value's text and the variable after each change, once every
    // bound value holds the new value.
    void addOnValueChanged(std::function<void(std::string, CVarWrapper)> callback);

    std::uintptr_t address() const { return address_; }

private:
    std::uintptr_t address_;
};
