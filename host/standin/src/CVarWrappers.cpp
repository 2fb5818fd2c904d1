// The console's handles: the settings service and the variables it hands out.
#include <string>
#include <utility>

#include "HandleTargets.h"
#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace standin = floorlock::standin;

namespace {

using standin::HandleKind;
using standin::detail::calls;

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t address) : address_(address) {
    calls().handleMade(HandleKind::SettingsService);
}

// Copying the service counts one more live handle but logs nothing and can meet no fault; only its
// release is an operation with a name.
CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper& other) : address_(other.address_) {
    calls().handleMade(HandleKind::SettingsService);
}

// Only the address changes hands. Both objects were counted when they were made, so the live count
// stays as it is.
CVarManagerWrapper& CVarManagerWrapper::operator=(const CVarManagerWrapper& other) = default;

CVarManagerWrapper::~CVarManagerWrapper() {
    calls().handleReleased(HandleKind::SettingsService, standin::op::kSettingsServiceRelease, "");
}

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue,
                                             std::string description, bool searchable, bool hasMin,
                                             float min, bool hasMax, float max, bool saveToConfig) {
    // Runs before anything is stored, so an armed fault leaves the variables untouched. It must
    // also stay ahead of the moves below, since the log text reads the strings by reference.
    calls().enter(standin::op::kRegisterCvar, [&] {
        return standin::quote(name) + ", " + standin::quote(defaultValue) + ", " +
               standin::quote(description) + ", " + flag(searchable) + ", " + flag(hasMin) + ", " +
               standin::formatFloat(min) + ", " + flag(hasMax) + ", " + standin::formatFloat(max) +
               ", " + flag(saveToConfig);
    });
    standin::Setting setting;
    setting.name = std::move(name);
    setting.defaultValue = std::move(defaultValue);
    setting.description = std::move(description);
    setting.searchable = searchable;
    setting.hasMin = hasMin;
    setting.min = min;
    setting.hasMax = hasMax;
    setting.max = max;
    setting.saveToConfig = saveToConfig;
    standin::Setting& declared = standin::world().variables().declare(std::move(setting));
    // The handle holds the setting's address, not a copy: it is usable only while ConsoleVariables
    // keeps that object.
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(&declared));
}

CVarWrapper::CVarWrapper(std::uintptr_t address) : address_(address) {
    calls().handleMade(HandleKind::CVar);
}

CVarWrapper::CVarWrapper(const CVarWrapper& other) : address_(other.address_) {
    // A fault thrown here leaves the constructor before the copy is counted. The destructor of an
    // object that was never completed does not run, so the live count stays balanced.
    calls().handleCopied(HandleKind::CVar, standin::op::kCVarCopy, [&] {
        return "copy " + standin::detail::objectAt<standin::Setting>(address_).name;
    });
}

CVarWrapper& CVarWrapper::operator=(const CVarWrapper& other) = default;

CVarWrapper::~CVarWrapper() {
    // The name is read through the address even while logging is off, so the setting must outlive
    // every handle to it.
    calls().handleReleased(HandleKind::CVar, standin::op::kCVarRelease,
                           standin::detail::objectAt<standin::Setting>(address_).name);
}

void CVarWrapper::bindTo(std::shared_ptr<bool> cell) {
    standin::Setting& setting = standin::detail::objectAt<standin::Setting>(address_);
    calls().enter(standin::op::kBindTo, [&] { return setting.name + ", bool cell"; });
    // By now the call is logged and any fault has been thrown. A refused cell is neither written
    // nor kept, so it holds whatever the caller put in it.
    if (!standin::world().takeRegistration(standin::op::kBindTo)) {
        return;
    }
    *cell = standin::boolView(setting.value);
    // The cell already holds the present value, written before the move empties `cell`: a setting
    // at 2.7 gives true, one at 0.5 gives false. The share kept here lets later changes reach it.
    setting.boolCells.push_back(std::move(cell));
}

void CVarWrapper::bindTo(std::shared_ptr<float> cell) {
    standin::Setting& setting = standin::detail::objectAt<standin::Setting>(address_);
    calls().enter(standin::op::kBindTo, [&] { return setting.name + ", float cell"; });
    if (!standin::world().takeRegistration(standin::op::kBindTo)) {
        return;
    }
    *cell = setting.value;
    // Unlike a bool cell, this one takes the value unconverted, so 0.5 stays 0.5.
    setting.floatCells.push_back(std::move(cell));
}

void CVarWrapper::addOnValueChanged(std::function<void(std::string, CVarWrapper)> callback) {
    standin::Setting& setting = standin::detail::objectAt<standin::Setting>(address_);
    calls().enter(standin::op::kAddOnValueChanged, [&] { return setting.name; });
    if (standin::world().takeRegistration(standin::op::kAddOnValueChanged)) {
        // The callback is only stored. It is not called with the present value, whereas a bound
        // cell is filled at once.
        setting.changeCallbacks.push_back(std::move(callback));
    }
}
