/*
 * Holds the state of the simulated host: settings with their bound cells and callbacks, the car,
 * the drawables, the log, the handle counts and the armed faults and actions. The wrapper classes
 * reach it through world() and carry raw addresses of what it owns, so settings and the car must
 * stay in place while their handles are used. Console changes come in through setCvar, and frames
 * through drawFrame, which lends a canvas to the drawables. mutex_ guards the log, the faults and
 * the actions, while settings and drawables are used without it.
 */
#include "standin/World.h"

#include "standin/Operations.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

namespace floorlock::standin {

namespace {

// Equal to the bit, so that a cell holding -0 for a setting of 0 counts as different; any two
// NaNs count as the same value.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

}  // namespace

// The magnitude decides, so -1 gives true and 0.5 gives false. A NaN fails the comparison and
// gives false.
bool boolView(float value) {
    return std::fabs(value) >= 1.0F;
}

// Gives the shortest text that reads back as the same float: 0.1F becomes 0.1 and 1.0F becomes 1.
// NaN is spelt out by hand because standard libraries differ in how they print it. The buffer is
// far longer than such a text, so the result needs no error check.
std::string formatFloat(float value) {
    if (std::isnan(value)) {
        return std::signbit(value) ? "-nan" : "nan";
    }
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string quote(std::string_view text) {
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}

// The whole text must be one number. 1.5x stops before the end and gives nothing, and so do an
// empty text, a leading space and a leading plus, which from_chars does not accept. The locale has
// no influence.
std::optional<float> parseConsoleNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    float value = 0.0F;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        // Beyond a float, the console rounds as a float does: a number too large saturates
        // to an infinity, one too small goes to zero, both keeping their sign.
        long double wide = 0.0L;
        const auto wider = std::from_chars(text.data(), end, wide, std::chars_format::general);
        const bool negative = text.front() == '-';
        if (wider.ec == std::errc{}) {
            // 1e40 fits the wider type and becomes an infinity as a float, while -1e-50 becomes
            // -0.
            return static_cast<float>(wide);
        }
        // Beyond even the widest type: the exponent's sign says which end.
        const std::size_t exponent = text.find_first_of("eE");
        // 1e9999 has no minus after the e and becomes an infinity; -1e-9999 has one and becomes
        // -0.
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() &&
                          text[exponent + 1] == '-';
        if (tiny) {
            return negative ? -0.0F : 0.0F;
        }
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

namespace {

std::shared_ptr<const TextMeasure> defaultMeasure() {
    return std::make_shared<const TextMeasure>(&World::defaultTextMeasure);
}

}  // namespace

World::World() : measure_(defaultMeasure()) {}
World::~World() = default;

World& world() {
    static World instance;
    return instance;
}

void World::reset() {
    // Destroying drawables and settings can release handles, and those releases write to the log
    // under mutex_. The lock is therefore taken only afterwards, and emptying the log last removes
    // their entries as well. The counts of live handles are not reset, because a handle may
    // outlive this call.
    std::vector<std::function<void(CanvasWrapper)>> drawables = std::move(drawables_);
    drawables.clear();
    settings_.clear();
    car_.reset();
    freeplay_ = false;
    measure_ = defaultMeasure();
    const std::lock_guard lock(mutex_);
    // Storage is given back too, so that a fresh host holds no memory of an earlier one.
    log_ = {};
    logComplete_ = true;
    faults_.clear();
    actions_.clear();
    armed_ = false;
    recording_ = true;
}

std::shared_ptr<CVarManagerWrapper> World::makeSettingsService() {
    return std::make_shared<CVarManagerWrapper>(reinterpret_cast<std::uintptr_t>(this));
}

std::shared_ptr<GameWrapper> World::makeGameService() {
    return std::make_shared<GameWrapper>(reinterpret_cast<std::uintptr_t>(this));
}

std::string World::unknownVariable(std::string_view name) {
    return "Unknown console variable " + quote(name);
}

ConsoleResult World::setCvar(std::string_view name, std::string_view text) {
    const auto found = settings_.find(name);
    if (found == settings_.end()) {
        return {false, unknownVariable(name)};
    }
    const Setting& setting = *found->second;
    const std::optional<float> parsed = parseConsoleNumber(text);
    // A text that is no number changes nothing: no cell is written, no callback runs and nothing
    // is logged.
    if (!parsed) {
        return {false,
                quote(text) + " is not a number; " + setting.name + " is still " + setting.text};
    }
    return setCvar(name, *parsed, text);
}

ConsoleResult World::setCvar(std::string_view name, float typed, std::string_view text) {
    const auto found = settings_.find(name);
    if (found == settings_.end()) {
        return {false, unknownVariable(name)};
    }
    Setting& setting = *found->second;
    // A NaN fails both the < and the > test below and would slip past the bounds, so it is refused
    // when either bound exists. Without bounds it is accepted.
    if (std::isnan(typed) && (setting.hasMin || setting.hasMax)) {
        return {false, quote(text) + " lies within no bounds; " + setting.name + " is still " +
                           setting.text};
    }
    float value = typed;
    bool clamped = false;
    if (setting.hasMin && value < setting.min) {
        value = setting.min;
        clamped = true;
    }
    if (setting.hasMax && value > setting.max) {
        value = setting.max;
        clamped = true;
    }
    std::string previousText = std::move(setting.text);
    // Input within the bounds keeps its spelling, so 1.50 stays 1.50. With a maximum of 5, typing
    // 7.5 stores the value 5 and the text 5.
    setting.text = clamped ? formatFloat(value) : std::string(text);
    setting.value = value;
    // Logged before any callback runs, so that what a callback does to the host appears after the
    // change that caused it.
    append("host.setCvar", setting.name + ", " + quote(setting.text), false);

    // Every cell first, then the callbacks: a callback reads the cell, never its arguments.
    for (const auto& cell : setting.boolCells) {
        *cell = boolView(value);
    }
    for (const auto& cell : setting.floatCells) {
        *cell = value;
    }
    // A callback may subscribe further callbacks; those wait for the next change.
    const std::vector<std::function<void(std::string, CVarWrapper)>> callbacks =
        setting.changeCallbacks;
    // There is no test for an unchanged value: setting a variable to what it already holds calls
    // the callbacks too.
    for (const auto& callback : callbacks) {
        callback(previousText, CVarWrapper(reinterpret_cast<std::uintptr_t>(&setting)));
    }
    // The text is read after the callbacks, so if one of them sets this variable again, the reply
    // shows that later text.
    std::string message = setting.name + " = " + quote(setting.text);
    if (clamped) {
        message += " (held to its bounds)";
    }
    return {true, message};
}

const Setting* World::findSetting(std::string_view name) const {
    const auto found = settings_.find(name);
    return found == settings_.end() ? nullptr : found->second.get();
}

std::vector<std::string> World::settingNames() const {
    std::vector<std::string> names;
    names.reserve(settings_.size());
    for (const auto& [name, setting] : settings_) {
        names.push_back(name);
    }
    return names;
}

// False as soon as one bound cell differs from its setting, as after a plug-in has written to the
// cell itself. A bool cell is compared through boolView, so a setting of 3 expects true.
bool World::cellsMatchSettings() const {
    for (const auto& [name, setting] : settings_) {
        for (const auto& cell : setting->boolCells) {
            if (*cell != boolView(setting->value)) {
                return false;
            }
        }
        for (const auto& cell : setting->floatCells) {
            if (!sameFloat(*cell, setting->value)) {
                return false;
            }
        }
    }
    return true;
}

void World::setFreeplay(bool inFreeplay) {
    freeplay_ = inFreeplay;
    append("host.setFreeplay", inFreeplay ? "true" : "false", false);
}

void World::spawnCar(Vector location) {
    // A car already there is destroyed, so handles to it hold a stale address and must not be
    // asked for its location or given forces.
    car_ = std::make_unique<Car>();
    car_->location = location;
    append(
        "host.spawnCar",
        formatFloat(location.X) + ", " + formatFloat(location.Y) + ", " + formatFloat(location.Z),
        false);
}

void World::removeCar() {
    car_.reset();
    append("host.removeCar", "", false);
}

Canvas World::drawFrame(Vector2 size) {
    if (recording()) {
        append("host.drawFrame", std::to_string(size.X) + ", " + std::to_string(size.Y), false);
    }
    // The drawables share this one canvas in turn, so the colour and position left by one carry
    // over to the next.
    Canvas canvas;
    canvas.size = size;
    canvas.measure = measure_;
    // A drawable registered during the frame is first called in the next one.
    const std::vector<std::function<void(CanvasWrapper)>> drawables = drawables_;
    for (const auto& drawable : drawables) {
        drawable(CanvasWrapper(reinterpret_cast<std::uintptr_t>(&canvas)));
    }
    return canvas;
}

// Runs one drawable, chosen by registration order, on a fresh canvas and without a frame entry in
// the log. An index past the end throws std::out_of_range.
Canvas World::drawWith(std::size_t drawableIndex, Vector2 size) {
    const std::function<void(CanvasWrapper)>& drawable = drawables_.at(drawableIndex);
    Canvas canvas;
    canvas.size = size;
    canvas.measure = measure_;
    drawable(CanvasWrapper(reinterpret_cast<std::uintptr_t>(&canvas)));
    return canvas;
}

void World::setTextMeasure(TextMeasure measure) {
    measure_ = std::make_shared<const TextMeasure>(std::move(measure));
}

// Width counts bytes, not characters: five bytes at xScale 2 are ten glyph widths, and a two-byte
// UTF-8 letter is two glyphs wide. Line breaks add no height.
Vector2F World::defaultTextMeasure(const std::string& text, float xScale, float yScale) {
    return {static_cast<float>(text.size()) * kGlyphWidth * xScale, kGlyphHeight * yScale};
}

void World::forgetPlugin() {
    // Moved out first: destroying a callback may release the last share of a cell, whose
    // release must not find the host half-way through its own lists.
    std::vector<std::function<void(CanvasWrapper)>> drawables = std::move(drawables_);
    drawables_.clear();
    drawables.clear();
    for (auto& [name, setting] : settings_) {
        auto callbacks = std::move(setting->changeCallbacks);
        auto boolCells = std::move(setting->boolCells);
        auto floatCells = std::move(setting->floatCells);
        // The moved-out lists are destroyed at the end of each round, when the setting's own lists
        // are already empty. The setting itself stays, with its value and text.
        setting->changeCallbacks.clear();
        setting->boolCells.clear();
        setting->floatCells.clear();
    }
    append("host.forgetPlugin", "", false);
}

std::vector<std::string> World::log() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> entries;
    entries.reserve(log_.size());
    for (const LogEntry& entry : log_) {
        entries.push_back(entry.text);
    }
    return entries;
}

std::vector<std::string> World::operations() const {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> entries;
    for (const LogEntry& entry : log_) {
        if (!entry.lifecycle) {
            entries.push_back(entry.text);
        }
    }
    return entries;
}

void World::clearLog() {
    const std::lock_guard lock(mutex_);
    log_.clear();
    logComplete_ = true;
}

long World::liveHandles(HandleKind kind) const {
    return live_.at(static_cast<std::size_t>(kind)).load(std::memory_order_relaxed);
}

// The counts are read one after another, so while other threads make or release handles the sum is
// no exact snapshot.
long World::liveHandles() const {
    long total = 0;
    for (const std::atomic<long>& count : live_) {
        total += count.load(std::memory_order_relaxed);
    }
    return total;
}

namespace {

// A misspelt name would arm a fault or an action that never fires: refuse it.
void requireKnown(std::string_view operation) {
    if (!op::known(operation)) {
        throw std::invalid_argument("the stand-in has no host operation named " + quote(operation));
    }
}

}  // namespace

void World::failNext(std::string_view operation, int count) {
    requireKnown(operation);
    if (count < 1) {
        throw std::invalid_argument("a fault fires on a call from the first on, not " +
                                    std::to_string(count));
    }
    const std::lock_guard lock(mutex_);
    faults_[std::string(operation)] = count;
    armed_ = true;
}

bool World::faultArmed() const {
    const std::lock_guard lock(mutex_);
    return !faults_.empty();
}

void World::clearFaults() {
    const std::lock_guard lock(mutex_);
    faults_.clear();
    armed_ = !actions_.empty();
}

void World::append(std::string_view operation, std::string_view arguments, bool isLifecycle) {
    if (!recording()) {
        return;
    }
    std::string text;
    text.reserve(operation.size() + arguments.size() + 2);
    text += operation;
    text += '(';
    text += arguments;
    text += ')';
    const std::lock_guard lock(mutex_);
    log_.push_back(LogEntry{std::move(text), isLifecycle});
}

void World::whenCalled(std::string_view operation, std::function<void()> action) {
    requireKnown(operation);
    const std::lock_guard lock(mutex_);
    actions_[std::string(operation)] = std::move(action);
    armed_ = true;
}

void World::react(std::string_view operation) {
    if (!armed_.load(std::memory_order_relaxed)) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        const auto fault = faults_.find(operation);
        // A fault that fires goes first: the exception leaves before runAction is reached, so an
        // action armed for the same operation waits for a later call.
        if (fault != faults_.end() && --fault->second == 0) {
            faults_.erase(fault);
            armed_ = !faults_.empty() || !actions_.empty();
            throw HostFault("injected fault in " + std::string(operation));
        }
    }
    runAction(operation);
}

