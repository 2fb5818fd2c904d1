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

standin::Car& carAt(std::uintptr_t address) {
    return *reinterpret_cast<standin::Car*>(address);
}

std::string vectorText(const Vector& v) {
    return standin::formatFloat(v.X) + ", " + standin::formatFloat(v.Y) + ", " +
           standin::formatFloat(v.Z);
}

}  // namespace

GameWrapper::GameWrapper(std::uintptr_t address) : address_(address) {
    standin::world().countHandle(standin::HandleKind::GameService, 1);
}

GameWrapper::GameWrapper(const GameWrapper& other) : address_(other.address_) {
    standin::world().countHandle(standin::HandleKind::GameService, 1);
}

GameWrapper& GameWrapper::operator=(const GameWrapper& other) = default;

GameWrapper::~GameWrapper() {
    standin::world().lifecycle(standin::op::kGameServiceRelease, "");
    standin::world().countHandle(standin::HandleKind::GameService, -1);
}

bool GameWrapper::IsInFreeplay() {
    standin::world().enter(standin::op::kIsInFreeplay);
    return standin::world().inFreeplay();
}

CarWrapper GameWrapper::GetLocalCar() {
    standin::world().enter(standin::op::kGetLocalCar);
    return CarWrapper(reinterpret_cast<std::uintptr_t>(standin::world().car()));
}

void GameWrapper::RegisterDrawable(std::function<void(CanvasWrapper)> drawable) {
    standin::world().enter(standin::op::kRegisterDrawable);
    standin::world().registerDrawable(std::move(drawable));
}

ActorWrapper::ActorWrapper(std::uintptr_t address) : address_(address) {}

bool ActorWrapper::IsNull() {
    standin::world().enter(standin::op::kIsNull);
    return address_ == 0;
}

Vector ActorWrapper::GetLocation() {
    standin::world().enter(standin::op::kGetLocation);
    return standin::world().locationOf(carAt(address_));
}

RBActorWrapper::RBActorWrapper(std::uintptr_t address) : ActorWrapper(address) {}

void RBActorWrapper::AddForce(Vector& force, unsigned char forceMode) {
    standin::world().enter(standin::op::kAddForce,
                           [&] { return vectorText(force) + ", " + std::to_string(forceMode); });
    standin::world().applyForce(carAt(address()), force, forceMode);
}

VehicleWrapper::VehicleWrapper(std::uintptr_t address) : RBActorWrapper(address) {}

void VehicleWrapper::SetStickyForce(StickyForceData stickyForce) {
    standin::world().enter(standin::op::kSetStickyForce, [&] {
        return standin::formatFloat(stickyForce.Ground) + ", " +
               standin::formatFloat(stickyForce.Wall);
    });
    standin::world().setStickyForce(carAt(address()), stickyForce);
}

CarWrapper::CarWrapper(std::uintptr_t address) : VehicleWrapper(address) {
    standin::world().countHandle(standin::HandleKind::Car, 1);
}

CarWrapper::CarWrapper(const CarWrapper& other) : VehicleWrapper(other) {
    standin::world().copying(standin::op::kCarCopy, [] { return std::string("copy"); });
    standin::world().countHandle(standin::HandleKind::Car, 1);
}

CarWrapper& CarWrapper::operator=(const CarWrapper& other) = default;

CarWrapper::~CarWrapper() {
    standin::world().lifecycle(standin::op::kCarRelease, "");
    standin::world().countHandle(standin::HandleKind::Car, -1);
}
