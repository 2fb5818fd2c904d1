// The game-state service and the car handles it hands out.
#include <string>
#include <utility>

#include "HandleTargets.h"
#include "bakkesmod/wrappers/GameObject/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/RBActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/VehicleWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace standin = floorlock::standin;

namespace {

using standin::HandleKind;
using standin::detail::calls;

// The methods below ask the world for the game on each call; the address in a GameWrapper is not
// used to find it.
standin::Game& game() {
    return standin::world().game();
}

std::string vectorText(const Vector& v) {
    return standin::formatFloat(v.X) + ", " + standin::formatFloat(v.Y) + ", " +
           standin::formatFloat(v.Z);
}

}  // namespace

GameWrapper::GameWrapper(std::uintptr_t address) : address_(address) {
    calls().handleMade(HandleKind::GameService);
}

// Counted like a new handle and not logged as a copy, unlike the copies of CanvasWrapper and
// CarWrapper.
GameWrapper::GameWrapper(const GameWrapper& other) : address_(other.address_) {
    calls().handleMade(HandleKind::GameService);
}

GameWrapper& GameWrapper::operator=(const GameWrapper& other) = default;

GameWrapper::~GameWrapper() {
    calls().handleReleased(HandleKind::GameService, standin::op::kGameServiceRelease, "");
}

bool GameWrapper::IsInFreeplay() {
    calls().enter(standin::op::kIsInFreeplay);
    return game().inFreeplay();
}

CarWrapper GameWrapper::GetLocalCar() {
    calls().enter(standin::op::kGetLocalCar);
    // A null car pointer becomes address 0, which IsNull tests for, so a handle comes back and is
    // counted even without a car. It is built directly in the caller's object, so returning it
    // logs no copy.
    return CarWrapper(reinterpret_cast<std::uintptr_t>(game().car()));
}

void GameWrapper::RegisterDrawable(std::function<void(CanvasWrapper)> drawable) {
    calls().enter(standin::op::kRegisterDrawable);
    // The call is logged even when registration is closed. In that case takeRegistration records
    // the refusal and the drawable is dropped.
    if (standin::world().takeRegistration(standin::op::kRegisterDrawable)) {
        standin::world().drawing().add(std::move(drawable));
    }
}

// This class, RBActorWrapper and VehicleWrapper only pass the address down. Counting is left to
// CarWrapper, so that a car handle counts once and not once for each base class.
ActorWrapper::ActorWrapper(std::uintptr_t address) : address_(address) {}

// Callers need to ask this first: GetLocation, AddForce and SetStickyForce dereference the address
// without a check.
bool ActorWrapper::IsNull() {
    calls().enter(standin::op::kIsNull);
    return address_ == 0;
}

Vector ActorWrapper::GetLocation() {
    calls().enter(standin::op::kGetLocation);
    return game().locationOf(standin::detail::objectAt<standin::Car>(address_));
}

RBActorWrapper::RBActorWrapper(std::uintptr_t address) : ActorWrapper(address) {}

// to_string takes the mode as a number, not a character: a force of 1, 0, 0 with mode 1 is logged
// as `1, 0, 0, 1`.
void RBActorWrapper::AddForce(Vector& force, unsigned char forceMode) {
    calls().enter(standin::op::kAddForce,
                  [&] { return vectorText(force) + ", " + std::to_string(forceMode); });
    game().applyForce(standin::detail::objectAt<standin::Car>(address()), force, forceMode);
}

VehicleWrapper::VehicleWrapper(std::uintptr_t address) : RBActorWrapper(address) {}

void VehicleWrapper::SetStickyForce(StickyForceData stickyForce) {
    calls().enter(standin::op::kSetStickyForce, [&] {
        return standin::formatFloat(stickyForce.Ground) + ", " +
               standin::formatFloat(stickyForce.Wall);
    });
    game().setStickyForce(standin::detail::objectAt<standin::Car>(address()), stickyForce);
}

CarWrapper::CarWrapper(std::uintptr_t address) : VehicleWrapper(address) {
    calls().handleMade(HandleKind::Car);
}

// The base copy carries the address over, so both handles reach the same car; each is released,
// and logged, on its own.
CarWrapper::CarWrapper(const CarWrapper& other) : VehicleWrapper(other) {
    calls().handleCopied(HandleKind::Car, standin::op::kCarCopy,
                         [] { return std::string("copy"); });
}

// Only the address changes; the handle was counted when it was made, so there is nothing to
// report.
CarWrapper& CarWrapper::operator=(const CarWrapper& other) = default;

CarWrapper::~CarWrapper() {
    calls().handleReleased(HandleKind::Car, standin::op::kCarRelease, "");
}
