/*
 * Builds the named inputs the fuzzer starts from. For events whose calls the rules can list, it
 * counts the operations in that list and writes inputs with a fault or a change of a setting armed
 * at their occurrences; sessions put together by hand cover longer play and extreme values. An
 * input starts from a fresh Writer, and the order inside it matters: setup first, then what is
 * armed, then directly the event it is meant for. The functions add to one StartingInputs object,
 * whose collection is moved out at the end.
 */
#include "StartingInputs.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HostEvents.h"
#include "PluginRules.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::fuzz {
namespace {

// Each operation of a list of host calls, with how many times it is called.
std::map<std::string, int> occurrencesOf(const std::vector<std::string>& calls) {
    // A sorted map, so the inputs come out in the same order on every run.
    std::map<std::string, int> counts;
    for (const std::string& call : calls) {
        // Cuts at the first bracket, so brackets within the arguments do no harm. A draw with the
        // readout and the warning counts kSetColor twice and kDrawString three times.
        ++counts[call.substr(0, call.find('('))];
    }
    return counts;
}

// Colons are not allowed in Windows file names, so "A::B" becomes "A--B".
std::string fileName(std::string text) {
    for (char& c : text) {
        if (c == ':') {
            c = '-';
        }
    }
    return text;
}

class StartingInputs {
public:
    // The bytes are copied, so the writer may be used further afterwards.
    void write(const std::string& name, const Writer& events) {
        inputs_.push_back(StartingInput{name, events.bytes()});
    }

    // One input for each occurrence (up to the four a fault can name) of each operation of the
    // calls: the setup, the fault, then the event that makes the calls.
    template <class Setup, class Trigger>
    void faultsAlong(const std::string& path, const std::vector<std::string>& calls, Setup setup,
                     Trigger trigger) {
        for (const auto& [operation, count] : occurrencesOf(calls)) {
            // The limit of four is armFault's own; a fifth occurrence would make it throw.
            for (int occurrence = 1; occurrence <= count && occurrence <= 4; ++occurrence) {
                Writer events;
                setup(events);
                // Armed after the setup, so that the setup's events do not use the fault up. An
                // operation outside faultableOperations throws here, so the lists handed in must
                // hold none.
                events.armFault(operation, occurrence);
                trigger(events);
                write(path + "-" + fileName(operation) + "-" + std::to_string(occurrence), events);
            }
        }
    }

    // One input for each setting changed at each occurrence of each operation of a draw.
    template <class Setup>
    void changesAlong(const std::string& path, const std::vector<std::string>& calls, Setup setup) {
        const std::vector<std::string_view>& triggers = changeTriggers();
        for (const auto& [operation, count] : occurrencesOf(calls)) {
            // changeDuring throws for an operation that is not a trigger, so such calls are passed
            // over.
            if (std::find(triggers.begin(), triggers.end(), operation) == triggers.end()) {
                continue;
            }
            // Eight is the most changeDuring accepts.
            for (int occurrence = 1; occurrence <= count && occurrence <= 8; ++occurrence) {
                // An operation called three times gives twelve inputs, four changes at each
                // occurrence. The texts must be spelled as in kTexts, or textIndex throws.
                for (const auto& [setting, text] : kChanges) {
                    Writer events;
                    setup(events);
                    // Must stand directly before the draw, because the change belongs to the event
                    // that follows it.
                    events.changeDuring(settingIndex(setting), textIndex(text), operation,
                                        occurrence);
                    events.draw();
                    write(path + "-change-" + setting + "-at-" + fileName(operation) + "-" +
                              std::to_string(occurrence),
                          events);
                }
            }
        }
    }

    // Leaves the collection moved from, so it is called once, after the last write.
    std::vector<StartingInput> take() { return std::move(inputs_); }

private:
    // A change of each setting that the draw shows: off, the readout off, a threshold above the
    // car, a force halfway between two hundredths.
    static constexpr std::pair<const char*, const char*> kChanges[] = {
        {"Floorlock_Enabled", "0"},
        {"Floorlock_Render", "0"},
        {"Floorlock_HeightThreshold", "2500"},
        {"Floorlock_DownwardForce", "0.125"}};

