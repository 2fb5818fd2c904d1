// Reads its input as a sequence of host events and drives the real module through the stand-in
// host with them: console changes, game state, canvas sizes and measured text sizes, host
// operations made to throw, draws, change callbacks, deleteMe and getPlugin, module unload and
// reload. After every event it checks what must always hold, and after every draw, console
// change and change callback it compares the host operations the plug-in made with those its
// own model of the plug-in's rules predicts, a fault armed for that event included.
#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "HostEvents.h"
#include "PluginRules.h"
#include "loader/PluginModule.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::fuzz {
namespace {

using fuzz::Kind;

template <class Table>
const auto& pick(const Table& table, std::uint8_t choice) {
    return table[choice % table.size()];
}

[[noreturn]] void brokenAt(const char* what, std::size_t event) {
    std::fprintf(stderr, "invariant broken after event %zu: %s\n", event, what);
    std::abort();
}

// Host events applied over the whole run, reported when it ends.
std::size_t eventsApplied = 0;
std::chrono::steady_clock::time_point runStarted;

// A process that ran no input (the parent of several jobs) has nothing to report.
void reportEvents() {
    if (eventsApplied == 0) {
        return;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - runStarted).count();
    std::fprintf(stderr, "host events: %zu in %.0f s, %.0f per second\n", eventsApplied, seconds,
                 seconds > 0.0 ? static_cast<double>(eventsApplied) / seconds : 0.0);
}

class Harness {
public:
    Harness() {
        host_.reset();  // recording: the model's predictions are checked against the log
        module_.emplace(FLOORLOCK_MODULE_PATH);
        makePlugin();  // as the host starts: the plug-in created and loaded
    }

    // Everything the input made goes with it, the host's storage included, so that an input
    // leaves no memory behind and leak detection stays meaningful for every run.
    ~Harness() {
        if (module_) {
            removePlugin();
            module_->unload();
        }
        host_.reset();
    }

    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    void run(fuzz::Reader& input) {
        while (!input.empty() && event_ < 256) {
            ++event_;
            ++eventsApplied;
            host_.calls().clear();
            expected_.reset();
            fault_.reset();
            bool thrown = false;
            try {
                apply(input);
            } catch (const standin::HostFault&) {
                thrown = true;  // a host operation failed as armed, and the plug-in let it pass
            }
            compare(thrown);
            host_.calls().clearFaults();
            check();
        }
    }

private:
    struct ArmedFault {
        std::string operation;
        int count = 0;
    };

