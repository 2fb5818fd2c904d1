// The game-state service and the car handles it hands out.
#include <string>
#include <utility>

#include "bakkesmod/wrappers/GameObject/ActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/CarWrapper.h"
#include "bakkesmod/wrappers/GameObject/RBActorWrapper.h"
#include "bakkesmod/wrappers/GameObject/VehicleWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace {

// The address must not be zero: GetLocation, AddForce and SetStickyForce come through here without
// a check, so callers ask IsNull first. The car must also still exist, as spawnCar and removeCar
// destroy the previous one.
floorlock::standin::Car& carAt(std::uintptr_t address) {
    return *reinterpret_cast<floorlock::standin::Car*>(address);
}

std::string vectorText(const Vector& v) {
    return floorlock::standin::formatFloat(v.X) + ", " + floorlock::standin::formatFloat(v.Y) +
           ", " + floorlock::standin::formatFloat(v.Z);
}

}  // namespace

GameWrapper::GameWrapper(std::uintptr_t address) : address_(address) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::GameService, 1);
}

GameWrapper::GameWrapper(const GameWrapper& other) : address_(other.address_) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::GameService, 1);
}

GameWrapper& GameWrapper::operator=(const GameWrapper& other) = default;

// The release is logged, and an action armed for it runs, before the count drops, so such an
// action still sees this handle as live.
GameWrapper::~GameWrapper() {
    floorlock::standin::world().lifecycle(floorlock::standin::op::kGameServiceRelease, "");
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::GameService, -1);
}

bool GameWrapper::IsInFreeplay() {
    floorlock::standin::world().enter(floorlock::standin::op::kIsInFreeplay);
    return floorlock::standin::world().inFreeplay();
}

// A handle comes back whether or not there is a car: a null pointer becomes address 0, which
// IsNull reports. Freeplay is not consulted here; callers ask IsInFreeplay for that.
CarWrapper GameWrapper::GetLocalCar() {
    floorlock::standin::world().enter(floorlock::standin::op::kGetLocalCar);
    return CarWrapper(reinterpret_cast<std::uintptr_t>(floorlock::standin::world().car()));
}

void GameWrapper::RegisterDrawable(std::function<void(CanvasWrapper)> drawable) {
    floorlock::standin::world().enter(floorlock::standin::op::kRegisterDrawable);
    floorlock::standin::world().registerDrawable(std::move(drawable));
}

// This constructor and those of RBActorWrapper and VehicleWrapper only pass the address along.
// Counting is left to CarWrapper, so a car handle counts once and not once per base.
ActorWrapper::ActorWrapper(std::uintptr_t address) : address_(address) {}

bool ActorWrapper::IsNull() {
    floorlock::standin::world().enter(floorlock::standin::op::kIsNull);
    return address_ == 0;
}

Vector ActorWrapper::GetLocation() {
    floorlock::standin::world().enter(floorlock::standin::op::kGetLocation);
    return floorlock::standin::world().locationOf(carAt(address_));
}

RBActorWrapper::RBActorWrapper(std::uintptr_t address) : ActorWrapper(address) {}

// The force is recorded with its mode and the car's location is left unchanged. The mode is logged
// as a number, since to_string takes the unsigned char as an integer.
void RBActorWrapper::AddForce(Vector& force, unsigned char forceMode) {
    floorlock::standin::world().enter(floorlock::standin::op::kAddForce, [&] {
        return vectorText(force) + ", " + std::to_string(forceMode);
    });
    floorlock::standin::world().applyForce(carAt(address()), force, forceMode);
}

VehicleWrapper::VehicleWrapper(std::uintptr_t address) : RBActorWrapper(address) {}

void VehicleWrapper::SetStickyForce(StickyForceData stickyForce) {
    floorlock::standin::world().enter(floorlock::standin::op::kSetStickyForce, [&] {
        return floorlock::standin::formatFloat(stickyForce.Ground) + ", " +
               floorlock::standin::formatFloat(stickyForce.Wall);
    });
    floorlock::standin::world().setStickyForce(carAt(address()), stickyForce);
}

CarWrapper::CarWrapper(std::uintptr_t address) : VehicleWrapper(address) {
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::Car, 1);
}

// The base part copies the address first and the count follows last, so an exception from
// copying() leaves the count unchanged.
CarWrapper::CarWrapper(const CarWrapper& other) : VehicleWrapper(other) {
    floorlock::standin::world().copying(floorlock::standin::op::kCarCopy,
                                        [] { return std::string("copy"); });
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::Car, 1);
}

CarWrapper& CarWrapper::operator=(const CarWrapper& other) = default;

CarWrapper::~CarWrapper() {
    // Unlike the release of a settings handle, this reads nothing through the address, so a handle
    // may be destroyed after its car.
    floorlock::standin::world().lifecycle(floorlock::standin::op::kCarRelease, "");
    floorlock::standin::world().countHandle(floorlock::standin::HandleKind::Car, -1);
}
