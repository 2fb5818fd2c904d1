/*
 * Holds the one world that handles reach and opens or closes registration for a plug-in: making a
 * service opens it, forgetPlugin closes it.
 */
#include "standin/World.h"

#include <cstdint>
#include <utility>

namespace floorlock::standin {

World& world() {
    static World instance;
    return instance;
}

// The log is reset after the parts that hold callbacks, so that whatever their destruction logs is
// wiped too.
void World::reset() {
    drawing_.clear();
    variables_.clear();
    game_.clear();
    calls_.reset();
    registrationsOpen_ = true;
    refused_.clear();
}

std::shared_ptr<CVarManagerWrapper> World::makeSettingsService() {
    auto service = std::make_shared<CVarManagerWrapper>(reinterpret_cast<std::uintptr_t>(this));
    registrationsOpen_ = true;
    return service;
}

std::shared_ptr<GameWrapper> World::makeGameService() {
    auto service = std::make_shared<GameWrapper>(reinterpret_cast<std::uintptr_t>(this));
    registrationsOpen_ = true;
    return service;
}

void World::forgetPlugin() {
    // Closed first, so that a registration tried while callbacks are being destroyed is refused
    // and recorded.
    registrationsOpen_ = false;
    drawing_.forgetPlugin();
    variables_.forgetPlugin();
    calls_.note("host.forgetPlugin", "");
}

bool World::takeRegistration(std::string_view operation) {
    if (registrationsOpen_) {
        return true;
    }
    refused_.emplace_back(operation);
    return false;
}

std::vector<std::string> World::takeRefusedRegistrations() {
    // Leaves the list empty, so each refusal is handed out once.
    return std::exchange(refused_, {});
}

}  // namespace floorlock::standin
