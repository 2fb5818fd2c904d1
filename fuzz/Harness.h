#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "HostEvents.h"
#include "PluginRules.h"
#include "loader/PluginModule.h"
#include "standin/World.h"

// Drives the real module through the stand-in host with a sequence of host events: console
// changes, game state, canvas and text sizes, host operations made to throw, allocations made to
// fail, settings changed while a draw runs, draws, change callbacks, deleteMe and getPlugin,
// module unload and reload. After every event it checks what must always hold, and after every
// draw, console change and change callback it compares the host operations the plug-in made
// with those its model of the plug-in's rules predicts.
namespace floorlock::fuzz {

// What a run of the harness found broken: the event, what broke and, for a difference from the
// model, both lists of calls.
class HarnessFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A host operation armed to throw on one of its calls.
struct ArmedFault {
    std::string operation;
    int count = 0;
};

// Why the operations a call made differ from those the model predicts, or empty. `fault` is
// the fault armed for the call and `fired` whether it fired; `cutAnywhere` says the call may have
// been cut at any point (a failed copy of a handle or a failed allocation), so that what it
// made must only begin as predicted.
std::string mismatchOf(const std::vector<std::string>& expected,
                       const std::vector<std::string>& actual,
                       const std::optional<ArmedFault>& fault, bool fired, bool cutAnywhere);

// The oracle shown to see wrong results: a push missed, a wrong sticky value, a wrong readout
// text, a call the model makes that never reached the host, and of a call that may be cut
// anywhere a call more than the model makes or a wrong one before the cut must each be found,
// and the right result pass. The problems of the oracle itself, or none.
std::vector<std::string> oracleSelfCheck();

class Harness {
public:
    // A fresh host with the module at that path loaded and its plug-in made, as the host starts.
    explicit Harness(std::string modulePath);
    // Everything the input made goes with it, the host's storage included, so that an input
    // leaves no memory behind and leak detection stays meaningful for every run.
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    // Applies the events of the input, at most 256; throws HarnessFailure at the first broken.
    void run(Reader& input);
    std::size_t eventsApplied() const { return event_; }

private:
    struct AllocationFailure {
        int nth = 0;
    };

    void apply(Reader& input, Kind kind);
    // A console change to a setting, with the change callbacks the rules predict.
    void setCvar(Reader& input);
    // The canvas's text measure from now on: a size for each of the readout's three texts.
    void measureTexts(Reader& input);
    void applyHost(const std::function<void()>& call);
    std::size_t changeCallbackCount(const char* name) const;
    void predictCallbacks(std::size_t callbacks);
    void callChangeCallbacks(Reader& input);
    void armChange();
    void changeOrWait();
    void compare(bool thrown, bool allocationFailed) const;
    [[noreturn]] void broken(const std::string& what) const;
    void check() const;
    void makePlugin();
    void removePlugin();

    std::string modulePath_;
    standin::World& world_ = standin::world();
    std::optional<loader::PluginModule> module_;
    bool alive_ = false;
    Vector2 canvasSize_{1920, 1080};
    std::size_t event_ = 0;
    // none: an event the model does not predict
    std::optional<std::vector<std::string>> expected_;
    std::optional<ArmedFault> fault_;
    std::optional<rules::ChangeDuring> change_;
    int changeCallsLeft_ = 0;
    std::optional<AllocationFailure> allocationFailure_;
};

}  // namespace floorlock::fuzz
