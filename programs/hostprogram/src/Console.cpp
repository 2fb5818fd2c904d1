/*
 * Turns lines of text from a script or a prompt into actions on a session, with an Outcome that
 * says whether the line worked, what to print and whether to stop. run feeds lines to execute,
 * which splits them into words, skips blanks and comments and hands the rest to dispatch; dispatch
 * tries the session's settings first, then the built-in command words. The handlers check the form
 * of a line before they change the session, and a refused line becomes a failed Outcome with its
 * reason. The car, the settings and what is loaded live in the session, so a line's result depends
 * on the lines before it.
 */
#include "hostprogram/Console.h"

#include <cmath>
#include <optional>
#include <ostream>

#include "hostprogram/CarPhysics.h"
#include "hostprogram/ConfigFile.h"
#include "hostprogram/ConsoleWords.h"
#include "hostprogram/FileReplace.h"
#include "hostprogram/FileRules.h"
#include "hostprogram/MessageText.h"
#include "hostprogram/PluginExceptions.h"
#include "loader/PluginModule.h"

namespace floorlock::hostprogram {

namespace {

// Frames per second when `frames` is given a count alone. The help text below repeats the number
// by hand.
constexpr double kDefaultFrameRate = 120.0;
// The one name `plugin load` and `plugin unload` accept; the usage and result messages spell it
// out themselves.
constexpr std::string_view kPluginName = "floorlock";

// Shown by `help` and, after the usage text, by the program's own help. The limits quoted here are
// typed in, so they have to follow Session::kMostFramesAtOnce, kDefaultFrameRate and the range
// test in frames.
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

// The fields are ok, output and stop, in that order: a failed line does not ask the run to end.
Outcome failure(std::string message) {
    return {false, std::move(message), false};
}

// A finite number as the console reads it.
std::optional<float> parseFinite(const std::string& text) {
    const std::optional<float> value = standin::parseConsoleNumber(text);
    // Text that parses but gives nan or an infinity is refused too, so heights and frame rates
    // that come through here are finite. Values for settings do not pass through this function.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// A setting changed, and what its change callbacks threw, if anything.
Outcome thrownBy(const std::string& thrown, const standin::Setting& setting) {
    // Empty means that no callback threw. Otherwise the line counts as failed although the value
    // was accepted, so the message ends with the text the setting holds now.
    if (thrown.empty()) {
        return {};
    }
    return failure(thrown + "; " + setting.name + " is " + standin::quote(setting.text));
}

std::string describe(const standin::Setting& setting) {
    return setting.name + " = " + standin::quote(setting.text) + " (default " +
           standin::quote(setting.defaultValue) + "): " + setting.description;
}

}  // namespace

const char* consoleHelp() {
    return kConsoleHelp;
}

// Kept by hand beside dispatch, which handles these three among others; a name added here needs a
// branch there as well.
std::vector<std::string> hostConsoleCommands() {
    return {"toggle", "writeconfig", "plugin"};
}

// Reads until the script ends or a line asks to stop, and returns how many lines failed. A failure
// does not end the loop: its message goes to errors with the source and line number in front,
// while results go to out.
std::size_t Console::run(LineReader& script, std::ostream& out, std::ostream& errors,
                         const std::string& source) {
    std::size_t failures = 0;
    for (std::string line; script.next(line);) {
        const Outcome outcome = execute(line);
        if (!outcome.ok) {
            ++failures;
            errors << source << ' ' << script.number() << ": " << outcome.output << '\n';
        } else if (!outcome.output.empty()) {
            out << outcome.output << '\n';
        }
        if (outcome.stop) {
            break;
        }
    }
    return failures;
}

// Commands are chosen and checked by their words. The raw line goes along because echo repeats the
// text with its inner blanks and quotes, which splitting drops.
Outcome Console::execute(std::string_view line) {
    const std::vector<std::string> words = splitWords(line);
    // An empty line gives no words, and dispatch reads words.front(), so this test has to come
    // first.
    if (isBlankOrComment(words)) {
        return {};
    }
    Outcome outcome = dispatch(words, line);
    // What a message repeats of the line was cut where it went in; nothing else of it is cut,
    // and nothing of it reaches the terminal raw.
    if (!outcome.ok) {
        outcome.output = printableWhole(outcome.output);
    }
    return outcome;
}

Outcome Console::dispatch(const std::vector<std::string>& words, std::string_view line) {
    const std::string& command = words.front();
    // Settings are looked up before the built-in words, so a setting registered under a command's
    // name would hide that command.
    if (session_.setting(command) != nullptr) {
        return setOrShow(words);
    }
    if (command == "exit" || command == "quit") {
        // The last field is what makes run stop. With extra words, as in `exit now`, the line
        // fails and the session goes on.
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
        return words.size() == 1 ? jump() : failure("usage: jump");
    }
    if (command == "frames") {
        return frames(words);
    }
    if (command == "echo") {
        // What follows the command word as the line's words were read, quotes around it or not.
        return {true, printable(afterFirstWord(line), 1000), false};
    }
    return failure("unknown command " + shown(command) + " (help lists the commands)");
}

Outcome Console::setOrShow(const std::vector<std::string>& words) {
    // dispatch has just found this name among the settings, so the pointer is not null. One word
    // shows the setting and two set it; a value with blanks in it needs quotes to stay one word.
    const standin::Setting& setting = *session_.setting(words[0]);
    if (words.size() == 1) {
        return {true, describe(setting), false};
    }
    if (words.size() != 2) {
        return failure("usage: " + setting.name + " [value]");
    }
    std::string thrown;
    // There are two ways to fail: a refused value comes back in result, and what a change callback
    // threw comes back in thrown. Both have to be looked at.
    const standin::ConsoleResult result = session_.setSetting(words[0], words[1], thrown);
    if (!result.ok) {
        return failure(withTypedTextShown(result.message, words[1]));
    }
    return thrownBy(thrown, setting);
}

Outcome Console::toggle(const std::vector<std::string>& words) {
    if (words.size() != 4) {
        return failure("usage: toggle <variable> <value> <value>");
    }
    const standin::Setting* setting = session_.setting(words[1]);
    if (setting == nullptr) {
        return failure(standin::ConsoleVariables::unknownVariable(printable(words[1])));
    }
    // Both values are parsed before the setting is touched, so a bad second number refuses the
    // line even when the first is the one that would be used.
    const std::optional<float> first = standin::parseConsoleNumber(words[2]);
    const std::optional<float> second = standin::parseConsoleNumber(words[3]);
    if (!first || !second) {
        return failure("toggle needs two numbers, got " + shown(words[2]) + " and " +
                       shown(words[3]));
    }
    // As a key binding does: the first value, unless the variable holds it already.
    const bool holdsFirst = setting->value == *first;
    std::string thrown;
    // With `toggle X 0 1`, X at 0 takes 1, while X at 1 or at 5 takes 0. The word as typed is
    // passed on, not the parsed number.
    const std::string& typed = holdsFirst ? words[3] : words[2];
    const standin::ConsoleResult result = session_.setSetting(words[1], typed, thrown);
    if (!result.ok) {
        return failure(withTypedTextShown(result.message, typed));
    }
    return thrownBy(thrown, *setting);
}

// The checks go from the session's own state to the file's, and the write comes last, so a refusal
// on the way leaves the file untouched.
Outcome Console::writeConfig() {
    const std::string& path = session_.configPath();
    if (path.empty()) {
        return failure("this session has no config file (start it with --config PATH)");
    }
    if (!session_.configReadWhole()) {
        return failure("not writing the config file " + shownPath(path) +
                       ": this session could not read all of it (see its failed lines), so "
                       "writing it would lose what those lines held; it is kept as it was");
    }
    // Asked ahead of the write to give a precise reason. The file system can change in between, so
    // the result of replaceFile is checked as well. The message names writeTarget(path), the file
    // that would be replaced, and not a link to it.
    if (const FileCheck check = checkWritable(path); !check.ok()) {
        return failure("cannot write the config file " + shownPath(writeTarget(path).string()) +
                       ": " + check.reason + "; it is kept as it was");
    }
    // The settings are taken as they stand now. replaceFile fills a new file beside the target and
    // renames it over the old one, so a write that fails halfway does not damage the old content.
    const Replacement written = replaceFile(path, configContent(session_.world()));
    if (!written.ok()) {
        return failure("cannot write the config file " + shownPath(written.target.string()) + ": " +
                       printableWhole(written.error) + "; it is kept as it was");
    }
    return {true, "wrote " + shownPath(written.target.string()), false};
}

Outcome Console::plugin(const std::vector<std::string>& words) {
    if (words.size() != 3 || (words[1] != "load" && words[1] != "unload") ||
        words[2] != kPluginName) {
        return failure("usage: plugin load floorlock | plugin unload floorlock");
    }
    if (words[1] == "unload") {
        if (!session_.pluginLoaded()) {
            return failure("floorlock is not loaded");
        }
        // The plug-in is gone whether or not it threw on its way out; a throw still makes the line
        // a failed one.
        const std::string thrown = session_.unloadPlugin();
        if (!thrown.empty()) {
            return failure(thrown + "; floorlock is unloaded all the same");
        }
        return {true, "unloaded floorlock", false};
    }
    if (session_.pluginLoaded()) {
        return failure("floorlock is loaded already");
    }
    // The end state differs by exception: after PluginThrew or ModuleError floorlock is not loaded
    // and the command can be tried again, but after ConfigError it stays loaded. Other exception
    // types are not caught here and pass on to the caller.
    try {
        session_.loadPlugin();
    } catch (const PluginThrew& error) {
        return failure(std::string(error.what()) + "; floorlock is not loaded");
    } catch (const loader::ModuleError& error) {
        // Mapped anew from its file, which may have changed since the session began.
        return failure(std::string(error.what()) + "; floorlock is not loaded");
    } catch (const ConfigError& error) {
        return failure(std::string(error.what()) +
                       "; floorlock is loaded without it, and writeconfig keeps the file");
    }
    return {true, "loaded floorlock", false};
}

Outcome Console::unloadModule() {
    // This asks about the module, not the plug-in; a plug-in that is still loaded is left to
    // Session::unloadModule.
    if (!session_.moduleLoaded()) {
        return failure("the module is not loaded");
    }
    session_.unloadModule();
    return {true, "unloaded the module", false};
}

Outcome Console::freeplay(const std::vector<std::string>& words) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
        return failure("usage: freeplay on|off");
    }
    // The usage check let through just `on` and `off`, so one comparison decides both.
    session_.setFreeplay(words[1] == "on");
    return {};
}

