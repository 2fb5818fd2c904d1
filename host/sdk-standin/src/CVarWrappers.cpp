// The console's handles: the settings service and the variables it hands out.
#include <string>
#include <utility>

#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace {

// The address must be that of a living Setting, as registerCvar puts it there. The handle owns
// nothing, so once the host has destroyed the setting no use of the handle is valid, not even its
// destructor, which reads the setting's name.
floorlock::standin::Setting& settingAt(std::uintptr_t address) {
    return *reinterpret_cast<floorlock::standin::Setting*>(address);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t address) : address_(address) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::SettingsService, 1);
}

CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper& other) : address_(other.address_) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::SettingsService, 1);
}

// Assignment points an existing handle elsewhere and creates none, so the live count stays as it
// is.
CVarManagerWrapper& CVarManagerWrapper::operator=(const CVarManagerWrapper& other) = default;

CVarManagerWrapper::~CVarManagerWrapper() {
    floorlock::standin::world().lifecycle(floorlock::standin::op::kSettingsServiceRelease, "");
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::SettingsService, -1);
}

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue,
                                             std::string description, bool searchable, bool hasMin,
                                             float min, bool hasMax, float max, bool saveToConfig) {
    floorlock::standin::World& host = floorlock::standin::world();
    // The argument text is read from name, defaultValue and description, so this has to come
    // before they are moved into the setting below. Should the call throw, nothing has been
    // registered yet.
    host.enter(floorlock::standin::op::kRegisterCvar, [&] {
        return floorlock::standin::quote(name) + ", " + floorlock::standin::quote(defaultValue) +
               ", " + floorlock::standin::quote(description) + ", " + flag(searchable) + ", " +
               flag(hasMin) + ", " + floorlock::standin::formatFloat(min) + ", " + flag(hasMax) +
               ", " + floorlock::standin::formatFloat(max) + ", " + flag(saveToConfig);
    });
    floorlock::standin::Setting setting;
    setting.name = std::move(name);
    setting.defaultValue = std::move(defaultValue);
    setting.description = std::move(description);
    setting.searchable = searchable;
    setting.hasMin = hasMin;
    setting.min = min;
    setting.hasMax = hasMax;
    setting.max = max;
    setting.saveToConfig = saveToConfig;
    // For a name registered before, this returns the earlier setting, and the default, bounds and
    // description given here are dropped. The handle points at whichever setting the host keeps.
    floorlock::standin::Setting& registered = host.registerSetting(std::move(setting));
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(&registered));
}

CVarWrapper::CVarWrapper(std::uintptr_t address) : address_(address) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::CVar, 1);
}

CVarWrapper::CVarWrapper(const CVarWrapper& other) : address_(other.address_) {
    // The count rises only after copying() returns. If it throws, the constructor has not
    // finished, no destructor will run, and a count taken earlier would stay too high.
    floorlock::standin::world().copying(floorlock::standin::op::kCVarCopy,
                                        [&] { return "copy " + settingAt(address_).name; });
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::CVar, 1);
}

CVarWrapper& CVarWrapper::operator=(const CVarWrapper& other) = default;

CVarWrapper::~CVarWrapper() {
    floorlock::standin::world().lifecycle(floorlock::standin::op::kCVarRelease,
                                          settingAt(address_).name);
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::CVar, -1);
}

// The cell must not be null: it receives the current value at once, so it is right before the
// first change.
void CVarWrapper::bindTo(std::shared_ptr<bool> cell) {
    floorlock::standin::Setting& setting = settingAt(address_);
    floorlock::standin::world().enter(floorlock::standin::op::kBindTo,
                                      [&] { return setting.name + ", bool cell"; });
    *cell = floorlock::standin::boolView(setting.value);
    // The setting keeps a share of the cell, and setCvar writes to it until forgetPlugin or reset
    // drops it. Binding again adds a cell and leaves the earlier ones bound.
    setting.boolCells.push_back(std::move(cell));
}

void CVarWrapper::bindTo(std::shared_ptr<float> cell) {
    floorlock::standin::Setting& setting = settingAt(address_);
    floorlock::standin::world().enter(floorlock::standin::op::kBindTo,
                                      [&] { return setting.name + ", float cell"; });
    *cell = setting.value;
    setting.floatCells.push_back(std::move(cell));
}

void CVarWrapper::addOnValueChanged(std::function<void(std::string, CVarWrapper)> callback) {
    floorlock::standin::Setting& setting = settingAt(address_);
    floorlock::standin::world().enter(floorlock::standin::op::kAddOnValueChanged,
                                      [&] { return setting.name; });
    // Registering does not call the callback; the next accepted setCvar does.
    setting.changeCallbacks.push_back(std::move(callback));
}
