#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"
#include "standin/CallLog.h"
#include "standin/ConsoleVariables.h"
#include "standin/Drawing.h"
#include "standin/Game.h"
#include "standin/LogText.h"

// The stand-in host: one small, observable model of the host framework and its game, shared by
// the SDK library's handles, the modules that link it and the programs that load them.
namespace floorlock::standin {

class PLUGINSDK_API World {
public:
    World() = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Back to a fresh host: no settings, drawables or car, not in free play, an empty log and
    // no armed faults. Live handle counts are not touched: handles still alive stay counted.
    void reset();

    // The two services the host hands to a plug-in before onLoad. Each is a fresh share; its
    // release is logged, so a test sees when the plug-in gives it up.
    std::shared_ptr<CVarManagerWrapper> makeSettingsService();
    std::shared_ptr<GameWrapper> makeGameService();

    // What the host does when a plug-in goes away: it stops calling the plug-in's callbacks and
    // drops its shares of the bound values. Settings and their values stay. From then until
    // it makes the services of the next plug-in, it refuses every registration (a drawable, a
    // change callback, a bound value): whatever asks then, a module's static destructor while
    // the module is unmapped, would leave the host holding code that is gone.
    void forgetPlugin();

    // Whether a registration is taken now; false, it is refused and counted.
    bool takeRegistration(std::string_view operation);
    // The registrations refused since the last call, by operation name, and forgotten.
    std::vector<std::string> takeRefusedRegistrations();

    CallLog& calls() { return calls_; }
    const CallLog& calls() const { return calls_; }
    ConsoleVariables& variables() { return variables_; }
    const ConsoleVariables& variables() const { return variables_; }
    Game& game() { return game_; }
    const Game& game() const { return game_; }
    Drawing& drawing() { return drawing_; }
    const Drawing& drawing() const { return drawing_; }

private:
    // The one lock, of the call log and the car's state. The paths a draw takes while nothing
    // is logged or armed take none.
    std::mutex lock_;
    CallLog calls_{lock_};
    ConsoleVariables variables_{calls_};
    Game game_{lock_, calls_};
    Drawing drawing_{calls_};
    bool registrationsOpen_ = true;
    std::vector<std::string> refused_;
};

// The one host world of this process.
PLUGINSDK_API World& world();

}  // namespace floorlock::standin
