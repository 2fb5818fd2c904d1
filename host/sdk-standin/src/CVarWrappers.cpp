// The console's handles: the settings service and the variables it hands out.
#include <string>
#include <utility>

#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace {

standin::Setting& settingAt(std::uintptr_t address) {
    return *reinterpret_cast<standin::Setting*>(address);
}

std::string flag(bool value) {
    return value ? "true" : "false";
}

}  // namespace

CVarManagerWrapper::CVarManagerWrapper(std::uintptr_t address) : address_(address) {
    standin::world().countHandle(standin::HandleKind::SettingsService, 1);
}

CVarManagerWrapper::CVarManagerWrapper(const CVarManagerWrapper& other) : address_(other.address_) {
    standin::world().countHandle(standin::HandleKind::SettingsService, 1);
}

CVarManagerWrapper& CVarManagerWrapper::operator=(const CVarManagerWrapper& other) = default;

CVarManagerWrapper::~CVarManagerWrapper() {
    standin::world().lifecycle(standin::op::kSettingsServiceRelease, "");
    standin::world().countHandle(standin::HandleKind::SettingsService, -1);
}

CVarWrapper CVarManagerWrapper::registerCvar(std::string name, std::string defaultValue,
                                             std::string description, bool searchable, bool hasMin,
                                             float min, bool hasMax, float max, bool saveToConfig) {
    standin::World& host = standin::world();
    host.enter(standin::op::kRegisterCvar, [&] {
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
    standin::Setting& registered = host.registerSetting(std::move(setting));
    return CVarWrapper(reinterpret_cast<std::uintptr_t>(&registered));
}

CVarWrapper::CVarWrapper(std::uintptr_t address) : address_(address) {
    standin::world().countHandle(standin::HandleKind::CVar, 1);
}

CVarWrapper::CVarWrapper(const CVarWrapper& other) : address_(other.address_) {
    standin::world().copying(standin::op::kCVarCopy,
                             [&] { return "copy " + settingAt(address_).name; });
    standin::world().countHandle(standin::HandleKind::CVar, 1);
}

CVarWrapper& CVarWrapper::operator=(const CVarWrapper& other) = default;

CVarWrapper::~CVarWrapper() {
    standin::world().lifecycle(standin::op::kCVarRelease, settingAt(address_).name);
    standin::world().countHandle(standin::HandleKind::CVar, -1);
}

void CVarWrapper::bindTo(std::shared_ptr<bool> cell) {
    standin::Setting& setting = settingAt(address_);
    standin::world().enter(standin::op::kBindTo, [&] { return setting.name + ", bool cell"; });
    *cell = standin::boolView(setting.value);
    setting.boolCells.push_back(std::move(cell));
}

void CVarWrapper::bindTo(std::shared_ptr<float> cell) {
    standin::Setting& setting = settingAt(address_);
    standin::world().enter(standin::op::kBindTo, [&] { return setting.name + ", float cell"; });
    *cell = setting.value;
    setting.floatCells.push_back(std::move(cell));
}

void CVarWrapper::addOnValueChanged(std::function<void(std::string, CVarWrapper)> callback) {
    standin::Setting& setting = settingAt(address_);
    standin::world().enter(standin::op::kAddOnValueChanged, [&] { return setting.name; });
    setting.changeCallbacks.push_back(std::move(callback));
}
