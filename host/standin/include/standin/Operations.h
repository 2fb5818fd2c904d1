/*
 * Gives the calling side and the arming side one spelling for each host operation. The console's
 * handles pass these constants to the call log, which looks up armed faults and actions by the
 * same text, so a call and an arming meet only when their characters are identical. The list and
 * its lookup serve the arming side: ArmedReactions asks known() before it stores anything.
 */
#pragma once

#include <array>
#include <string_view>

// The host operations the stand-in logs, each named once: the log writes these names, and
// faults and actions are armed by them. Copying and releasing a handle count as operations too.
namespace floorlock::standin::op {

inline constexpr std::string_view kSettingsServiceRelease =
    "CVarManagerWrapper::~CVarManagerWrapper";
inline constexpr std::string_view kRegisterCvar = "CVarManagerWrapper::registerCvar";
inline constexpr std::string_view kCVarCopy = "CVarWrapper::CVarWrapper";
inline constexpr std::string_view kCVarRelease = "CVarWrapper::~CVarWrapper";
// Both overloads of bindTo, for a bool and for a float cell, go by this one name, so a fault armed
// for the second call counts calls of either.
inline constexpr std::string_view kBindTo = "CVarWrapper::bindTo";
inline constexpr std::string_view kAddOnValueChanged = "CVarWrapper::addOnValueChanged";
inline constexpr std::string_view kGameServiceRelease = "GameWrapper::~GameWrapper";
inline constexpr std::string_view kIsInFreeplay = "GameWrapper::IsInFreeplay";
inline constexpr std::string_view kGetLocalCar = "GameWrapper::GetLocalCar";
inline constexpr std::string_view kRegisterDrawable = "GameWrapper::RegisterDrawable";
inline constexpr std::string_view kIsNull = "ActorWrapper::IsNull";
inline constexpr std::string_view kGetLocation = "ActorWrapper::GetLocation";
inline constexpr std::string_view kAddForce = "RBActorWrapper::AddForce";
inline constexpr std::string_view kSetStickyForce = "VehicleWrapper::SetStickyForce";
inline constexpr std::string_view kCarCopy = "CarWrapper::CarWrapper";
inline constexpr std::string_view kCarRelease = "CarWrapper::~CarWrapper";
inline constexpr std::string_view kCanvasCopy = "CanvasWrapper::CanvasWrapper";
inline constexpr std::string_view kCanvasRelease = "CanvasWrapper::~CanvasWrapper";
inline constexpr std::string_view kSetColor = "CanvasWrapper::SetColor";
inline constexpr std::string_view kSetPosition = "CanvasWrapper::SetPosition";
inline constexpr std::string_view kDrawString = "CanvasWrapper::DrawString";
inline constexpr std::string_view kGetStringSize = "CanvasWrapper::GetStringSize";
inline constexpr std::string_view kGetSize = "CanvasWrapper::GetSize";

// The array's length is deduced, and nothing ties it to the constants above: a new constant must
// be added here too, or arming it throws std::invalid_argument. The order does not matter.
inline constexpr std::array kAll = {
    kSettingsServiceRelease,
    kRegisterCvar,
    kCVarCopy,
    kCVarRelease,
    kBindTo,
    kAddOnValueChanged,
    kGameServiceRelease,
    kIsInFreeplay,
    kGetLocalCar,
    kRegisterDrawable,
    kIsNull,
    kGetLocation,
    kAddForce,
    kSetStickyForce,
    kCarCopy,
    kCarRelease,
    kCanvasCopy,
    kCanvasRelease,
    kSetColor,
    kSetPosition,
    kDrawString,
    kGetStringSize,
    kGetSize,
};

// True for a name in kAll.
constexpr bool known(std::string_view name) {
    for (const std::string_view operation : kAll) {
        // The whole text must match, case included: "CVarWrapper::bindTo" is found, while "bindTo"
        // and "CVarWrapper::bindTo()" are not.
        if (operation == name) {
            return true;
        }
    }
    return false;
}

}  // namespace floorlock::standin::op
