#include "Session.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <istream>
#include <ostream>
#include <sstream>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace floorlock_host {

namespace {

constexpr Vector2 kScreen{1920, 1080};
constexpr double kDefaultFrameRate = 120.0;
constexpr long kMostFramesAtOnce = 1'000'000;
constexpr std::string_view kPluginName = "floorlock";

Outcome failure(std::string message) {
    return {false, std::move(message)};
}

// Moves a file over another in one step, the old one replaced.
bool replaceFile(const std::string& from, const std::string& to) {
#if defined(_WIN32)
    // The C runtime's rename refuses to replace a file on Windows.
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

std::optional<long> parseCount(const std::string& text) {
    long value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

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

}  // namespace

std::vector<std::string> hostConsoleCommands() {
    return {"toggle", "writeconfig", "plugin"};
}

std::vector<std::string> splitWords(std::string_view line) {
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) {
            ++at;
        }
        if (at == line.size()) {
            break;
        }
        std::string word;
        if (line[at] == '"') {
            const std::size_t close = line.find('"', at + 1);
            const std::size_t end = close == std::string_view::npos ? line.size() : close;
            word = std::string(line.substr(at + 1, end - at - 1));
            at = close == std::string_view::npos ? line.size() : close + 1;
        } else {
            const std::size_t end = line.find_first_of(" \t\r", at);
            const std::size_t stop = end == std::string_view::npos ? line.size() : end;
            word = std::string(line.substr(at, stop - at));
            at = stop;
        }
        words.push_back(std::move(word));
    }
    return words;
}

Session::Session(Options options) : options_(std::move(options)) {
    standin::world().reset();
    module_.emplace(options_.modulePath);
    loadPlugin();
}

Session::~Session() {
    if (module_) {
        unloadPlugin();
        module_->unload();
    }
}

void Session::loadPlugin() {
    module_->create();
    module_->load();
    pluginLoaded_ = true;
    readConfig();
}

void Session::unloadPlugin() {
    if (!pluginLoaded_) {
        return;
    }
    module_->plugin()->onUnload();
    module_->deleteMe();
    // The host stops calling the plug-in's callbacks and drops its cells.
    standin::world().forgetPlugin();
    pluginLoaded_ = false;
}

void Session::readConfig() {
    if (options_.configPath.empty()) {
        return;
    }
    std::ifstream config(options_.configPath);
    if (!config) {
        return;  // no config yet: the settings keep their defaults
    }
    std::ostringstream out;
    std::ostringstream errors;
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
    for (std::string line; std::getline(script, line);) {
        ++number;
        const Outcome outcome = execute(line);
        if (!outcome.ok) {
            ++failures;
            errors << source << ' ' << number << ": " << outcome.output << '\n';
        } else if (!outcome.output.empty()) {
            out << outcome.output << '\n';
        }
    }
    return failures;
}

Outcome Session::execute(std::string_view line) {
    const std::vector<std::string> words = splitWords(line);
    if (words.empty() || words.front().front() == '#' || words.front().rfind("//", 0) == 0) {
        return {};
    }
    const std::string& command = words.front();
    if (command == "toggle") {
        return toggle(words);
    }
    if (command == "writeconfig") {
        return words.size() == 1 ? writeConfig() : failure("usage: writeconfig");
    }
    if ((command == "plugin" || command == "module") && readingConfig_) {
        // Loading reads the config, so a config that loads or unloads would never end.
        return failure(command + " commands cannot be used in a config file");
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
        if (standin::world().car() == nullptr) {
            return failure("there is no car to jump with");
        }
        return standin::world().jump() ? Outcome{}
                                       : failure("the car is in the air and cannot jump");
    }
    if (command == "frames") {
        return frames(words);
    }
    if (command == "echo") {
        const std::size_t start = line.find("echo") + 4;
        const std::size_t text = line.find_first_not_of(" \t", start);
        return {true, text == std::string_view::npos ? "" : std::string(line.substr(text))};
    }
    if (standin::world().findSetting(command) != nullptr) {
        return setOrShow(words);
    }
    return failure("unknown command " + standin::quote(command));
}

