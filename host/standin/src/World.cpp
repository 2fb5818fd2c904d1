#include "standin/World.h"

#include <cstdint>

namespace floorlock::standin {

World& world() {
    static World instance;
    return instance;
}

void World::reset() {
    drawing_.clear();
    variables_.clear();
    game_.clear();
    calls_.reset();
}

std::shared_ptr<CVarManagerWrapper> World::makeSettingsService() {
    return std::make_shared<CVarManagerWrapper>(reinterpret_cast<std::uintptr_t>(this));
}

std::shared_ptr<GameWrapper> World::makeGameService() {
    return std::make_shared<GameWrapper>(reinterpret_cast<std::uintptr_t>(this));
}

void World::forgetPlugin() {
    drawing_.forgetPlugin();
    variables_.forgetPlugin();
    calls_.note("host.forgetPlugin", "");
}

}  // namespace floorlock::standin
