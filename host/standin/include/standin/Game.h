#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"
#include "standin/CallLog.h"

namespace floorlock::standin {

struct AppliedForce {
    Vector force;
    unsigned char mode = 0;
};

// The local car as the host keeps it: where it is, its sticky force and the pushes it was
// given (every AddForce since the car appeared, until someone uses them up). A car appears with
// the game's normal sticky force.
struct Car {
    static constexpr StickyForceData kNormalStickyForce{0.5F, 1.5F};
    Vector location;
    StickyForceData stickyForce = kNormalStickyForce;
    std::vector<AppliedForce> forces;
};

// The host game: whether it is in free play, and the local car.
class PLUGINSDK_API Game {
public:
    // `lock` is the world's one lock: plug-ins may reach the car on several threads.
    Game(std::mutex& lock, CallLog& calls) : lock_(lock), calls_(calls) {}
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void setFreeplay(bool inFreeplay);
    bool inFreeplay() const { return freeplay_; }
    void spawnCar(Vector location);
    void removeCar();
    Car* car() { return car_.get(); }
    const Car* car() const { return car_.get(); }
    // Not in free play, and no car.
    void clear();

    // The car's state as its handle reads and writes it, under the lock.
    Vector locationOf(const Car& car) const;
    void applyForce(Car& car, const Vector& force, unsigned char mode);
    void setStickyForce(Car& car, StickyForceData stickyForce);

private:
    std::mutex& lock_;
    CallLog& calls_;
    bool freeplay_ = false;
    std::unique_ptr<Car> car_;
};

}  // namespace floorlock::standin
