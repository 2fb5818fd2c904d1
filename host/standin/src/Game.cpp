/*
 * Keeps the simulated game state: the freeplay flag and at most one car, whose location and forces
 * are reached under lock_.
 */
#include "standin/Game.h"

#include "standin/LogText.h"

namespace floorlock::standin {

void Game::setFreeplay(bool inFreeplay) {
    freeplay_ = inFreeplay;
    calls_.note("host.setFreeplay", inFreeplay ? "true" : "false");
}

// A car already there is destroyed, so handles to it must not be used afterwards.
void Game::spawnCar(Vector location) {
    car_ = std::make_unique<Car>();
    car_->location = location;
    calls_.note("host.spawnCar", formatFloat(location.X) + ", " + formatFloat(location.Y) + ", " +
                                     formatFloat(location.Z));
}

void Game::removeCar() {
    car_.reset();
    calls_.note("host.removeCar", "");
}

// Logs nothing, unlike removeCar and setFreeplay.
void Game::clear() {
    car_.reset();
    freeplay_ = false;
}

Vector Game::locationOf(const Car& car) const {
    const std::lock_guard lock(lock_);
    return car.location;
}

// Forces pile up in call order, whereas setStickyForce replaces the earlier value.
void Game::applyForce(Car& car, const Vector& force, unsigned char mode) {
    const std::lock_guard lock(lock_);
    car.forces.push_back(AppliedForce{force, mode});
}

void Game::setStickyForce(Car& car, StickyForceData stickyForce) {
    const std::lock_guard lock(lock_);
    car.stickyForce = stickyForce;
}

}  // namespace floorlock::standin