Outcome Session::setOrShow(const std::vector<std::string>& words) {
    const standin::Setting& setting = *standin::world().findSetting(words[0]);
    if (words.size() == 1) {
        return {true, describe(setting)};
    }
    if (words.size() != 2) {
        return failure("usage: " + setting.name + " [value]");
    }
    const standin::ConsoleResult result = standin::world().setCvar(words[0], words[1]);
    return {result.ok, result.ok ? "" : result.message};
}

Outcome Session::toggle(const std::vector<std::string>& words) {
    if (words.size() != 4) {
        return failure("usage: toggle <variable> <value> <value>");
    }
    const standin::Setting* setting = standin::world().findSetting(words[1]);
    if (setting == nullptr) {
        return failure("Unknown console variable " + standin::quote(words[1]));
    }
    const std::optional<float> first = standin::parseConsoleNumber(words[2]);
    const std::optional<float> second = standin::parseConsoleNumber(words[3]);
    if (!first || !second) {
        return failure("toggle needs two numbers, got " + standin::quote(words[2]) + " and " +
                       standin::quote(words[3]));
    }
    // As a key binding does: the first value, unless the variable holds it already.
    const std::string& next = setting->value == *first ? words[3] : words[2];
    const standin::ConsoleResult result = standin::world().setCvar(words[1], next);
    return {result.ok, result.ok ? "" : result.message};
}

Outcome Session::writeConfig() const {
    if (options_.configPath.empty()) {
        return failure("this session has no config file");
    }
    std::ostringstream content;
    for (const std::string& name : standin::world().settingNames()) {
        const standin::Setting& setting = *standin::world().findSetting(name);
        if (setting.saveToConfig) {
            content << setting.name << ' ' << standin::quote(setting.text) << '\n';
        }
    }
    // Written beside the old file first, so that a failed write never leaves half a config.
    const std::string partial = options_.configPath + ".partial";
    {
        std::ofstream file(partial, std::ios::trunc);
        file << content.str();
        if (!file.flush()) {
            static_cast<void>(std::remove(partial.c_str()));
            return failure("cannot write " + partial);
        }
    }
    if (!replaceFile(partial, options_.configPath)) {
        static_cast<void>(std::remove(partial.c_str()));
        return failure("cannot replace " + options_.configPath);
    }
    return {true, "wrote " + options_.configPath};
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
        return {true, "unloaded floorlock"};
    }
    if (pluginLoaded_) {
        return failure("floorlock is loaded already");
    }
    if (!module_) {
        module_.emplace(options_.modulePath);
    }
    loadPlugin();
    return {true, "loaded floorlock"};
}

Outcome Session::unloadModule() {
    if (!module_) {
        return failure("the module is not loaded");
    }
    // Without deleteMe first the module's exit list releases the plug-in.
    standin::world().forgetPlugin();
    pluginLoaded_ = false;
    module_->unload();
    module_.reset();
    return {true, "unloaded the module"};
}

Outcome Session::freeplay(const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
        return failure("usage: freeplay on|off");
    }
    standin::world().setFreeplay(words[1] == "on");
    return {};
}

Outcome Session::car(const std::vector<std::string>& words) {
    standin::World& host = standin::world();
    if (words.size() >= 2 && words[1] == "spawn" && words.size() <= 3) {
        float height = standin::physics::kRestHeight;
        if (words.size() == 3) {
            const std::optional<float> parsed = parseFinite(words[2]);
            if (!parsed) {
                return failure(standin::quote(words[2]) + " is not a height");
            }
            height = *parsed;
        }
        host.spawnCar(Vector{0.0F, 0.0F, height});
        return {};
    }
    if (words.size() == 2 && words[1] == "remove") {
        if (host.car() == nullptr) {
            return failure("there is no car to remove");
        }
        host.removeCar();
        return {};
    }
    if (words.size() == 3 && words[1] == "boost" && (words[2] == "on" || words[2] == "off")) {
        if (host.car() == nullptr) {
            return failure("there is no car to boost");
        }
        host.car()->boosting = words[2] == "on";
        return {};
    }
    if (words.size() == 3 && words[1] == "height") {
        if (host.car() == nullptr) {
            return failure("there is no car to move");
        }
        const std::optional<float> parsed = parseFinite(words[2]);
        if (!parsed) {
            return failure(standin::quote(words[2]) + " is not a height");
        }
        host.car()->location.Z = *parsed;
        host.car()->velocity.Z = 0.0F;
        return {};
    }
    return failure(
        "usage: car spawn [height] | car remove | car height <height> | car boost on|off");
}

