#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filewriter/System.h"
#include "hostprogram/session/CarPhysics.h"
#include "hostprogram/session/ConfigFile.h"
#include "hostprogram/session/FrameHistory.h"
#include "hostprogram/session/FrameState.h"
#include "hostprogram/session/SessionMark.h"
#include "hostprogram/session/Summary.h"
#include "loader/PluginModule.h"
#include "standin/World.h"

// A free-play session in the stand-in host: the module loaded by path as the host loads it,
// its plug-in's life cycle, and the frames the host draws. What the frames did is kept in
// memory that does not grow with the session's length.
namespace floorlock::hostprogram {

// The frame whose canvas a session keeps for its picture.
struct KeptFrame {
    standin::Canvas canvas;
    std::size_t number = 0;  // 1-based
    double time = 0.0;       // when the frame ended
    FrameState state;
};

class Session {
public:
    // The most frames one `frames` line draws.
    static constexpr std::uint64_t kMostFramesAtOnce = 1'000'000;
    // The most marks the plot shows; later ones are counted, not marked.
    static constexpr std::size_t kMostMarks = 64;

    struct Options {
        std::string modulePath;
        std::string configPath;       // read after loading, written by writeconfig; empty for none
        std::size_t canvasFrame = 0;  // the frame whose canvas to keep (1-based); 0: see below
        // Through which the session reads and writes its files.
        filewriter::System* system = &filewriter::realSystem();
    };

    // A session in the stand-in's one world (standin::world()), which the loader and the
    // handles reach too: there is no other. Resets it, loads the module, creates and loads its
    // plug-in, then reads the config file. Throws
    // loader::ModuleError for a module that cannot be used and ConfigError for a config file
    // that is there but cannot be read; either way nothing of the module is left behind.
    explicit Session(Options options);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // The stand-in world, to read: every change to it goes through the functions below.
    const standin::World& world() const { return world_; }
    // A console variable, or null.
    const standin::Setting* setting(std::string_view name) const;

    // --- the plug-in's life cycle, as the host's console drives it ---
    // What a call into the plug-in threw is caught where it crosses back into the host: a
    // call that threw leaves the plug-in released (and forgotten by the host) or, for onUnload,
    // released all the same, and says so.
    bool pluginLoaded() const { return pluginLoaded_; }
    bool moduleLoaded() const { return module_.has_value(); }
    // Maps the module if it is not, creates and loads the plug-in, then reads the config; a
    // plug-in loaded is marked on the plot. Throws loader::ModuleError for a module file that
    // cannot be used now, PluginThrew when getPlugin or onLoad threw (the plug-in is then
    // released) and ConfigError for a config that cannot be read (the plug-in stays loaded).
    void loadPlugin();
    // onUnload and deleteMe, then the host forgets the plug-in's callbacks and bound values,
    // marked; what onUnload threw, or empty.
    std::string unloadPlugin();
    // Unmaps the module without deleteMe, marked: its static destructors release the plug-in.
    // What the module asked of the host while it was unmapped, refused.
    std::vector<std::string> unloadModule();
    // Releases the plug-in and unmaps the module, once; what the plug-in threw meanwhile, and
    // what the module asked of the host while it was unmapped, refused.
    std::vector<std::string> close();

    // Sets a console variable as the console does, from the text typed (the console, toggle
    // and the config file alike), and marks the change on the plot; what a change callback
    // threw goes into `thrown`, with the setting changed all the same.
    standin::ConsoleResult setSetting(std::string_view name, std::string_view text,
                                      std::string& thrown);

    // --- the config file ---
    const std::string& configPath() const { return options_.configPath; }
    // False once a config line could not be read: writeconfig would then lose what it held.
    bool configReadWhole() const { return configReadWhole_; }
    // The comment lines of the config file as it was last read or written.
    std::size_t configComments() const { return configComments_; }
    // writeconfig replaced the config with one of settings only.
    void configWritten() { configComments_ = 0; }
    filewriter::System& system() const { return *options_.system; }
    // The config file's failed lines not yet taken, each as "PATH line N: ...".
    std::vector<std::string> takeConfigProblems();

    // --- the game, the car and the clock; each change marked on the plot ---
    void setFreeplay(bool on);
    // A car appears at that height, or is put there, at rest; the plot breaks its line there.
    void spawnCar(float height);
    // False when there is no car.
    bool placeCar(float height);
    bool removeCar();
    bool setBoosting(bool on);
    bool boosting() const { return physics_.boosting(); }
    bool hasCar() const { return world_.game().car() != nullptr; }
    enum class Jump { Jumped, NoCar, InTheAir };
    Jump jump();
    // Draws frames of 1/rate seconds each; a frame whose drawable threw is drawn all the same.
    // How many threw, and what the first of them threw.
    struct FramesDrawn {
        std::uint64_t threw = 0;
        std::size_t firstThrew = 0;  // the session's frame number
        std::string what;
    };
    FramesDrawn drawFrames(std::uint64_t count, double rate);
    // Marks what just happened on the plot, at the session's clock.
    void mark(std::string text);

    // --- what the session did ---
    Summary summary() const;
    const FrameHistory& history() const { return history_; }
    const std::vector<SessionMark>& marks() const { return marks_; }
    std::size_t unmarkedChanges() const { return unmarkedChanges_; }
    std::size_t framesDrawn() const { return statistics_.summary().frames; }
    // How many times the plug-in pushed the car.
    std::size_t pushes() const { return pushes_; }
    // What the plug-in can see now, as the next frame would find it.
    FrameState state() const;
    // The canvas of the frame chosen in the options, once it has been drawn; without a choice,
    // that of the latest frame among those that drew the most lines.
    const std::optional<KeptFrame>& keptFrame() const { return kept_; }

private:
    // onUnload, then deleteMe whatever onUnload did; what onUnload threw, or empty.
    std::string releasePlugin();
    // The registrations the host refused since the plug-in was forgotten, as messages.
    std::vector<std::string> refusedWhileUnloading();
    // What loadPlugin does, unmarked: the session's start is no event on the plot.
    void mapAndLoad();
    // The one way a setting changes: the host sets it and runs its change callbacks, what they
    // throw caught; the config file's lines take it unmarked.
    standin::ConsoleResult applySetting(std::string_view name, std::string_view text,
                                        std::string& thrown);
    void drawFrame(double seconds);

    standin::World& world_;
    Options options_;
    std::optional<loader::PluginModule> module_;
    bool pluginLoaded_ = false;
    bool configReadWhole_ = true;
    std::size_t configComments_ = 0;
    std::vector<std::string> configProblems_;
    CarPhysics physics_;
    bool carMoved_ = false;
    bool heightWasANumber_ = true;
    double clock_ = 0.0;
    SessionStatistics statistics_;
    std::size_t pushes_ = 0;
    FrameHistory history_;
    std::vector<SessionMark> marks_;
    std::size_t unmarkedChanges_ = 0;
    std::optional<KeptFrame> kept_;
};

}  // namespace floorlock::hostprogram
