#include "hostprogram/session/Session.h"

#include "hostprogram/session/PluginExceptions.h"

#include <cmath>
#include <exception>
#include <utility>

namespace floorlock::hostprogram {

namespace {

constexpr Vector2 kScreen{1920, 1080};

bool boolSetting(const standin::World& host, const char* name) {
    const standin::Setting* setting = host.variables().find(name);
    // A setting that is not registered reads as false, and as 0 in the function below, so a
    // frame's state can be taken with no plug-in loaded.
    return setting != nullptr && standin::boolView(setting->value);
}

float floatSetting(const standin::World& host, const char* name) {
    const standin::Setting* setting = host.variables().find(name);
    return setting != nullptr ? setting->value : 0.0F;
}

}  // namespace

Session::Session(Options options) : world_(standin::world()), options_(std::move(options)) {
    // The world is fetched, not made here, so it is emptied before the module registers anything
    // in it.
    world_.reset();
    // The program never reads the host's log: logging would only grow it with every frame.
    world_.calls().setLogging(false);
    // C++ runs no destructor for an object whose constructor threw, so the cleanup has to be
    // called by hand before the exception goes on.
    try {
        mapAndLoad();
    } catch (...) {
        // The host's callbacks must not outlive the module's code, however the start ends.
        close();
        throw;
    }
}

Session::~Session() {
    // A run that got here without closing the session ended by an exception of its own, which
    // is what it reports.
    close();
}

std::vector<std::string> Session::close() {
    std::vector<std::string> problems;
    // Makes a second call harmless: after an explicit close, or after the module was unloaded, the
    // destructor finds nothing left to do.
    if (!module_) {
        return problems;
    }
    // The plug-in is released while its code is still mapped, as onUnload and deleteMe both run
    // inside the module.
    if (std::string thrown = releasePlugin(); !thrown.empty()) {
        problems.push_back(std::move(thrown));
    }
    // Unloading forgets the plug-in's callbacks and bound values, then unmaps the module.
    module_->unload();
    module_.reset();
    // Asked for after the unmapping, so that registrations tried by the module's static
    // destructors are reported too.
    for (std::string& refused : refusedWhileUnloading()) {
        problems.push_back(std::move(refused));
    }
    return problems;
}

std::vector<std::string> Session::refusedWhileUnloading() {
    std::vector<std::string> problems;
    for (const std::string& operation : world_.takeRefusedRegistrations()) {
        problems.push_back("the module called " + operation +
                           " while it was being unloaded; the host refused it, as the module's "
                           "code is gone once it is unmapped");
    }
    return problems;
}

std::string Session::releasePlugin() {
    if (!pluginLoaded_) {
        return "";
    }
    // Cleared before the plug-in is called, so that a later release cannot call onUnload a second
    // time, even if this one throws.
    pluginLoaded_ = false;
    std::string thrown;
    try {
        callPlugin("onUnload", [this] { module_->plugin()->onUnload(); });
    } catch (const PluginThrew& error) {
        thrown = error.what();
    }
    // Runs whether or not onUnload threw, since the exception was caught and kept as text.
    module_->deleteMe();
    return thrown;
}

void Session::loadPlugin() {
    try {
        // A ConfigError leaves the plug-in loaded, so that path is marked as well. Any other
        // exception passes without a mark, because nothing was loaded.
        mapAndLoad();
    } catch (const ConfigError&) {
        mark("plugin loaded");
        throw;
    }
    mark("plugin loaded");
}

void Session::mapAndLoad() {
    // Unloading just the plug-in leaves the module mapped, and a later load reuses it. It is
    // mapped anew only after the module itself was unloaded.
    if (!module_) {
        module_.emplace(options_.modulePath, loader::servicesOf(world_));
    }
    try {
        callPlugin("getPlugin", [this] { module_->create(); });
    } catch (const PluginThrew&) {
        world_.forgetPlugin();
        throw;
    }
    try {
        callPlugin("onLoad", [this] { module_->plugin()->onLoad(); });
    } catch (const PluginThrew&) {
        // What a half-loaded plug-in registered must not be called once it is gone.
        module_->deleteMe();
        world_.forgetPlugin();
        throw;
    }
    // Set before the config is read, because a ConfigError from there leaves the plug-in running,
    // and it must still get its onUnload later.
    pluginLoaded_ = true;
    if (options_.configPath.empty()) {
        return;
    }
    ConfigReading reading;
    try {
        reading = readConfig(
            options_.configPath, world_,
            [this](std::string_view name, std::string_view text, std::string& thrown) {
                return applySetting(name, text, thrown);
            },
            system());
    } catch (const ConfigError&) {
        // Not read now: a later writeconfig would lose what it holds.
        configReadWhole_ = false;
        throw;
    }
    // One incomplete reading keeps this false through later loads, even if they read the whole
    // file, as the conjunction cannot turn it back to true.
    configReadWhole_ = configReadWhole_ && reading.whole();
    configComments_ = reading.comments;
    for (std::string& problem : reading.problems) {
        configProblems_.push_back(std::move(problem));
    }
}

std::string Session::unloadPlugin() {
    std::string thrown = releasePlugin();
    // Follows the release, so the plug-in's registrations are still in place while onUnload runs.
    world_.forgetPlugin();
    mark("plugin unloaded");
    return thrown;
}

// Unlike close, this does not go through releasePlugin, so onUnload is not called from here.
std::vector<std::string> Session::unloadModule() {
    // Without deleteMe first the module's static destructors release the plug-in; unloading
    // forgets the plug-in's callbacks and bound values before that.
    pluginLoaded_ = false;
    module_->unload();
    module_.reset();
    mark("module unloaded");
    return refusedWhileUnloading();
}

const standin::Setting* Session::setting(std::string_view name) const {
    return world_.variables().find(name);
}

standin::ConsoleResult Session::applySetting(std::string_view name, std::string_view text,
                                             std::string& thrown) {
    standin::ConsoleResult result;
    try {
        // If the callback throws, the assignment to result never happens, so the handler sets ok
        // by hand. The caller then sees an accepted change, with the exception's text in thrown.
        callPlugin("change callback of " + std::string(name),
                   [&] { result = world_.variables().set(name, text); });
    } catch (const PluginThrew& error) {
        thrown = error.what();
        result.ok = true;
    }
    return result;
}

// Used for changes typed at the console, which leave a mark. Config lines go through applySetting
// directly and leave none.
standin::ConsoleResult Session::setSetting(std::string_view name, std::string_view text,
                                           std::string& thrown) {
    const standin::ConsoleResult result = applySetting(name, text, thrown);
    if (result.ok) {
        if (const standin::Setting* changed = setting(name)) {
            // The mark shows the text the setting holds after the change, which may differ from
            // the text typed.
            mark(changed->name + " " + changed->text);
        }
    }
    return result;
}

void Session::setFreeplay(bool on) {
    world_.game().setFreeplay(on);
    mark(on ? "free play on" : "free play off");
}

void Session::spawnCar(float height) {
    world_.game().spawnCar(Vector{0.0F, 0.0F, height});
    physics_.reset();
    // The next frame takes this flag and clears it. Its sample then stands apart in the history,
    // so the leap in height is not merged into the frames before it.
    carMoved_ = true;
    mark("car spawned at " + standin::formatFloat(height));
}

bool Session::placeCar(float height) {
    standin::Car* car = world_.game().car();
    if (car == nullptr) {
        return false;
    }
    car->location.Z = height;
    physics_.stop();
    carMoved_ = true;
    mark("car put at " + standin::formatFloat(height));
    return true;
}

bool Session::removeCar() {
    if (world_.game().car() == nullptr) {
        return false;
    }
    world_.game().removeCar();
    // Ends a boost along with the speed, so neither carries over to a car spawned later.
    physics_.reset();
    mark("car removed");
    return true;
}

bool Session::setBoosting(bool on) {
    if (world_.game().car() == nullptr) {
        return false;
    }
    physics_.setBoosting(on);
    mark(on ? "boost on" : "boost off");
    return true;
}

Session::Jump Session::jump() {
    const standin::Car* car = world_.game().car();
    if (car == nullptr) {
        return Jump::NoCar;
    }
    if (!physics_.jump(*car)) {
        return Jump::InTheAir;
    }
    mark("jump");
    return Jump::Jumped;
}

std::vector<std::string> Session::takeConfigProblems() {
    // Hands the list over and leaves an empty one behind, so each problem is reported once.
    return std::exchange(configProblems_, {});
}

void Session::mark(std::string text) {
    // Past the limit only a count grows, so a long session cannot fill memory with marks.
    if (marks_.size() < kMostMarks) {
        marks_.push_back(SessionMark{clock_, std::move(text)});
    } else {
        ++unmarkedChanges_;
    }
}

Session::FramesDrawn Session::drawFrames(std::uint64_t count, double rate) {
    FramesDrawn drawn;
    for (std::uint64_t frame = 0; frame < count; ++frame) {
        try {
            // A throwing drawable does not shorten the run: drawFrame raises PluginThrew after the
            // frame has been recorded, and the loop goes on.
            drawFrame(1.0 / rate);
        } catch (const PluginThrew& error) {
            // The old count is compared before it goes up, so only the first exception leaves its
            // frame number and text.
            if (drawn.threw++ == 0) {
                drawn.firstThrew = framesDrawn();
                drawn.what = error.what();
            }
        }
    }
    return drawn;
}

FrameState Session::state() const {
    FrameState state;
    state.pluginLoaded = pluginLoaded_;
    state.enabled = boolSetting(world_, "Floorlock_Enabled");
    state.render = boolSetting(world_, "Floorlock_Render");
    state.freeplay = world_.game().inFreeplay();
    state.threshold = floatSetting(world_, "Floorlock_HeightThreshold");
    state.force = floatSetting(world_, "Floorlock_DownwardForce");
    if (const standin::Car* car = world_.game().car()) {
        state.height = car->location.Z;
    }
    return state;
}

void Session::drawFrame(double seconds) {
    // A drawable that threw leaves the frame drawn all the same, with what it drew lost.
    standin::Canvas canvas;
    std::exception_ptr thrown;
    // The exception is held until the end of the frame, so the car, the clock and the samples
    // still move on by one frame.
    try {
        canvas = world_.drawing().drawFrame(kScreen);
    } catch (...) {
        thrown = std::current_exception();
    }
    // What the plug-in saw in this frame, before the car moves on.
    const FrameState state = this->state();
    // Pushes, as the frame's AddForce calls left them; a push of force 0 moves nothing.
    std::uint64_t pushed = 0;
    // Stays true only while every force seen is zero in all three axes. A frame without any push
    // leaves it true as well, which is why it is used below only together with pushed.
    bool forceless = true;
    if (standin::Car* car = world_.game().car()) {
        // Counts the frame, not its forces. Three pushes in one frame give 1 here but add 3 to the
        // total below.
        pushed = car->forces.empty() ? 0 : 1;
        for (const standin::AppliedForce& applied : car->forces) {
            forceless = forceless && applied.force.X == 0.0F && applied.force.Y == 0.0F &&
                        applied.force.Z == 0.0F;
        }
        pushes_ += car->forces.size();
        // Advancing the car empties its list of forces, so everything read from that list has to
        // come before this call.
        physics_.advance(*car, static_cast<float>(seconds));
    }
    clock_ += seconds;

    FrameSample sample;
    sample.time = clock_;
    sample.seconds = seconds;
    sample.moved = std::exchange(carMoved_, false);
    sample.actedFrames = acted(activityIn(state)) ? 1 : 0;
    sample.pushedFrames = pushed;
    sample.forcelessPushFrames = pushed != 0 && forceless ? 1 : 0;
    sample.threshold = state.threshold;
    if (const standin::Car* car = world_.game().car()) {
        sample.hasCar = true;
        // The height is the one after the move, while the threshold and the acted flag come from
        // the state taken before it.
        sample.height = car->location.Z;
        sample.lowest = car->location.Z;
        const bool aNumber = std::isfinite(sample.height);
        // Marked only at the change from a number to none, so a height that stays broken for 1000
        // frames leaves one mark.
        if (heightWasANumber_ && !aNumber) {
            mark("height not a number");
        }
        heightWasANumber_ = aNumber;
    }
    history_.add(sample);
    statistics_.add(sample);

    // Read after the sample was added, so the first frame is number 1 and a canvasFrame of 0 can
    // mean that none was chosen.
    const std::size_t number = statistics_.summary().frames;
    const bool chosen = options_.canvasFrame == number;
    // Without a chosen frame, the latest of the frames that drew the most lines.
    const bool latestDrawn = options_.canvasFrame == 0 && !canvas.drawn.empty() &&
                             (!kept_ || canvas.drawn.size() >= kept_->canvas.drawn.size());
    // With no frame chosen, frames drawing 4, 7, 7 and 5 lines leave the third one kept, as an
    // equal count replaces the older frame. The canvas is moved away here and must not be read
    // afterwards.
    if (chosen || latestDrawn) {
        kept_ = KeptFrame{std::move(canvas), number, clock_, state};
    }
    if (thrown) {
        throw PluginThrew("drawable", thrown);
    }
}

Summary Session::summary() const {
    Summary summary = statistics_.summary();
    if (const standin::Car* car = world_.game().car()) {
        // Taken from the car as it is at the time of the call, so without a car the summary keeps
        // the value the statistics gave it.
        summary.stickyForce = car->stickyForce;
    }
    return summary;
}

}  // namespace floorlock::hostprogram