    void apply(fuzz::Reader& input) {
        switch (static_cast<Kind>(input.byte() % fuzz::kKinds)) {
            case Kind::SetCvar: {
                const char* name = pick(fuzz::kSettings, input.byte());
                const std::uint8_t choice = input.byte();
                // Either a text from the table or the shortest text of any float.
                const std::string text = (choice & 0x80) != 0
                                             ? standin::formatFloat(input.anyFloat())
                                             : std::string(pick(fuzz::kTexts, choice));
                const std::size_t callbacks = changeCallbackCount(name);
                expected_.emplace();  // the plug-in runs nothing on a change it did not subscribe
                // The callbacks see the value the host stored, as their bound value does; a
                // callback that fails still ran with it.
                standin::ConsoleResult result;
                try {
                    result = host_.variables().set(name, text);
                } catch (const standin::HostFault&) {
                    predictCallbacks(callbacks);
                    throw;
                }
                if (result.ok) {
                    predictCallbacks(callbacks);
                }
                break;
            }
            case Kind::Freeplay:
                host_.game().setFreeplay((input.byte() & 1) != 0);
                break;
            case Kind::Car:
                if ((input.byte() & 1) != 0) {
                    host_.game().spawnCar(Vector{0.0F, 0.0F, input.anyFloat()});
                } else {
                    host_.game().removeCar();
                }
                break;
            case Kind::CanvasSize:
                canvasSize_ = Vector2{input.anyInt(), input.anyInt()};
                break;
            case Kind::TextSizes: {
                std::vector<Vector2F> sizes;
                for (int text = 0; text < 3; ++text) {
                    sizes.push_back(Vector2F{input.anyFloat(), input.anyFloat()});
                }
                host_.drawing().setTextMeasure([sizes](const std::string& text, float, float) {
                    if (text.rfind("Floorlock", 0) == 0) {
                        return sizes[0];
                    }
                    return text.rfind("Height", 0) == 0 ? sizes[1] : sizes[2];
                });
                break;
            }
            case Kind::ArmFault: {
                const std::vector<std::string_view>& operations = fuzz::faultableOperations();
                const std::string operation(operations[input.byte() % operations.size()]);
                const int count = 1 + input.byte() % 4;
                host_.calls().failNext(operation, count);
                fault_ = ArmedFault{operation, count};
                // The fault stands for the next event only.
                applyArmed(input);
                break;
            }
            case Kind::Draw:
                expected_ = host_.drawing().drawableCount() == 0
                                ? std::vector<std::string>{}
                                : rules::draw(rules::observe(host_, canvasSize_));
                host_.drawing().drawFrame(canvasSize_);
                break;
            case Kind::ChangeCallbacks:
                callChangeCallbacks(input);
                break;
            case Kind::DeleteMe:
                removePlugin();
                break;
            case Kind::GetPlugin:
                // A plug-in made afresh loads as the rules say; one alive already stays.
                expected_ = alive_ ? std::vector<std::string>{} : rules::load();
                makePlugin();
                break;
            case Kind::Reload:
                removePlugin();
                module_->unload();
                module_.emplace(FLOORLOCK_MODULE_PATH);
                break;
        }
    }

    void applyArmed(fuzz::Reader& input) {
        if (!input.empty() && static_cast<Kind>(input.byte() % fuzz::kKinds) != Kind::ArmFault) {
            input.unread();  // the next event's own kind byte, read again by apply
            apply(input);
        }
    }

    std::size_t changeCallbackCount(const char* name) const {
        const standin::Setting* setting = host_.variables().find(name);
        return setting == nullptr ? 0 : setting->changeCallbacks.size();
    }

    // Only Floorlock_Enabled has the plug-in's callback; each call is one onEnabledChanged.
    void predictCallbacks(std::size_t callbacks) {
        const std::vector<std::string> one =
            rules::enabledChanged(rules::observe(host_, canvasSize_));
        for (std::size_t index = 0; index < callbacks; ++index) {
            expected_->insert(expected_->end(), one.begin(), one.end());
        }
    }

    void callChangeCallbacks(fuzz::Reader& input) {
        const char* name = pick(fuzz::kSettings, input.byte());
        const standin::Setting* setting = host_.variables().find(name);
        const std::string previous = pick(fuzz::kTexts, input.byte());
        expected_.emplace();
        if (setting == nullptr) {
            return;
        }
        predictCallbacks(setting->changeCallbacks.size());
        const auto callbacks = setting->changeCallbacks;
        for (const auto& callback : callbacks) {
            callback(previous, CVarWrapper(reinterpret_cast<std::uintptr_t>(setting)));
        }
    }

    // The making and copying of a handle: where it falls in a call is the compiler's business,
    // so a fault there is only known to cut the call somewhere.
    static bool isHandleCopy(std::string_view operation) {
        return operation == standin::op::kCVarCopy || operation == standin::op::kCarCopy ||
               operation == standin::op::kCanvasCopy;
    }

