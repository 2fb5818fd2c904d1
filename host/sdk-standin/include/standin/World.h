#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/CVarManagerWrapper.h"
#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/CanvasWrapper.h"
#include "bakkesmod/wrappers/GameWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"
#include "bakkesmod/wrappers/structs.h"

// The stand-in host: one small, observable model of the host framework and its game, shared by
// the SDK library's handles, the modules that link it and the programs that load them.
// MSVC warns of an exported class whose members or base are standard-library types that are
// not exported themselves (C4251, C4275). The library and everything that links it are built
// by one compiler against one shared C++ runtime, so both sides agree on those types.
#if defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4251 4275)
#endif

namespace floorlock::standin {

// Thrown by a host operation that a test armed with World::failNext.
class PLUGINSDK_API HostFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class HandleKind : std::size_t {
    CVar,
    Car,
    Canvas,
    SettingsService,
    GameService,
};
inline constexpr std::size_t kHandleKindCount = 5;

// One console variable as the host keeps it.
struct Setting {
    std::string name;
    std::string defaultValue;
    std::string description;
    bool searchable = false;
    bool hasMin = false;
    float min = 0.0F;
    bool hasMax = false;
    float max = 0.0F;
    bool saveToConfig = false;

    std::string text;    // the value as the console shows it
    float value = 0.0F;  // the value as bound float cells hold it

    std::vector<std::shared_ptr<bool>> boolCells;
    std::vector<std::shared_ptr<float>> floatCells;
    std::vector<std::function<void(std::string, CVarWrapper)>> changeCallbacks;
};

struct AppliedForce {
    Vector force;
    unsigned char mode = 0;
};

// The local car as the host keeps it: where it is, its sticky-force record and the pushes it
// was given (every AddForce since the car appeared, until someone uses them up).
struct Car {
    Vector location;
    StickyForceData stickyForce;
    std::vector<AppliedForce> forces;
};

using TextMeasure = std::function<Vector2F(const std::string& text, float xScale, float yScale)>;

struct DrawnText {
    std::string text;
    Vector2 position;
    LinearColor color;
    float xScale = 0.0F;
    float yScale = 0.0F;
};

// What one frame's canvas ended up with.
struct Canvas {
    Vector2 size;
    // How the host measures texts on it: its font, as it was for the frame.
    std::shared_ptr<const TextMeasure> measure;
    LinearColor color;
    Vector2 position;
    std::vector<DrawnText> drawn;
    // How often the host grew `drawn`: its own allocations in the frame, so that a count of
    // every allocation can be split into the host's and the drawable's.
    std::size_t hostAllocations = 0;
};

// The outcome of a console line: what it printed, or why it changed nothing.
struct ConsoleResult {
    bool ok = false;
    std::string message;
};

class PLUGINSDK_API World {
public:
    World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;
    ~World();

    // Back to a fresh host: no settings, drawables or car, not in free play, an empty log and
    // no armed faults. Live handle counts are not touched: handles still alive stay counted.
    void reset();

    // The two services the host hands to a plug-in before onLoad. Each is a fresh share; its
    // release is logged, so a test sees when the plug-in gives it up.
    std::shared_ptr<CVarManagerWrapper> makeSettingsService();
    std::shared_ptr<GameWrapper> makeGameService();

    // --- console ---
    // Sets a variable from text as a player types it: parsed as the host's console parses
    // numbers, held to the registered bounds, every bound cell written, then the change
    // callbacks called. An unknown name, a text that is no number, and nan for a variable with
    // bounds (it lies within none, and has no nearer bound) change nothing.
    ConsoleResult setCvar(std::string_view name, std::string_view text);
    // The same for a text whose number the caller has read already (the console's toggle reads
    // both of its values before it picks one).
    ConsoleResult setCvar(std::string_view name, float value, std::string_view text);
    // The console's answer to a name it does not know.
    static std::string unknownVariable(std::string_view name);
    const Setting* findSetting(std::string_view name) const;
    std::vector<std::string> settingNames() const;
    // True while every bound cell holds its setting's current value.
    bool cellsMatchSettings() const;

    // --- game ---
    void setFreeplay(bool inFreeplay);
    bool inFreeplay() const { return freeplay_; }
    void spawnCar(Vector location);
    void removeCar();
    Car* car() { return car_.get(); }
    const Car* car() const { return car_.get(); }

    // --- drawing ---
    std::size_t drawableCount() const { return drawables_.size(); }
    // Calls every drawable once with a fresh canvas of that size; returns what it holds after.
    Canvas drawFrame(Vector2 size);
    // Calls one drawable only: lets two plug-ins draw on two threads.
    Canvas drawWith(std::size_t drawableIndex, Vector2 size);
    void setTextMeasure(TextMeasure measure);
    // The default measure: every glyph kGlyphWidth wide at x-scale 1 and kGlyphHeight tall at
    // y-scale 1.
    static constexpr float kGlyphWidth = 9.0F;
    static constexpr float kGlyphHeight = 16.0F;
    static Vector2F defaultTextMeasure(const std::string& text, float xScale, float yScale);