Outcome Session::frames(const std::vector<std::string>& words) {
    if (words.size() != 2 && words.size() != 3) {
        return failure("usage: frames <count> [frames per second]");
    }
    const std::optional<long> count = parseCount(words[1]);
    if (!count || *count < 1 || *count > kMostFramesAtOnce) {
        return failure(standin::quote(words[1]) + " is not a frame count from 1 to " +
                       std::to_string(kMostFramesAtOnce));
    }
    double rate = kDefaultFrameRate;
    if (words.size() == 3) {
        const std::optional<float> parsed = parseFinite(words[2]);
        if (!parsed || *parsed < 1.0F || *parsed > 1000.0F) {
            return failure(standin::quote(words[2]) + " is not a frame rate from 1 to 1000");
        }
        rate = *parsed;
    }
    for (long frame = 0; frame < *count; ++frame) {
        drawFrame(1.0 / rate);
    }
    return {};
}

void Session::drawFrame(double seconds) {
    standin::World& host = standin::world();
    standin::Canvas canvas = host.drawFrame(kScreen);
    host.advance(static_cast<float>(seconds));
    clock_ += seconds;

    FrameRecord record;
    record.time = clock_;
    record.seconds = seconds;
    if (const standin::Car* car = host.car()) {
        record.hasCar = true;
        record.height = car->location.Z;
    }
    const standin::Setting* enabled = host.findSetting("Floorlock_Enabled");
    const standin::Setting* threshold = host.findSetting("Floorlock_HeightThreshold");
    record.enabled = pluginLoaded_ && enabled != nullptr && standin::boolView(enabled->value);
    record.threshold = threshold != nullptr ? threshold->value : 0.0F;
    frames_.push_back(record);

    const bool chosen = options_.canvasFrame == frames_.size();
    // Without a chosen frame, the latest of the frames that drew the most lines.
    const bool latestDrawn = options_.canvasFrame == 0 && !canvas.drawn.empty() &&
                             (!keptCanvas_ || canvas.drawn.size() >= keptCanvas_->drawn.size());
    if (chosen || latestDrawn) {
        keptCanvas_ = std::move(canvas);
        keptCanvasFrame_ = frames_.size();
    }
}

Summary Session::summary() const {
    Summary summary;
    summary.frames = frames_.size();
    summary.seconds = clock_;
    for (const FrameRecord& frame : frames_) {
        if (!frame.hasCar) {
            continue;
        }
        if (frame.height > frame.threshold) {
            (frame.enabled ? summary.aboveWhileOn : summary.aboveWhileOff) += frame.seconds;
        }
        summary.highest = std::max(summary.highest.value_or(frame.height), frame.height);
        if (frame.enabled) {
            summary.highestWhileOn =
                std::max(summary.highestWhileOn.value_or(frame.height), frame.height);
        }
    }
    if (const standin::Car* car = standin::world().car()) {
        summary.stickyForce = car->stickyForce;
    }
    return summary;
}

void printSummary(const Summary& summary, std::ostream& out) {
    const auto number = [](double value) {
        std::ostringstream text;
        text.imbue(std::locale::classic());
        text << std::fixed << std::setprecision(2) << value;
        return text.str();
    };
    out << "Session: " << summary.frames << " frames, " << number(summary.seconds) << " s\n";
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