    std::vector<StartingInput> inputs_;
};

// One situation a draw can meet; with no car height the setup writes no spawn event.
struct DrawPath {
    const char* name;
    bool freeplay;
    std::optional<float> car;
    bool render;
};

// Looked up before main runs, so a name missing from kSettings ends the program at startup.
const std::size_t kEnabled = settingIndex("Floorlock_Enabled");
const std::size_t kRender = settingIndex("Floorlock_Render");
const std::size_t kThreshold = settingIndex("Floorlock_HeightThreshold");
const std::size_t kForce = settingIndex("Floorlock_DownwardForce");

void drawPaths(StartingInputs& inputs) {
    // The paths leave the draw at different depths: the first stops after the free-play question,
    // the second finds no car, 17 lies below the threshold of 350 and 500 above it, and the last
    // pushes without a readout.
    const DrawPath paths[] = {
        {"outside-freeplay", false, 500.0F, true},
        {"no-car", true, std::nullopt, true},
        {"car-below", true, 17.0F, true},
        {"car-above", true, 500.0F, true},
        {"car-above-readout-off", true, 500.0F, false},
    };
    for (const DrawPath& path : paths) {
        // Holds the path by reference, which is enough because the inputs are written within the
        // same turn of the loop.
        const auto setup = [&path](Writer& events) {
            events.setCvar(kEnabled, textIndex("1"));
            // Written only to switch it off, since load registers the readout with a default of
            // "1".
            if (!path.render) {
                events.setCvar(kRender, textIndex("0"));
            }
            events.freeplay(path.freeplay);
            if (path.car) {
                events.spawnCar(*path.car);
            }
        };
        // Must describe what the setup events bring about, or the occurrences counted from it
        // would not fit the draw. 350 and 3500 are the defaults load registers, which the setup
        // leaves alone.
        rules::HostState state;
        state.enabled = true;
        state.render = path.render;
        state.heightThreshold = 350.0F;
        state.downwardForce = 3500.0F;
        state.freeplay = path.freeplay;
        state.carHeight = path.car;
        state.canvasSize = Vector2{1920, 1080};
        // The readout calls this, so it has to be set. Sizes move the positions but do not alter
        // which operations are called or how often.
        state.measure = &standin::Drawing::defaultTextMeasure;
        std::vector<std::string> calls = rules::draw(state);
        // The drawable's copies of the canvas, which the rules leave to the compiler.
        calls.push_back(std::string(standin::op::kCanvasCopy) + "(copy)");
        // A second copy, so that the count is two and a fault is armed for either one.
        calls.push_back(std::string(standin::op::kCanvasCopy) + "(copy)");
        inputs.faultsAlong(std::string("draw-") + path.name, calls, setup,
                           [](Writer& events) { events.draw(); });
        // Asks the rules for the list again, without the canvas copies added above.
        inputs.changesAlong(std::string("draw-") + path.name, rules::draw(state), setup);
        // Each of the draw's first allocations failing, in the plug-in or the host.
        for (int nth = 1; nth <= 12; ++nth) {
            Writer events;
            setup(events);
            // Armed last before the draw, so that the setup's allocations are not counted. Twelve
            // inputs on each of five paths make sixty.
            events.failAllocation(nth).draw();
            inputs.write(std::string("draw-") + path.name + "-allocation-" + std::to_string(nth),
                         events);
        }
    }
}

// Runs the callback in two ways: through the console, where the setting is switched on first so
// that "0" is a real change, and directly, while the setting still has its default "0".
void changeCallback(StartingInputs& inputs) {
    rules::HostState off;
    off.enabled = false;
    off.carHeight = 17.0F;
    // Off and with a car, the list holds three calls, each made once, so either way gives three
    // inputs.
    const std::vector<std::string> calls = rules::enabledChanged(off);
    // Switched off at the console: the host writes the bound value, then calls back.
    inputs.faultsAlong(
        "switch-off", calls,
        [](Writer& events) { events.spawnCar(17.0F).setCvar(kEnabled, textIndex("1")); },
        [](Writer& events) { events.setCvar(kEnabled, textIndex("0")); });
    // Called back while off, as a host may at any time.
    inputs.faultsAlong(
        "callback-while-off", calls, [](Writer& events) { events.spawnCar(17.0F); },
        [](Writer& events) { events.changeCallbacks(kEnabled, textIndex("1")); });
}

// The plug-in is deleted first so that getPlugin makes it load again with the fault armed. The
// list has four registrations, four bindings, one callback and one drawable, which makes ten
// inputs.
void onLoad(StartingInputs& inputs) {
    inputs.faultsAlong(
        "load", rules::load(), [](Writer& events) { events.deleteMe(); },
        [](Writer& events) { events.getPlugin(); });
}

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Sessions as a player has them: enforcing and drawing, switching off, the plug-in made again.
void playSessions(StartingInputs& inputs) {
    // Draws twice in the same state, then once more with the car at 17, below the default
    // threshold of 350.
    inputs.write("session-enforce-and-draw", Writer()
                                                 .setCvar(kEnabled, textIndex("1"))
                                                 .freeplay(true)
                                                 .spawnCar(500.0F)
                                                 .draw()
                                                 .draw()
                                                 .spawnCar(17.0F)
                                                 .draw());
    // The rules count a NaN height as above, because 350 >= NaN is false, and an infinite one too.
    // The text "nan" is refused, so the last draw still has the old threshold.
    inputs.write("session-heights-that-are-no-number", Writer()
                                                           .setCvar(kEnabled, textIndex("1"))
                                                           .freeplay(true)
                                                           .spawnCar(kNaN)
                                                           .draw()
                                                           .spawnCar(kInf)
                                                           .draw()
                                                           .setCvar(kThreshold, textIndex("nan"))
                                                           .draw());
    // The draw after the switch-off should make no host call, while the callback after it should,
    // as the setting is off and a car is there.
    inputs.write("session-readout-and-switch-off", Writer()
                                                       .setCvar(kEnabled, textIndex("1"))
                                                       .freeplay(true)
                                                       .spawnCar(500.0F)
                                                       .draw()
                                                       .setCvar(kEnabled, textIndex("0"))
                                                       .draw()
                                                       .changeCallbacks(kEnabled, textIndex("1")));
    // Goes through deletion and reload before the first draw, then draws once between deleteMe and
    // getPlugin and once after. The setting, free play and the car are given once and not repeated
    // for the plug-in made again.
    inputs.write("session-reload-cycle", Writer()
                                             .deleteMe()
                                             .getPlugin()
                                             .reload()
                                             .getPlugin()
                                             .setCvar(kEnabled, textIndex("1"))
                                             .freeplay(true)
                                             .spawnCar(500.0F)
                                             .draw()
                                             .deleteMe()
                                             .draw()
                                             .getPlugin()
                                             .draw());
}

// Sessions at the edges of the host's values: sizes of any bits, every text of every setting,
// floats of any bits.
void edgeSessions(StartingInputs& inputs) {
    // By the rules the infinity and 3e9 become 2147483647, NaN becomes 0, -3e9 becomes
    // -2147483648, and the last two become 0. The odd negative width tests halving toward zero,
    // and the second draw goes to the ends of the integer range with the same text sizes.
    inputs.write("session-odd-sizes", Writer()
                                          .setCvar(kEnabled, textIndex("1"))
                                          .freeplay(true)
                                          .spawnCar(500.0F)
                                          .textSizes({kInf, kNaN, 3e9F, -3e9F, 1e-45F, -0.0F})
                                          .canvasSize(-1921, 0)
                                          .draw()
                                          .canvasSize(std::numeric_limits<std::int32_t>::max(),
                                                      std::numeric_limits<std::int32_t>::min())
                                          .draw());
    // Four settings with 28 texts give 112 changes. The last text, "350.125", is what the settings
    // are left with: held to 1 it leaves both switches on, and the car at 400 is above that
    // threshold. A new text at the end of kTexts would change this draw.
    Writer every;
    for (std::size_t setting = 0; setting < fuzz::kSettings.size(); ++setting) {
        for (std::size_t text = 0; text < fuzz::kTexts.size(); ++text) {
            every.setCvar(setting, text);
        }
    }
    inputs.write("session-every-text", every.freeplay(true).spawnCar(400.0F).draw());
    // Sends floats by their bits instead of texts of the table. The car is a quarter above the
    // threshold at first; then 1e19 is held to 2500, which puts the same car below it.
    inputs.write("session-floats-of-any-bits", Writer()
                                                   .setCvar(kEnabled, 1.0F)
                                                   .setCvar(kThreshold, 350.25F)
                                                   .setCvar(kForce, -0.0F)
                                                   .freeplay(true)
                                                   .spawnCar(350.5F)
                                                   .draw()
                                                   .setCvar(kThreshold, 1e19F)
                                                   .draw());
}

}  // namespace

// The order here sets only the order of the result, as no input builds on another. take has to
// come last because it empties the collection.
std::vector<StartingInput> startingInputs() {
    StartingInputs inputs;
    drawPaths(inputs);
    changeCallback(inputs);
    onLoad(inputs);
    playSessions(inputs);
    edgeSessions(inputs);
    return inputs.take();
}

}  // namespace floorlock::fuzz