void World::runAction(std::string_view operation) {
    if (!armed_.load(std::memory_order_relaxed)) {
        return;
    }
    std::function<void()> action;
    {
        const std::lock_guard lock(mutex_);
        const auto found = actions_.find(operation);
        if (found == actions_.end()) {
            return;
        }
        // Taken out of the map before it runs and called without the mutex, so it fires once, may
        // call the host, and may arm a successor.
        action = std::move(found->second);
        actions_.erase(found);
        armed_ = !faults_.empty() || !actions_.empty();
    }
    action();
}

Vector World::locationOf(const Car& car) const {
    const std::lock_guard lock(mutex_);
    return car.location;
}

void World::applyForce(Car& car, const Vector& force, unsigned char mode) {
    // The push may move the list's storage, so calls from several threads have to take turns.
    const std::lock_guard lock(mutex_);
    car.forces.push_back(AppliedForce{force, mode});
}

void World::setStickyForce(Car& car, StickyForceData stickyForce) {
    const std::lock_guard lock(mutex_);
    car.stickyForce = stickyForce;
}

void World::lifecycle(std::string_view operation, std::string_view arguments) {
    // Handles are released in destructors, which must not throw: when memory runs out, the
    // release goes unlogged rather than ending the program.
    try {
        append(operation, arguments, true);
    } catch (const std::bad_alloc&) {
        logComplete_.store(false);
    }
    // Runs even if the entry could not be logged.
    runAction(operation);
}

