#include "Harness.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <sstream>
#include <string_view>
#include <utility>

#include "AllocationCounter.h"
#include "standin/Operations.h"

namespace floorlock::fuzz {

namespace {

template <class Table>
const auto& pick(const Table& table, std::uint8_t choice) {
    return table[choice % table.size()];
}

// The making and copying of a handle: where it falls in a call is the compiler's business, so a
// fault there is only known to cut the call somewhere.
bool isHandleCopy(std::string_view operation) {
    return operation == standin::op::kCVarCopy || operation == standin::op::kCarCopy ||
           operation == standin::op::kCanvasCopy;
}

std::string listed(const char* what, const std::vector<std::string>& calls) {
    std::string text = std::string(what) + ":\n";
    for (const std::string& entry : calls) {
        text += "  " + entry + "\n";
    }
    return text;
}

std::string difference(const char* what, const std::vector<std::string>& expected,
                       const std::vector<std::string>& actual) {
    return std::string(what) + "\n" + listed("expected", expected) + listed("actual", actual);
}

}  // namespace

std::string mismatchOf(const std::vector<std::string>& expected,
                       const std::vector<std::string>& actual,
                       const std::optional<ArmedFault>& fault, bool fired, bool cutAnywhere) {
    if (cutAnywhere || (fired && isHandleCopy(fault->operation))) {
        // What it made begins as the rules say, and is no longer: compared within both lists.
        if (std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first !=
            actual.end()) {
            return difference("the calls before the call was cut differ from the rules'", expected,
                              actual);
        }
        return "";
    }
    std::vector<std::string> predicted = expected;
    if (fault && !isHandleCopy(fault->operation)) {
        // The armed call fails on its count-th occurrence, and nothing follows it.
        int seen = 0;
        const auto failing = std::find_if(predicted.begin(), predicted.end(), [&](const auto& c) {
            return c.rfind(fault->operation + "(", 0) == 0 && ++seen == fault->count;
        });
        if (failing != predicted.end()) {
            predicted.erase(failing + 1, predicted.end());
            if (!fired) {
                return difference("a call the rules make never reached the host", predicted,
                                  actual);
            }
        }
    }
    if (actual != predicted) {
        return difference("the host operations differ from the rules'", predicted, actual);
    }
    return "";
}

std::vector<std::string> oracleSelfCheck() {
    rules::HostState state;
    state.enabled = true;
    state.render = true;
    state.heightThreshold = 350.0F;
    state.downwardForce = 3500.0F;
    state.freeplay = true;
    state.carHeight = 500.0F;
    state.canvasSize = Vector2{1920, 1080};
    state.measure = &standin::Drawing::defaultTextMeasure;
    const std::vector<std::string> right = rules::draw(state);

    std::vector<std::string> problems;
    const auto mustFind = [&](const char* what, std::vector<std::string> wrong) {
        if (mismatchOf(right, wrong, std::nullopt, false, false).empty()) {
            problems.push_back(std::string("the oracle does not see ") + what);
        }
    };
    const auto replaced = [&right](std::string_view from, const std::string& to) {
        std::vector<std::string> calls = right;
        for (std::string& entry : calls) {
            if (const std::size_t at = entry.find(from); at != std::string::npos) {
                entry.replace(at, from.size(), to);
            }
        }
        return calls;
    };
    std::vector<std::string> noPush;
    std::copy_if(right.begin(), right.end(), std::back_inserter(noPush), [](const auto& entry) {
        return entry.rfind(std::string(standin::op::kAddForce), 0) != 0;
    });
    mustFind("a push missed", noPush);
    mustFind("a wrong sticky value",
             replaced("SetStickyForce(0.5, -2)", "SetStickyForce(0.5, 1.5)"));
    mustFind("a wrong readout text", replaced("Threshold: 350.00", "Threshold: 350.0"));
    mustFind("a draw cut short", std::vector<std::string>(right.begin(), right.end() - 1));
    if (!mismatchOf(right, right, std::nullopt, false, false).empty()) {
        problems.emplace_back("the oracle finds fault with the right result");
    }
    if (mismatchOf(right, {}, ArmedFault{std::string(standin::op::kIsInFreeplay), 1}, false, false)
            .empty()) {
        problems.emplace_back("the oracle does not see an armed fault that never fired");
    }
    if (mismatchOf(right, {right.front()}, ArmedFault{std::string(standin::op::kIsInFreeplay), 1},
                   true, false)
            .size() != 0) {
        problems.emplace_back("the oracle finds fault with a call cut where its fault fired");
    }
    // A call that may be cut anywhere: what it made must begin as the rules say, and be no
    // longer than they say.
    const auto cut = [&right](const std::vector<std::string>& made) {
        return mismatchOf(right, made, std::nullopt, false, true);
    };
    if (!cut(std::vector<std::string>(right.begin(), right.begin() + 2)).empty()) {
        problems.emplace_back("the oracle finds fault with a call cut short where it may be");
    }
    std::vector<std::string> extra = right;
    extra.push_back(right.back());
    if (cut(extra).empty()) {
        problems.emplace_back("the oracle does not see a call more than the rules make");
    }
    if (cut(replaced("SetStickyForce(0.5, -2)", "SetStickyForce(0.5, 1.5)")).empty()) {
        problems.emplace_back("the oracle does not see a wrong call before a cut");
    }
    return problems;
}

Harness::Harness(std::string modulePath) : modulePath_(std::move(modulePath)) {
    world_.reset();  // recording: the model's predictions are checked against the log
    // In place: the fuzzer keeps one mapping of the module file for its whole run, where the
    // module's coverage counters stay (host_events_fuzzer.cpp).
    module_.emplace(modulePath_, loader::servicesOf(world_), loader::Mapping::InPlace);
    makePlugin();
}

Harness::~Harness() {
    if (module_) {
        removePlugin();
        module_->unload();
    }
    world_.reset();
}

void Harness::run(Reader& input) {
    while (!input.empty() && event_ < 256) {
        const auto kind = static_cast<Kind>(input.byte() % kKinds);
        // What comes with the next event: a fault, a change while it runs, an allocation that
        // fails.
        if (kind == Kind::ArmFault) {
            const std::vector<std::string_view>& operations = faultableOperations();
            fault_ = ArmedFault{std::string(pick(operations, input.byte())), 1 + input.byte() % 4};
            continue;
        }
        if (kind == Kind::ChangeDuring) {
            const char* setting = pick(kSettings, input.byte());
            const char* text = pick(kTexts, input.byte());
            const std::string_view operation = pick(changeTriggers(), input.byte());
            change_ =
                rules::ChangeDuring{std::string(operation), 1 + input.byte() % 8, setting, text};
            continue;
        }
        if (kind == Kind::FailAllocation) {
            allocationFailure_ = AllocationFailure{1 + input.byte() % 32};
            continue;
        }
        ++event_;
        world_.calls().clear();
        expected_.reset();
        if (fault_) {
            world_.calls().failNext(fault_->operation, fault_->count);
        }
        armChange();
        bool thrown = false;
        bool allocationFailed = false;
        try {
            apply(input, kind);
        } catch (const standin::HostFault&) {
            thrown = true;  // a host operation failed as armed, and the plug-in let it pass
        } catch (const std::bad_alloc&) {
            allocationFailed = true;  // memory ran out as armed, and the plug-in let it pass
        }
        // A change armed for an event other than a draw comes at a moment the model does not
        // follow: what the plug-in made is not compared, however the event ended.
        if (change_ && kind != Kind::Draw) {
            expected_.reset();
        }
        compare(thrown, allocationFailed);
        world_.calls().clearFaults();
        world_.calls().clearActions();
        fault_.reset();
        change_.reset();
        allocationFailure_.reset();
        check();
    }
}

// The change armed for this event: when the operation's occurrence-th call is logged, the
// console sets the setting, its bound values first, then its change callbacks.
void Harness::armChange() {
    if (!change_) {
        return;
    }
    changeCallsLeft_ = change_->occurrence;
    world_.calls().whenCalled(change_->operation, [this] { changeOrWait(); });
}

// An action runs once: one that must wait for a later call arms itself again.
void Harness::changeOrWait() {
    if (--changeCallsLeft_ > 0) {
        world_.calls().whenCalled(change_->operation, [this] { changeOrWait(); });
        return;
    }
    world_.variables().set(change_->setting, change_->text);
}

// A call into the host that may make the plug-in allocate: the allocation armed to fail does.
void Harness::applyHost(const std::function<void()>& call) {
    if (!allocationFailure_) {
        call();
        return;
    }
    instrumentation::AllocationCounter counter;
    counter.failAllocation(static_cast<std::size_t>(allocationFailure_->nth));
    call();
}

void Harness::apply(Reader& input, Kind kind) {
    switch (kind) {
        case Kind::SetCvar:
            setCvar(input);
            break;
        case Kind::Freeplay:
            world_.game().setFreeplay((input.byte() & 1) != 0);
            break;
        case Kind::Car:
            if ((input.byte() & 1) != 0) {
                world_.game().spawnCar(Vector{0.0F, 0.0F, input.anyFloat()});
            } else {
                world_.game().removeCar();
            }
            break;
        case Kind::CanvasSize:
            canvasSize_ = Vector2{input.anyInt(), input.anyInt()};
            break;
        case Kind::TextSizes:
            measureTexts(input);
            break;
        case Kind::Draw: {
            const rules::HostState state = rules::observe(world_, canvasSize_);
            expected_ = world_.drawing().drawableCount() == 0
                            ? std::vector<std::string>{}
                            : rules::draw(state, change_ ? &*change_ : nullptr);
            applyHost([&] { world_.drawing().drawFrame(canvasSize_); });
            break;
        }
        case Kind::ChangeCallbacks:
            callChangeCallbacks(input);
            break;
        case Kind::DeleteMe:
            removePlugin();
            break;
        case Kind::GetPlugin:
            // A plug-in made afresh loads as the rules say; one alive already stays.
            expected_ = alive_ ? std::vector<std::string>{} : rules::load();
            applyHost([&] { makePlugin(); });
            break;
        case Kind::Reload:
            removePlugin();
            module_->unload();
            module_.emplace(modulePath_, loader::servicesOf(world_), loader::Mapping::InPlace);
            break;
        case Kind::ArmFault:
        case Kind::ChangeDuring:
        case Kind::FailAllocation:
            break;
    }
}

void Harness::setCvar(Reader& input) {
    const char* name = pick(kSettings, input.byte());
    const std::uint8_t choice = input.byte();
    // Either a text from the table or the shortest text of any float.
    const std::string text = (choice & 0x80) != 0 ? standin::formatFloat(input.anyFloat())
                                                  : std::string(pick(kTexts, choice));
    const std::size_t callbacks = changeCallbackCount(name);
    expected_.emplace();  // the plug-in runs nothing on a change it did not subscribe
    // The callbacks see the value the host stored, as their bound value does; a callback that
    // fails still ran with it, and one cut by a failed allocation ran in part.
    standin::ConsoleResult result;
    try {
        applyHost([&] { result = world_.variables().set(name, text); });
    } catch (...) {
        predictCallbacks(callbacks);
        throw;
    }
    if (result.ok) {
        predictCallbacks(callbacks);
    }
}

void Harness::measureTexts(Reader& input) {
    std::vector<Vector2F> sizes;
    for (int text = 0; text < 3; ++text) {
        sizes.push_back(Vector2F{input.anyFloat(), input.anyFloat()});
    }
    world_.drawing().setTextMeasure([sizes](const std::string& text, float, float) {
        if (text.rfind("Floorlock", 0) == 0) {
            return sizes[0];
        }
        return text.rfind("Height", 0) == 0 ? sizes[1] : sizes[2];
    });
}

std::size_t Harness::changeCallbackCount(const char* name) const {
    const standin::Setting* setting = world_.variables().find(name);
    return setting == nullptr ? 0 : setting->changeCallbacks.size();
}

// Only Floorlock_Enabled has the plug-in's callback; each call is one onEnabledChanged.
void Harness::predictCallbacks(std::size_t callbacks) {
    const std::vector<std::string> one = rules::enabledChanged(rules::observe(world_, canvasSize_));
    for (std::size_t index = 0; index < callbacks; ++index) {
        expected_->insert(expected_->end(), one.begin(), one.end());
    }
}

void Harness::callChangeCallbacks(Reader& input) {
    const char* name = pick(kSettings, input.byte());
    const standin::Setting* setting = world_.variables().find(name);
    const std::string previous = pick(kTexts, input.byte());
    expected_.emplace();
    if (setting == nullptr) {
        return;
    }
    predictCallbacks(setting->changeCallbacks.size());
    const auto callbacks = setting->changeCallbacks;
    applyHost([&] {
        for (const auto& callback : callbacks) {
            callback(previous, CVarWrapper(reinterpret_cast<std::uintptr_t>(setting)));
        }
    });
}

void Harness::compare(bool thrown, bool allocationFailed) const {
    const bool fired = fault_ && !world_.calls().faultArmed();
    // Memory that ran out after the fault fired may end the call first.
    if (fired && !thrown && !allocationFailed) {
        broken("a host operation threw, and the plug-in swallowed it");
    }
    if (!expected_) {
        return;
    }
    std::vector<std::string> actual;
    for (std::string& entry : world_.calls().operations()) {
        if (entry.rfind("host.", 0) != 0) {
            actual.push_back(std::move(entry));
        }
    }
    // A failed allocation may be the host's own as well as the plug-in's: the call stops
    // wherever it came, or goes on where the host took it in its stride.
    const std::string mismatch =
        mismatchOf(*expected_, actual, fault_, fired, allocationFailed || allocationFailure_);
    if (!mismatch.empty()) {
        broken(mismatch);
    }
}

[[noreturn]] void Harness::broken(const std::string& what) const {
    std::ostringstream report;
    report << "event " << event_ << ": " << what;
    if (fault_) {
        report << "\narmed fault: " << fault_->operation << ", call " << fault_->count;
    }
    if (change_) {
        report << "\nchanged during the event: " << change_->setting << " " << change_->text
               << " at " << change_->operation << ", call " << change_->occurrence;
    }
    if (allocationFailure_) {
        report << "\nallocation " << allocationFailure_->nth << " failed";
    }
    throw HarnessFailure(report.str());
}

void Harness::check() const {
    const standin::CallLog& calls = world_.calls();
    if (calls.liveHandles(standin::HandleKind::CVar) != 0) {
        broken("a CVarWrapper outlived its call");
    }
    if (calls.liveHandles(standin::HandleKind::Car) != 0) {
        broken("a CarWrapper outlived its call");
    }
    if (calls.liveHandles(standin::HandleKind::Canvas) != 0) {
        broken("a CanvasWrapper outlived its call");
    }
    const long services = alive_ ? 1 : 0;
    if (calls.liveHandles(standin::HandleKind::SettingsService) != services ||
        calls.liveHandles(standin::HandleKind::GameService) != services) {
        broken("service handles held by no plug-in, or dropped by a live one");
    }
    if (!world_.variables().boundValuesMatch()) {
        broken("a bound value differs from its setting");
    }
}

void Harness::makePlugin() {
    if (alive_) {
        return;
    }
    module_->create();
    alive_ = true;
    module_->plugin()->onLoad();  // may throw half-way; what it did stays in effect
}

void Harness::removePlugin() {
    if (!alive_) {
        return;
    }
    module_->deleteMe();
    alive_ = false;
    world_.forgetPlugin();  // the host stops calling a plug-in that is gone
}

}  // namespace floorlock::fuzz
