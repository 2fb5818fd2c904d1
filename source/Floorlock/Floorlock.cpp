#include "Floorlock.h"

#include <memory>
#include <utility>

#include "RecordSourceFile.h"

// What the host sees of the module: its record `exports` and the two entry functions that
// make and release the one plug-in object.

namespace {

// The module's one owning handle. Its storage is zero until getPlugin fills it, so it needs no
// start-up code; its static destructor destroys it when the module is unloaded.
std::shared_ptr<Floorlock> pluginSingleton;

}  // namespace

extern "C" {

std::shared_ptr<Floorlock>* getPlugin() {
    if (!pluginSingleton) {
        // A separate control block made for the concrete class: whoever lets go last destroys
        // a Floorlock, never a bare base class without a virtual destructor.
        pluginSingleton = std::shared_ptr<Floorlock>(new Floorlock());
    }
    return &pluginSingleton;
}

void deleteMe() {
    if (!pluginSingleton) {
        return;
    }
    // Empty the handle before the object can be destroyed, so that nothing destroyed with it
    // ever sees a half-released handle.
    std::shared_ptr<Floorlock> released = std::move(pluginSingleton);
    released.reset();
}

const floorlock::PluginRecord<Floorlock> exports = {
    floorlock::kSdkVersion,
    0,
    FLOORLOCK_RECORD_SOURCE_FILE,
    "Floorlock",
    FLOORLOCK_DISPLAY_TEXT,
    FLOORLOCK_VERSION_TEXT,
    floorlock::kPluginTypeFlags,
    0,
    &getPlugin,
    &deleteMe,
};

}  // extern "C"