Outcome Console::car(const std::vector<std::string>& words) {
    // A form is matched by its subcommand and its word count together, so `car spawn 1 2` or `car
    // remove now` falls through to the usage message at the end.
    if (words.size() >= 2 && words[1] == "spawn" && words.size() <= 3) {
        float height = physics::kRestHeight;
        if (words.size() == 3) {
            // Parsed before spawnCar is called, so `car spawn abc` leaves the session as it was.
            const std::optional<float> parsed = parseFinite(words[2]);
            if (!parsed) {
                return failure(shown(words[2]) + " is not a height");
            }
            height = *parsed;
        }
        session_.spawnCar(height);
        return {};
    }
    if (words.size() == 2 && words[1] == "remove") {
        return session_.removeCar() ? Outcome{} : failure("there is no car to remove");
    }
    if (words.size() == 3 && words[1] == "boost" && (words[2] == "on" || words[2] == "off")) {
        return session_.setBoosting(words[2] == "on") ? Outcome{}
                                                      : failure("there is no car to boost");
    }
    if (words.size() == 3 && words[1] == "height") {
        // Asked first because the result of placeCar is not looked at below. Without a car, `car
        // height abc` therefore complains about the missing car and not about the height.
        if (!session_.hasCar()) {
            return failure("there is no car to move");
        }
        const std::optional<float> parsed = parseFinite(words[2]);
        if (!parsed) {
            return failure(shown(words[2]) + " is not a height");
        }
        session_.placeCar(*parsed);
        return {};
    }
    return failure(
        "usage: car spawn [height] | car remove | car height <height> | car boost on|off");
}