    void compare(bool thrown) const {
        const bool fired = fault_ && !host_.calls().faultArmed();
        if (fired && !thrown) {
            broken("a host operation threw, and the plug-in swallowed it");
        }
        if (!expected_) {
            return;
        }
        std::vector<std::string> actual;
        for (std::string& entry : host_.calls().operations()) {
            if (entry.rfind("host.", 0) != 0) {
                actual.push_back(std::move(entry));
            }
        }
        std::vector<std::string> expected = *expected_;
        if (fired && isHandleCopy(fault_->operation)) {
            if (actual.size() > expected.size() ||
                !std::equal(actual.begin(), actual.end(), expected.begin())) {
                mismatch("the calls before a failed handle copy", expected, actual);
            }
            return;
        }
        if (fault_ && !isHandleCopy(fault_->operation)) {
            // The armed call fails on its count-th occurrence, and nothing follows it.
            int seen = 0;
            const auto failing = std::find_if(expected.begin(), expected.end(), [&](const auto& c) {
                return c.rfind(fault_->operation + "(", 0) == 0 && ++seen == fault_->count;
            });
            if (failing != expected.end()) {
                expected.erase(failing + 1, expected.end());
                if (!fired) {
                    mismatch("a call the rules make never reached the host", expected, actual);
                }
            }
        }
        if (actual != expected) {
            mismatch("the host operations differ from the rules'", expected, actual);
        }
    }

    void mismatch(const char* what, const std::vector<std::string>& expected,
                  const std::vector<std::string>& actual) const {
        std::fprintf(stderr, "event %zu: %s\n", event_, what);
        if (fault_) {
            std::fprintf(stderr, "armed fault: %s, call %d\n", fault_->operation.c_str(),
                         fault_->count);
        }
        std::fprintf(stderr, "expected:\n");
        for (const std::string& entry : expected) {
            std::fprintf(stderr, "  %s\n", entry.c_str());
        }
        std::fprintf(stderr, "actual:\n");
        for (const std::string& entry : actual) {
            std::fprintf(stderr, "  %s\n", entry.c_str());
        }
        broken(what);
    }

    void makePlugin() {
        if (alive_) {
            return;
        }
        module_->create();
        alive_ = true;
        module_->load();  // may throw half-way; what it did stays in effect
    }

    void removePlugin() {
        if (!alive_) {
            return;
        }
        module_->deleteMe();
        alive_ = false;
        host_.forgetPlugin();  // the host stops calling a plug-in that is gone
    }

    [[noreturn]] void broken(const char* what) const { brokenAt(what, event_); }

    void check() const {
        if (host_.calls().liveHandles(standin::HandleKind::CVar) != 0) {
            broken("a CVarWrapper outlived its call");
        }
        if (host_.calls().liveHandles(standin::HandleKind::Car) != 0) {
            broken("a CarWrapper outlived its call");
        }
        if (host_.calls().liveHandles(standin::HandleKind::Canvas) != 0) {
            broken("a CanvasWrapper outlived its call");
        }
        const long services = alive_ ? 1 : 0;
        if (host_.calls().liveHandles(standin::HandleKind::SettingsService) != services ||
            host_.calls().liveHandles(standin::HandleKind::GameService) != services) {
            broken("service handles held by no plug-in, or dropped by a live one");
        }
        if (!host_.variables().boundValuesMatch()) {
            broken("a bound value differs from its setting");
        }
    }

    standin::World& host_ = standin::world();
    std::optional<loader::PluginModule> module_;
    bool alive_ = false;
    Vector2 canvasSize_{1920, 1080};
    std::size_t event_ = 0;
    std::optional<std::vector<std::string>> expected_;  // none: an event the model does not predict
    std::optional<ArmedFault> fault_;
};

}  // namespace
}  // namespace floorlock::fuzz

// The module stays mapped for the whole run, however often an input unloads and reloads it:
// libFuzzer keeps the addresses of the module's coverage counters, which must stay valid. An
// unload then leaves the module's function-local statics as they were.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (dlopen(FLOORLOCK_MODULE_PATH, RTLD_NOW | RTLD_NODELETE) == nullptr) {
        std::fprintf(stderr, "cannot keep %s mapped: %s\n", FLOORLOCK_MODULE_PATH, dlerror());
        std::abort();
    }
    floorlock::fuzz::runStarted = std::chrono::steady_clock::now();
    std::atexit(floorlock::fuzz::reportEvents);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    floorlock::fuzz::Reader input(data, size);
    floorlock::fuzz::Harness harness;
    harness.run(input);
    return 0;
}
