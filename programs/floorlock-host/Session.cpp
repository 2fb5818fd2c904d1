#include "Session.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>
#include <system_error>

#include "ConsoleWords.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace floorlock_host {

namespace {

namespace fs = std::filesystem;

constexpr Vector2 kScreen{1920, 1080};
constexpr double kDefaultFrameRate = 120.0;
constexpr std::string_view kPluginName = "floorlock";
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A message shows no more than this much of one thing typed.
constexpr std::size_t kLongestMessage = 240;

constexpr const char* kConsoleHelp = R"(console commands:
  Floorlock_HeightThreshold 200   set a setting     Floorlock_Enabled      show a setting
  toggle Floorlock_Enabled 0 1    flip a setting    writeconfig            save the settings
  plugin load floorlock | plugin unload floorlock   module unload
  freeplay on|off   car spawn [HEIGHT] | car remove | car height HEIGHT | car boost on|off
  jump
  frames COUNT [FPS]   draw COUNT frames (1 to 1000000) at FPS frames per second (default 120)
  echo TEXT   help   exit | quit   # comment
A config file may hold only settings and comments.
)";

// The last field stays false: a command that fails never stops the script.
Outcome failure(std::string message) {
    return {false, std::move(message), false};
}

// The C runtime's text for an errno value, without strerror's shared buffer.
std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// Moves a file over another in one step, the old one replaced.
bool replaceFile(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    // The C runtime's rename refuses to replace a file on Windows.
    if (MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0) {
        return true;
    }
    // The caller builds its message from errno, which the Windows call does not set, so a general
    // reason is put there.
    errno = EACCES;
    return false;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Accepts the text only if all of it is one number: "12x" stops before the x, "" and "+5" do not
// parse, and a value too big for long is out of range. "-5" does parse, so the caller has to check
// the range.
std::optional<long> parseCount(const std::string& text) {
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Refuses infinities and NaN, which would otherwise pass into the car's position and from there
// into the maxima and the history.
std::optional<float> parseFinite(const std::string& text) {
    const std::optional<float> value = standin::parseConsoleNumber(text);
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

std::string describe(const standin::Setting& setting) {
    return setting.name + " = " + standin::quote(setting.text) + " (default " +
           standin::quote(setting.defaultValue) + "): " + setting.description;
}

// Where writeconfig writes: through symbolic links to the file they name.
fs::path writeTarget(const std::string& configPath) {
    // Replacing a link by renaming over it would leave a plain file in its place and the real
    // config untouched, hence the search for the file at the end of the chain.
    std::error_code error;
    fs::path target = configPath;
    // The limit on hops ends the walk when links point at each other in a circle.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        // A relative link counts from the folder it lies in, not from the working directory:
        // a/b.cfg pointing at ../c.cfg becomes a/../c.cfg.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

}  // namespace

const char* consoleHelp() {
    return kConsoleHelp;
}

std::vector<std::string> hostConsoleCommands() {
    return {"toggle", "writeconfig", "plugin"};
}

Session::Session(Options options) : options_(std::move(options)) {
    standin::world().reset();
    // The program never reads the host's log: recording it would only grow with every frame.
    standin::world().setRecording(false);
    module_.emplace(options_.modulePath);
    // When a constructor throws, the destructor does not run, so the clean-up has to be called by
    // hand. It copes with a start that broke off anywhere: pluginLoaded_ tells whether there is a
    // plug-in to release before the module goes.
    try {
        loadPlugin();
    } catch (...) {
        // The host's callbacks must not outlive the module's code, however the start ends.
        close();
        throw;
    }
}

Session::~Session() {
    close();
}

// Can be called repeatedly: once module_ is empty, after an earlier close or after "module
// unload", there is nothing left to do.
void Session::close() {
    if (!module_) {
        return;
    }
    releasePlugin();
    // Unloading forgets the plug-in's callbacks and cells, then unmaps the module.
    module_->unload();
    module_.reset();
}

// onUnload comes first because it is called on the plug-in object, which deleteMe then gives up.
// With the flag cleared, a later call does nothing.
void Session::releasePlugin() {
    if (!pluginLoaded_) {
        return;
    }
    module_->plugin()->onUnload();
    module_->deleteMe();
    pluginLoaded_ = false;
}

// The flag is set before the config is read, so that a config error thrown from readConfig still
// finds the plug-in marked for release. The config comes last because a name the host does not
// know as a setting is refused there.
void Session::loadPlugin() {
    module_->create();
    module_->load();
    pluginLoaded_ = true;
    readConfig();
}

// The module itself stays loaded, so a following "plugin load" can create the plug-in again from
// the same module_.
void Session::unloadPlugin() {
    releasePlugin();
    // The host stops calling the plug-in's callbacks and drops its cells.
    standin::world().forgetPlugin();
}

// Has three kinds of result: no path or no file changes nothing, a file that cannot be opened
// throws SessionError, and a bad line inside a readable file only adds to configMessages_ while
// the remaining lines still take effect.
void Session::readConfig() {
    if (options_.configPath.empty()) {
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::status(options_.configPath, error);
    if (status.type() == fs::file_type::not_found) {
        return;  // no config yet: the settings keep their defaults
    }
    // Never read anything but a file, and never go on without a config that is there: the
    // next writeconfig would replace it with the defaults.
    if (error || status.type() != fs::file_type::regular) {
        throw SessionError("cannot read the config file " + options_.configPath +
                           (error ? ": " + error.message() : ": it is not a regular file"));
    }
    std::ifstream config(options_.configPath, std::ios::binary);
    if (!config) {
        throw SessionError("cannot read the config file " + options_.configPath + ": " +
                           reasonOf(errno));
    }
    std::ostringstream out;
    std::ostringstream errors;
    // While this is set, dispatch refuses whatever is not a setting and setOrShow leaves no marks,
    // so loading a config does not show up on the plot as something the script did.
    readingConfig_ = true;
    run(config, out, errors, options_.configPath + " line");
    readingConfig_ = false;
    std::istringstream messages(errors.str());
    for (std::string message; std::getline(messages, message);) {
        configMessages_.push_back(message);
    }
}

std::size_t Session::run(std::istream& script, std::ostream& out, std::ostream& errors,
                         const std::string& source) {
    std::size_t failures = 0;
    std::size_t number = 0;
    for (std::string line; readLine(script, line);) {
        ++number;
        if (number == 1 && line.rfind(kByteOrderMark, 0) == 0) {
            line.erase(0, kByteOrderMark.size());
        }
        const Outcome outcome = execute(line);
        if (!outcome.ok) {
            ++failures;
            errors << source << ' ' << number << ": " << outcome.output << '\n';
        } else if (!outcome.output.empty()) {
            out << outcome.output << '\n';
        }
        if (outcome.stop) {
            break;
        }
    }
    return failures;
}

Outcome Session::execute(std::string_view line) {
    const std::vector<std::string> words = splitWords(line);
    // A first word may be empty, typed as "", so its length is checked before its first character
    // is looked at. Such a line is not a comment and goes on to dispatch, while blank lines and
    // comments count as successes without output.
    if (words.empty() || (!words.front().empty() && words.front().front() == '#') ||
        words.front().rfind("//", 0) == 0) {
        return {};
    }
    Outcome outcome = dispatch(words, line);
    // Whatever of the line a message repeats is shown printable and cut to a line's length.
    if (!outcome.ok) {
        outcome.output = printable(outcome.output, kLongestMessage);
    }
    return outcome;
}

Outcome Session::dispatch(const std::vector<std::string>& words, std::string_view line) {
    const std::string& command = words.front();
    // Settings are looked up ahead of the built-in commands, so a setting that shared a command's
    // name would hide that command.
    const bool isSetting = standin::world().findSetting(command) != nullptr;
    if (readingConfig_ && !isSetting) {
        // A config keeps settings; anything else there would run each time it is loaded.
        return failure(shown(command) + " cannot be used in a config file: it holds settings only");
    }
    if (isSetting) {
        return setOrShow(words);
    }
    if (command == "exit" || command == "quit") {
        // With extra words this is a usage failure and not an exit, so the script goes on with the
        // next line.
        return words.size() == 1 ? Outcome{true, "", true} : failure("usage: " + command);
    }
    if (command == "help") {
        return {true, std::string(kConsoleHelp), false};
    }
    if (command == "toggle") {
        return toggle(words);
    }
    if (command == "writeconfig") {
        return words.size() == 1 ? writeConfig() : failure("usage: writeconfig");
    }
    if (command == "plugin") {
        return plugin(words);
    }
    if (command == "module") {
        if (words.size() != 2 || words[1] != "unload") {
            return failure("usage: module unload");
        }
        return unloadModule();
    }
    if (command == "freeplay") {
        return freeplay(words);
    }
    if (command == "car") {
        return car(words);
    }
    if (command == "jump") {
        if (words.size() != 1) {
            return failure("usage: jump");
        }
        const standin::Car* car = standin::world().car();
        if (car == nullptr) {
            return failure("there is no car to jump with");
        }
        return physics_.jump(*car) ? Outcome{} : failure("the car is in the air and cannot jump");
    }
    if (command == "frames") {
        return frames(words);
    }
    if (command == "echo") {
        // Takes the text from the line itself and not from the words, so quotes and runs of blanks
        // survive: echo a  "b" prints a  "b" as typed. Without any text the output is empty, and
        // run then prints no line at all.
        const std::size_t start = line.find("echo") + 4;
        const std::size_t text = line.find_first_not_of(" \t", start);
        return {true, text == std::string_view::npos ? "" : printable(line.substr(text), 1000),
                false};
    }
    return failure("unknown command " + shown(command) + " (help lists the commands)");
}

// Keeps at most kMostMarks marks, so that a long script cannot grow the list without end; later
// ones are only counted. The time is that of the last frame's end, so changes made between two
// frames share one time.
void Session::mark(std::string text) {
    if (marks_.size() < kMostMarks) {
        marks_.push_back(SessionMark{clock_, std::move(text)});
    } else {
        ++unmarkedChanges_;
    }
}

// Relies on dispatch having found words[0] among the settings; the pointer is not checked again
// here.
Outcome Session::setOrShow(const std::vector<std::string>& words) {
    const standin::Setting& setting = *standin::world().findSetting(words[0]);
    if (words.size() == 1) {
        return {true, describe(setting), false};
    }
    if (words.size() != 2) {
        return failure("usage: " + setting.name + " [value]");
    }
    const standin::ConsoleResult result = standin::world().setCvar(words[0], words[1]);
    if (result.ok && !readingConfig_) {
        // The text is read from the setting after the change, not from the word typed, so the mark
        // shows what the setting now holds.
        mark(setting.name + " " + setting.text);
    }
    return {result.ok, result.ok ? "" : result.message, false};
}

Outcome Session::toggle(const std::vector<std::string>& words) {
    if (words.size() != 4) {
        return failure("usage: toggle <variable> <value> <value>");
    }
    const standin::Setting* setting = standin::world().findSetting(words[1]);
    if (setting == nullptr) {
        return failure("Unknown console variable " + shown(words[1]));
    }
    const std::optional<float> first = standin::parseConsoleNumber(words[2]);
    const std::optional<float> second = standin::parseConsoleNumber(words[3]);
    if (!first || !second) {
        return failure("toggle needs two numbers, got " + shown(words[2]) + " and " +
                       shown(words[3]));
    }
    // As a key binding does: the first value, unless the variable holds it already.
    const std::string& next = setting->value == *first ? words[3] : words[2];
    const standin::ConsoleResult result = standin::world().setCvar(words[1], next);
    if (result.ok) {
        mark(setting->name + " " + setting->text);
    }
    return {result.ok, result.ok ? "" : result.message, false};
}

// Saves the settings flagged for it by writing a second file and then moving that over the config.
// Every way to fail before the move leaves the old config as it was, and failures of the file
// system are returned as an Outcome with the reason.
Outcome Session::writeConfig() const {
    if (options_.configPath.empty()) {
        return failure("this session has no config file (start it with --config PATH)");
    }
    std::ostringstream content;
    for (const std::string& name : standin::world().settingNames()) {
        const standin::Setting& setting = *standin::world().findSetting(name);
        if (setting.saveToConfig) {
            content << setting.name << ' ' << standin::quote(setting.text) << '\n';
        }
    }
    const fs::path target = writeTarget(options_.configPath);
    const std::string where = "cannot write the config file " + target.string();
    std::error_code error;
    const fs::file_status existing = fs::status(target, error);
    // A missing file is fine, as it will be created. A status that could not be obtained is
    // neither of the two types, so it is refused as well.
    if (existing.type() != fs::file_type::not_found && existing.type() != fs::file_type::regular) {
        return failure(where + ": it is not a regular file");
    }
    // Written beside the old file first, so that a failed write never leaves half a config.
    const fs::path partial = target.string() + ".partial";
    // Looks at the name itself without following it: opening a link for writing would empty the
    // file it points at, so a link under this name is refused.
    const fs::file_status inTheWay = fs::symlink_status(partial, error);
    if (inTheWay.type() != fs::file_type::not_found && inTheWay.type() != fs::file_type::regular) {
        return failure(where + ": " + partial.string() + " is in the way and is not a file");
    }
    {
        // The inner block closes the stream before the move, because Windows does not rename a
        // file that is held open this way.
        std::ofstream file(partial, std::ios::trunc | std::ios::binary);
        if (!file) {
            return failure(where + ": " + reasonOf(errno));
        }
        file << content.str();
        // Buffered text may reach the disk only now, so a full disk shows up here, while the old
        // config is still in place.
        if (!file.flush()) {
            // Read at once, since closing and removing the file may change errno.
            const std::string reason = reasonOf(errno);
            file.close();
            fs::remove(partial, error);
            return failure(where + ": " + reason);
        }
    }
    // The saved settings keep the file's permissions (a private config stays private).
    if (existing.type() == fs::file_type::regular) {
        fs::permissions(partial, existing.permissions(), error);
    }
    if (!replaceFile(partial.string(), target.string())) {
        const std::string reason = reasonOf(errno);
        fs::remove(partial, error);
        return failure(where + ": " + reason);
    }
    return {true, "wrote " + target.string(), false};
}

Outcome Session::plugin(const std::vector<std::string>& words) {
    if (words.size() != 3 || (words[1] != "load" && words[1] != "unload") ||
        words[2] != kPluginName) {
        return failure("usage: plugin load floorlock | plugin unload floorlock");
    }
    if (words[1] == "unload") {
        if (!pluginLoaded_) {
            return failure("floorlock is not loaded");
        }
        unloadPlugin();
        mark("plugin unloaded");
        return {true, "unloaded floorlock", false};
    }
    if (pluginLoaded_) {
        return failure("floorlock is loaded already");
    }
    // module_ is empty only after "module unload"; the module is then loaded again from the path
    // the session began with. After a mere "plugin unload" the one still there is used.
    if (!module_) {
        module_.emplace(options_.modulePath);
    }
    // Reads the config again as well. If that file can no longer be read, SessionError leaves this
    // command, and run with it, instead of a failed Outcome.
    loadPlugin();
    mark("plugin loaded");
    return {true, "loaded floorlock", false};
}

// Unlike close, takes the module away without calling onUnload or deleteMe, even when the plug-in
// is still loaded.
Outcome Session::unloadModule() {
    if (!module_) {
        return failure("the module is not loaded");
    }
    // Without deleteMe first the module's exit list releases the plug-in; unloading forgets
    // the plug-in's callbacks and cells first.
    pluginLoaded_ = false;
    module_->unload();
    module_.reset();
    mark("module unloaded");
    return {true, "unloaded the module", false};
}

Outcome Session::freeplay(const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
        return failure("usage: freeplay on|off");
    }
    const bool on = words[1] == "on";
    // Only a real change is marked; repeating "freeplay on" leaves nothing on the plot.
    if (on != standin::world().inFreeplay()) {
        mark(on ? "free play" : "free play ends");
    }
    standin::world().setFreeplay(on);
    return {};
}

Outcome Session::car(const std::vector<std::string>& words) {
    standin::World& host = standin::world();
    if (words.size() >= 2 && words[1] == "spawn" && words.size() <= 3) {
        float height = physics::kRestHeight;
        if (words.size() == 3) {
            const std::optional<float> parsed = parseFinite(words[2]);
            if (!parsed) {
                return failure(shown(words[2]) + " is not a height");
            }
            height = *parsed;
        }
        host.spawnCar(Vector{0.0F, 0.0F, height});
        // The motion worked out for an earlier car must not carry over to the new one.
        physics_.reset();
        // Stays set until the next drawFrame copies it into its record, which tells a jump in
        // height made by command from one the car travelled.
        carMoved_ = true;
        return {};
    }
    if (words.size() == 2 && words[1] == "remove") {
        if (host.car() == nullptr) {
            return failure("there is no car to remove");
        }
        host.removeCar();
        physics_.reset();
        return {};
    }
    if (words.size() == 3 && words[1] == "boost" && (words[2] == "on" || words[2] == "off")) {
        if (host.car() == nullptr) {
            return failure("there is no car to boost");
        }
        physics_.setBoosting(words[2] == "on");
        return {};
    }
    if (words.size() == 3 && words[1] == "height") {
        if (host.car() == nullptr) {
            return failure("there is no car to move");
        }
        const std::optional<float> parsed = parseFinite(words[2]);
        if (!parsed) {
            return failure(shown(words[2]) + " is not a height");
        }
        // Only the height changes; the car keeps its place on the ground.
        host.car()->location.Z = *parsed;
        physics_.stop();
        carMoved_ = true;
        mark("car put at " + words[2]);
        return {};
    }
    return failure(
        "usage: car spawn [height] | car remove | car height <height> | car boost on|off");
}

// Checks both arguments before the first frame, so a failed command has drawn nothing. Each frame
// lasts 1/rate seconds: "frames 240" at the default 120 advances the session by 2 seconds.
Outcome Session::frames(const std::vector<std::string>& words) {
    if (words.size() != 2 && words.size() != 3) {
        return failure("usage: frames <count> [frames per second]");
    }
    const std::optional<long> count = parseCount(words[1]);
    if (!count || *count < 1 || *count > kMostFramesAtOnce) {
        return failure(shown(words[1]) + " is not a frame count from 1 to " +
                       std::to_string(kMostFramesAtOnce));
    }
    double rate = kDefaultFrameRate;
    if (words.size() == 3) {
        const std::optional<float> parsed = parseFinite(words[2]);
        // The lower limit also keeps zero and negative rates out of the division below.
        if (!parsed || *parsed < 1.0F || *parsed > 1000.0F) {
            return failure(shown(words[2]) + " is not a frame rate from 1 to 1000");
        }
        rate = *parsed;
    }
    for (long frame = 0; frame < *count; ++frame) {
        drawFrame(1.0 / rate);
    }
    return {};
}

// The order matters: the plug-in draws and acts on the car as the last frame left it, then the
// physics moves the car, then the clock advances, and only then is the result recorded. A record
// therefore holds the height at the frame's end, while drawnAt holds the one the plug-in saw.
void Session::drawFrame(double seconds) {
    standin::World& host = standin::world();
    standin::Canvas canvas = host.drawFrame(kScreen);
    // Where the plug-in saw the car in this frame, before the car moves on.
    std::optional<float> drawnAt;
    if (standin::Car* car = host.car()) {
        drawnAt = car->location.Z;
        // Counted before advance, which is handed the car and may change it.
        pushes_ += car->forces.size();
        physics_.advance(*car, static_cast<float>(seconds));
    }
    clock_ += seconds;

    FrameRecord record;
    record.time = clock_;
    record.seconds = seconds;
    record.moved = carMoved_;
    carMoved_ = false;
    if (const standin::Car* car = host.car()) {
        record.hasCar = true;
        record.height = car->location.Z;
    }
    const standin::Setting* enabled = host.findSetting("Floorlock_Enabled");
    const standin::Setting* threshold = host.findSetting("Floorlock_HeightThreshold");
    // Without the plug-in its settings may be gone from the host; a missing switch then counts as
    // off and a missing threshold as 0.
    const bool on = pluginLoaded_ && enabled != nullptr && standin::boolView(enabled->value);
    // Needs free play besides the switch, whereas the summary below divides its times by the
    // switch alone. The two can differ outside free play.
    record.enforcing = on && host.inFreeplay();
    record.threshold = threshold != nullptr ? threshold->value : 0.0F;
    history_.add(record);

    ++summary_.frames;
    summary_.seconds = clock_;
    if (record.hasCar) {
        // The whole frame counts by the height at its end: 60 such frames of 1/120 s add 0.5 s to
        // one of the two totals, never to both.
        if (aboveThreshold(record.height, record.threshold)) {
            (on ? summary_.aboveWhileOn : summary_.aboveWhileOff) += seconds;
        }
        // The first height seen starts the maximum, so a car that stays below zero gets its true
        // highest value and not 0.
        summary_.highest = std::max(summary_.highest.value_or(record.height), record.height);
        if (on) {
            summary_.highestWhileOn =
                std::max(summary_.highestWhileOn.value_or(record.height), record.height);
        }
    }

    // Frames are numbered from 1, as the count was raised above, so a canvasFrame of 0 matches
    // none and can stand for no choice.
    const bool chosen = options_.canvasFrame == summary_.frames;
    // Without a chosen frame, the latest of the frames that drew the most lines.
    const bool latestDrawn = options_.canvasFrame == 0 && !canvas.drawn.empty() &&
                             (!kept_ || canvas.drawn.size() >= kept_->canvas.drawn.size());
    if (chosen || latestDrawn) {
        // The canvas is moved out here, so nothing after this may use it. When frames draw 3, 5, 5
        // and 4 lines in turn, the third is kept: an equal count replaces the kept one, a smaller
        // count does not.
        kept_ = KeptFrame{std::move(canvas), summary_.frames, clock_, drawnAt};
    }
}

// The sticky force is read from the car at the time of the call and not gathered frame by frame;
// without a car it stays empty, which printSummary reports as "no car".
Summary Session::summary() const {
    Summary summary = summary_;
    if (const standin::Car* car = standin::world().car()) {
        summary.stickyForce = car->stickyForce;
    }
    return summary;
}

void printSummary(const Summary& summary, std::ostream& out) {
    const auto number = [](double value) {
        std::ostringstream text;
        // The classic locale fixes the decimal point and leaves out digit grouping, so 1234.5
        // prints as 1234.50 wherever the program runs.
        text.imbue(std::locale::classic());
        text << std::fixed << std::setprecision(2) << value;
        return text.str();
    };
    out << "Session: " << summary.frames << (summary.frames == 1 ? " frame, " : " frames, ")
        << number(summary.seconds) << " s\n";
    out << "Above the height threshold: " << number(summary.aboveWhileOn)
        << " s with Floorlock on, " << number(summary.aboveWhileOff) << " s with it off\n";
    out << "Highest height: "
        << (summary.highest ? number(*summary.highest) : std::string("no car")) << " (while on: "
        << (summary.highestWhileOn ? number(*summary.highestWhileOn) : std::string("never on"))
        << ")\n";
    if (summary.stickyForce) {
        out << "Sticky force at the end: (" << standin::formatFloat(summary.stickyForce->Ground)
            << ", " << standin::formatFloat(summary.stickyForce->Wall) << ")\n";
    } else {
        out << "Sticky force at the end: no car\n";
    }
}

}  // namespace floorlock_host