Outcome Console::jump() {
    // There is no default case, so a compiler that checks switches over enums can point out a Jump
    // value added later; left without a case, it would end as a success.
    switch (session_.jump()) {
        case Session::Jump::NoCar:
            return failure("there is no car to jump with");
        case Session::Jump::InTheAir:
            return failure("the car is in the air and cannot jump");
        case Session::Jump::Jumped:
            break;
    }
    return {};
}

Outcome Console::frames(const std::vector<std::string>& words) {
    if (words.size() != 2 && words.size() != 3) {
        return failure("usage: frames <count> [frames per second]");
    }
    const std::optional<std::uint64_t> count = parseWholeNumber(words[1]);
    // parseWholeNumber gives no value for signs, fractions and overflow, so these get the same
    // message as a count out of range.
    if (!count || *count < 1 || *count > Session::kMostFramesAtOnce) {
        return failure(shown(words[1]) + " is not a frame count from 1 to " +
                       std::to_string(Session::kMostFramesAtOnce));
    }
    double rate = kDefaultFrameRate;
    if (words.size() == 3) {
        const std::optional<float> parsed = parseFinite(words[2]);
        // Both ends, 1 and 1000, are allowed. parseFinite has already refused nan, which would
        // slip through these two comparisons because both are false for it.
        if (!parsed || *parsed < 1.0F || *parsed > 1000.0F) {
            return failure(shown(words[2]) + " is not a frame rate from 1 to 1000");
        }
        rate = *parsed;
    }
    const Session::FramesDrawn drawn = session_.drawFrames(*count, rate);
    // Frames that threw are reported once for the whole batch: if 3 of 240 threw, starting at
    // frame 17, the message ends `in 3 of 240 frames, the first of them frame 17`.
    if (drawn.threw != 0) {
        return failure(drawn.what + " in " + std::to_string(drawn.threw) + " of " +
                       std::to_string(*count) + " frames, the first of them frame " +
                       std::to_string(drawn.firstThrew));
    }
    return {};
}

}  // namespace floorlock::hostprogram