void World::countHandle(HandleKind kind, long delta) {
    // Relaxed: counting must not order the threads it counts for, or a race between two
    // plug-in threads would hide behind the host's own synchronisation.
    live_.at(static_cast<std::size_t>(kind)).fetch_add(delta, std::memory_order_relaxed);
}

// The map holds settings by pointer, so a setting keeps its address while others are added; the
// wrappers depend on that.
Setting& World::registerSetting(Setting setting) {
    const auto found = settings_.find(setting.name);
    if (found != settings_.end()) {
        // The host keeps a variable declared before, with the value it has now.
        return *found->second;
    }
    const std::optional<float> parsed = parseConsoleNumber(setting.defaultValue);
    setting.text = setting.defaultValue;
    // A default that is no number gives the value 0, while the text stays as declared.
    setting.value = parsed.value_or(0.0F);
    // Copied first, because moving the setting into its new place takes its name along, and the
    // map needs a key of its own.
    std::string name = setting.name;
    auto [inserted, ok] =
        settings_.emplace(std::move(name), std::make_unique<Setting>(std::move(setting)));
    return *inserted->second;
}

void World::registerDrawable(std::function<void(CanvasWrapper)> drawable) {
    // Drawables are called in the order they were registered; one registered twice is called twice
    // per frame.
    drawables_.push_back(std::move(drawable));
}

}  // namespace floorlock::standin