    // What the host does when a plug-in goes away: it stops calling the plug-in's callbacks and
    // drops its shares of the plug-in's cells. Settings and their values stay.
    void forgetPlugin();

    // --- observation ---
    // Every host operation in order, with its arguments, e.g. `ActorWrapper::GetLocation()`.
    std::vector<std::string> log() const;
    // The same without the making, copying and releasing of handles.
    std::vector<std::string> operations() const;
    void clearLog();
    // False once a release could not be logged for want of memory, until the log is cleared.
    bool logComplete() const { return logComplete_.load(); }
    long liveHandles(HandleKind kind) const;
    long liveHandles() const;
    // The next `count`-th call of the operation (one of standin::op's names, as logged before
    // the parenthesis) throws HostFault. `count` 1 is the very next call. A name the stand-in
    // does not know, or a count below 1, throws std::invalid_argument.
    void failNext(std::string_view operation, int count = 1);
    void clearFaults();
    // True while a fault armed with failNext has not fired yet.
    bool faultArmed() const;
    // Runs the action once, as the host might between two of its own steps, when the operation
    // is next called: after it is logged, before it does its work. Releases of handles
    // (`GameWrapper::~GameWrapper`) take actions too, but never faults.
    void whenCalled(std::string_view operation, std::function<void()> action);

    // While off, nothing is logged and no log text is made, so that a benchmark measures the
    // host's own work; faults and actions still fire. On in a fresh world.
    void setRecording(bool recording) { recording_.store(recording); }
    bool recording() const { return recording_.load(std::memory_order_relaxed); }

    // --- used by the SDK's handles ---
    // Logs the call with the arguments `formatArguments()` gives, then throws if a fault is
    // armed for it and runs an action waiting for it.
    template <class Format>
    void enter(std::string_view operation, Format&& formatArguments) {
        if (recording()) {
            append(operation, formatArguments(), false);
        }
        react(operation);
    }
    void enter(std::string_view operation) {
        enter(operation, [] { return std::string(); });
    }
    // Logs a handle's copying, then throws if a fault is armed for it.
    template <class Format>
    void copying(std::string_view operation, Format&& formatArguments) {
        if (recording()) {
            append(operation, formatArguments(), true);
        }
        react(operation);
    }
    // Logs a handle's release and runs an action waiting for it; no fault fires here, since a
    // release cannot fail.
    void lifecycle(std::string_view operation, std::string_view arguments);
    void countHandle(HandleKind kind, long delta);
    Setting& registerSetting(Setting setting);
    void registerDrawable(std::function<void(CanvasWrapper)> drawable);
    const TextMeasure& textMeasure() const { return *measure_; }
    // The car's record as its handle reads and writes it, under the world's lock, since
    // plug-ins may draw on several threads.
    Vector locationOf(const Car& car) const;
    void applyForce(Car& car, const Vector& force, unsigned char mode);
    void setStickyForce(Car& car, StickyForceData stickyForce);

private:
    struct LogEntry {
        std::string text;
        bool lifecycle = false;
    };
    void append(std::string_view operation, std::string_view arguments, bool isLifecycle);
    void react(std::string_view operation);
    void runAction(std::string_view operation);

    // Guards the log, faults, actions and the car's record: plug-ins may draw on threads. The
    // paths a draw takes while nothing is recorded or armed take no lock.
    mutable std::mutex mutex_;
    std::vector<LogEntry> log_;
    std::map<std::string, int, std::less<>> faults_;
    std::map<std::string, std::function<void()>, std::less<>> actions_;
    std::atomic<bool> armed_{false};  // a fault or an action waits: only then look them up
    std::atomic<bool> recording_{true};
    std::atomic<bool> logComplete_{true};
    std::array<std::atomic<long>, kHandleKindCount> live_{};

    std::map<std::string, std::unique_ptr<Setting>, std::less<>> settings_;
    bool freeplay_ = false;
    std::unique_ptr<Car> car_;
    std::vector<std::function<void(CanvasWrapper)>> drawables_;
    // Shared with the canvases it measured, which keep it as it was for their frame.
    std::shared_ptr<const TextMeasure> measure_;
};

// The one host world of this process.
PLUGINSDK_API World& world();

// Formats for the log: floats in their shortest exact form, keeping the sign of zero and NaN.
PLUGINSDK_API std::string formatFloat(float value);
PLUGINSDK_API std::string quote(std::string_view text);

// Parses a number as the host's console does: the whole text, '.' as the decimal point,
// "inf" and "nan" included; nothing for any other text.
PLUGINSDK_API std::optional<float> parseConsoleNumber(std::string_view text);

// How a bool cell reads a setting's value: as the value truncated to an integer, non-zero
// meaning true, so that "0.5" is false and NaN, which has no integer, is false too.
PLUGINSDK_API bool boolView(float value);

}  // namespace floorlock::standin

#if defined(_MSC_VER)
#pragma warning(pop)
#endif
