/*
 * Reads lines of text, runs each as a setting or a command, and prints what came of it. A line is
 * split into words, looked up first among the settings and then in one command table, and the
 * handler found there checks its own arguments before it acts on the session. Handlers print
 * nothing themselves: they return an Outcome, which holds success, a message and whether to stop,
 * and the run loop decides where the message goes. The help text and the suggestions for a
 * mistyped word come from the same table, so a command added there appears in both.
 */
#include "hostprogram/session/Console.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>

#include "filewriter/WholeFile.h"
#include "hostprogram/session/CarPhysics.h"
#include "hostprogram/session/ConfigFile.h"
#include "hostprogram/session/ConsoleWords.h"
#include "hostprogram/session/MessageText.h"
#include "hostprogram/session/PluginExceptions.h"
#include "loader/PluginModule.h"

namespace floorlock::hostprogram {

namespace {

constexpr double kDefaultFrameRate = 120.0;
constexpr std::string_view kPluginName = "floorlock";

// One line of help: how a command is typed, and what it does.
struct HelpLine {
    std::string_view synopsis;
    std::string_view does;
};

// The last field stays false, so a failed command does not end the script.
Outcome failure(std::string message) {
    return {false, std::move(message), false};
}

// A finite number as the console reads it.
std::optional<float> parseFinite(std::string_view text) {
    const std::optional<float> value = standin::parseConsoleNumber(text);
    // Text that parses to infinity or to no number is refused as well, since a height or a frame
    // rate made from it would spoil every sum that follows.
    if (!value || !std::isfinite(*value)) {
        return std::nullopt;
    }
    return value;
}

// A setting changed, and what its change callbacks threw, if anything.
Outcome thrownBy(const std::string& thrown, const standin::Setting& setting) {
    // A throwing callback makes the command fail although the setting may have taken its new
    // value, so the message ends with the text it holds now.
    if (thrown.empty()) {
        return {};
    }
    return failure(thrown + "; " + setting.name + " is " + standin::quote(setting.text));
}

// A setting as the console shows it; what the module registered is shown as text from
// outside, every byte that is not printable escaped.
std::string describe(const standin::Setting& setting) {
    return printableWhole(setting.name + " = " + standin::quote(setting.text) + " (default " +
                          standin::quote(setting.defaultValue) + "): " + setting.description);
}

// A height the car can be at: on the ground at the lowest. Says so of one below it.
float onTheGround(float height, std::string& said) {
    // The note is written only when the height had to be raised. The car command then prints it as
    // the output of a success, not as a failure.
    if (height >= physics::kRestHeight) {
        return height;
    }
    said = "the car rests on the ground at " + standin::formatFloat(physics::kRestHeight) +
           " at the lowest, so it is there, not at " + standin::formatFloat(height);
    return physics::kRestHeight;
}

// The help's lines for the settings, which are no command of the table: their names are the
// module's.
constexpr HelpLine kSettingLines[] = {
    {"NAME", "show a setting: its value, default and description"},
    {"NAME VALUE", "set a setting (Floorlock_HeightThreshold 200)"},
};

}  // namespace

// One row of the command table. Both name and alias are matched in full by dispatch, and one row
// may have several help lines, one for each form of the command.
struct Console::Command {
    std::string_view name;
    std::string_view alias;  // another word for it, or empty
    // A command of the host's own console, which a settings panel's button may run; the rest
    // are the stand-in's game commands and the console's own.
    bool hostConsole;
    // Every handler has this one signature so that dispatch can call it through the pointer. The
    // words are the split line, and the line itself is there for echo, which prints its text
    // without splitting it.
    Outcome (Console::*run)(const Words& words, std::string_view line);
    std::vector<HelpLine> help;
};

// The table is built on the first call and kept until the program ends, so references and views
// into it stay good. The order of the rows is the order in which the help lists them.
const std::vector<Console::Command>& Console::commands() {
    static const std::vector<Command> kCommands = {
        {"toggle",
         "",
         true,
         &Console::toggle,
         {{"toggle NAME VALUE VALUE", "set the first value, or the second if it holds the first"}}},
        {"writeconfig",
         "",
         true,
         &Console::writeConfig,
         {{"writeconfig", "save the settings in the config file"}}},
        {"plugin",
         "",
         true,
         &Console::plugin,
         {{"plugin load floorlock", "load the plug-in, then read the config file"},
          {"plugin unload floorlock", "unload the plug-in"}}},
        {"module",
         "",
         false,
         &Console::module,
         {{"module unload", "unmap the module, whose static destructors release the plug-in"}}},
        {"freeplay",
         "",
         false,
         &Console::freeplay,
         {{"freeplay on|off", "enter or leave free play"}}},
        {"car",
         "",
         false,
         &Console::car,
         {{"car spawn [HEIGHT]", "a new car at rest, on the ground or at HEIGHT"},
          {"car height HEIGHT", "put the car at HEIGHT, at rest"},
          {"car boost on|off", "boost upwards, or stop"},
          {"car remove", "no car"}}},
        {"jump", "", false, &Console::jump, {{"jump", "jump, from the ground"}}},
        {"frames",
         "",
         false,
         &Console::frames,
         {{"frames COUNT [FPS]",
           "draw COUNT frames (1 to 1000000) at FPS frames a second (1 to 1000, default 120)"}}},
        {"echo", "", false, &Console::echo, {{"echo TEXT", "print TEXT"}}},
        {"help", "", false, &Console::help, {{"help", "this list"}}},
        {"exit", "quit", false, &Console::exit, {{"exit | quit", "end the session here"}}},
    };
    return kCommands;
}

std::string consoleHelp() {
    std::string help = "console commands:\n";
    const auto line = [&help](const HelpLine& entry) {
        std::string synopsis(entry.synopsis);
        // Pads the first column to 28 characters, with at least two spaces after a long synopsis.
        // The 23 characters of the toggle line are filled up to 28, while one of 27 would become
        // 29 and push its description one place to the right.
        synopsis.resize(std::max<std::size_t>(synopsis.size() + 2, 28), ' ');
        help += "  " + synopsis + std::string(entry.does) + '\n';
    };
    std::for_each(std::begin(kSettingLines), std::end(kSettingLines), line);
    for (const Console::Command& command : Console::commands()) {
        std::for_each(command.help.begin(), command.help.end(), line);
    }
    line({"# TEXT, // TEXT", "a comment, which does nothing"});
    help += "A config file may hold only settings and comments.\n";
    return help;
}

std::vector<std::string> hostConsoleCommands() {
    std::vector<std::string> names;
    for (const Console::Command& command : Console::commands()) {
        if (command.hostConsole) {
            names.emplace_back(command.name);
        }
    }
    return names;
}

// Runs the script to its end, or to a command that asks to stop, and returns how many lines
// failed. A failure is written to the error stream with its source and line number and does not
// keep the next line from running. A success without a message prints nothing.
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

// Only the output of a failure is escaped here. A handler whose success message carries text from
// outside must make it printable itself, as describe and echo do.
Outcome Console::execute(std::string_view line) {
    const Words words = splitWords(line);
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

Outcome Console::dispatch(const Words& words, std::string_view line) {
    const std::string_view command = words.front();
    // Settings are looked up before commands, so a setting that the module registers under a
    // command's name hides that command. The first word exists because execute has already
    // returned for blank lines.
    if (session_.setting(command) != nullptr) {
        return setOrShow(words);
    }
    for (const Command& entry : commands()) {
        if (command == entry.name || (!entry.alias.empty() && command == entry.alias)) {
            return (this->*entry.run)(words, line);
        }
    }
    const std::string near = nearestTo(command);
    return failure("unknown command " + shown(command) + " (" +
                   (near.empty() ? "" : "did you mean " + near + "? ") +
                   "help lists the commands)");
}

std::string Console::nearestTo(std::string_view word) const {
    std::vector<std::string_view> known;
    for (const Command& entry : commands()) {
        known.push_back(entry.name);
        if (!entry.alias.empty()) {
            known.push_back(entry.alias);
        }
    }
    // This list must live as long as the views in known, which point into its strings. The result
    // is copied into a string for the same reason, since the list is gone after the return.
    const std::vector<std::string> settings = session_.world().variables().names();
    known.insert(known.end(), settings.begin(), settings.end());
    // Near: a slip or two of the keys, and never most of a short word.
    std::string_view nearest;
    // Starting at 3 admits distances of 1 and 2 only, and the strict comparison below keeps the
    // first of several equally near names.
    std::size_t best = 3;
    for (const std::string_view name : known) {
        const std::size_t distance = editDistance(word, name, best);
        // The second test grows stricter as names get shorter. For car, with three letters, one
        // slip passes because 2 is less than 3, but two slips give 4 and fail. For frames, with
        // six letters, two slips still pass, as 4 is less than 6.
        if (distance < best && 2 * distance < name.size()) {
            best = distance;
            nearest = name;
        }
    }
    return std::string(nearest);
}

Outcome Console::setOrShow(const Words& words) {
    // Dereferenced without a test because dispatch calls this only after it has found the setting.
    // The same reference is read again after the change, to report the text then held.
    const standin::Setting& setting = *session_.setting(words[0]);
    if (words.size() == 1) {
        return {true, describe(setting), false};
    }
    if (words.size() != 2) {
        return failure("usage: " + setting.name + " [value]");
    }
    std::string thrown;
    const standin::ConsoleResult result = session_.setSetting(words[0], words[1], thrown);
    if (!result.ok) {
        return failure(withTypedTextShown(result.message, words[1]));
    }
    return thrownBy(thrown, setting);
}

// A lone exit or quit sets the stop field, which ends the loop in run. With further words it is a
// usage failure and the session goes on; the message repeats the word typed, so quit is not
// answered with exit.
Outcome Console::exit(const Words& words, std::string_view) {
    return words.size() == 1 ? Outcome{true, "", true}
                             : failure("usage: " + std::string(words.front()));
}

Outcome Console::help(const Words& words, std::string_view) {
    return words.size() == 1 ? Outcome{true, consoleHelp(), false} : failure("usage: help");
}

Outcome Console::echo(const Words&, std::string_view line) {
    // What follows the command word as the line's words were read, quotes around it or not.
    return {true, printable(afterFirstWord(line), 1000), false};
}

Outcome Console::toggle(const Words& words, std::string_view) {
    if (words.size() != 4) {
        return failure("usage: toggle <variable> <value> <value>");
    }
    const standin::Setting* setting = session_.setting(words[1]);
    if (setting == nullptr) {
        return failure(standin::ConsoleVariables::unknownVariable(printable(words[1])));
    }
    // Both values are parsed before anything is set, so a bad second value fails even when the
    // first would have been the one used.
    const std::optional<float> first = standin::parseConsoleNumber(words[2]);
    const std::optional<float> second = standin::parseConsoleNumber(words[3]);
    if (!first || !second) {
        return failure("toggle needs two numbers, got " + shown(words[2]) + " and " +
                       shown(words[3]));
    }
    // As a key binding does: the first value, unless the variable holds it already, as the
    // first would be once held to the bounds.
    float firstHeld = *first;
    // The comparison needs the value as the setting would hold it. With a maximum of 300, toggling
    // between 500 and 100 has to compare with 300; comparing with 500 would never match, and 100
    // would never be reached.
    if (setting->hasMin && firstHeld < setting->min) {
        firstHeld = setting->min;
    }
    if (setting->hasMax && firstHeld > setting->max) {
        firstHeld = setting->max;
    }
    // Any other value, including one that is neither of the two, leads to the first.
    const bool holdsFirst = setting->value == firstHeld;
    std::string thrown;
    // The word goes on as it was typed. The number held to the bounds serves the comparison alone.
    const std::string_view typed = holdsFirst ? words[3] : words[2];
    const standin::ConsoleResult result = session_.setSetting(words[1], typed, thrown);
    if (!result.ok) {
        return failure(withTypedTextShown(result.message, typed));
    }
    return thrownBy(thrown, *setting);
}

Outcome Console::writeConfig(const Words& words, std::string_view) {
    if (words.size() != 1) {
        return failure("usage: writeconfig");
    }
    const std::string& path = session_.configPath();
    if (path.empty()) {
        return failure("this session has no config file (start it with --config PATH)");
    }
    // This comes before the file is opened for writing, so a refusal leaves the file untouched.
    if (!session_.configReadWhole()) {
        return failure("not writing the config file " + shownPath(path) +
                       ": this session could not read all of it (see its failed lines), so "
                       "writing it would lose what those lines held; it is kept as it was");
    }
    filewriter::WholeFile written(path, session_.system());
    written.write(configContent(session_.world()));
    if (!written.commit()) {
        return failure("cannot write the config file " + shownPath(written.target().string()) +
                       ": " + printableWhole(written.error()) + "; it is kept as it was");
    }
    // What the settings alone cannot keep: the comments read.
    std::string said = "wrote " + shownPath(written.target().string());
    if (const std::size_t comments = session_.configComments(); comments != 0) {
        said += "; " + std::to_string(comments) +
                (comments == 1 ? " comment line was" : " comment lines were") + " not kept";
    }
    // Reached only after a successful commit, so a refused or failed write leaves what the session
    // knows about the file as it was.
    session_.configWritten();
    return {true, said, false};
}

Outcome Console::plugin(const Words& words, std::string_view) {
    if (words.size() != 3 || (words[1] != "load" && words[1] != "unload") ||
        words[2] != kPluginName) {
        return failure("usage: plugin load floorlock | plugin unload floorlock");
    }
    if (words[1] == "unload") {
        if (!session_.pluginLoaded()) {
            return failure("floorlock is not loaded");
        }
        // The unload is carried through even when the plug-in throws, so a failure here reports
        // the exception and not a plug-in that stayed loaded.
        const std::string thrown = session_.unloadPlugin();
        if (!thrown.empty()) {
            return failure(thrown + "; floorlock is unloaded all the same");
        }
        return {true, "unloaded floorlock", false};
    }
    if (session_.pluginLoaded()) {
        return failure("floorlock is loaded already");
    }
    // The kind of exception tells how far loading got. After PluginThrew or ModuleError no plug-in
    // is loaded, but ConfigError comes once onLoad has finished, so its message has to say that
    // the plug-in is there. Catching them together would make one of the two statements false.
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

Outcome Console::module(const Words& words, std::string_view) {
    if (words.size() != 2 || words[1] != "unload") {
        return failure("usage: module unload");
    }
    // This test has to come first, because unloadModule uses the module without asking whether
    // there is one.
    if (!session_.moduleLoaded()) {
        return failure("the module is not loaded");
    }
    std::string refused;
    // By the time these problems are returned the module is gone already, so they are joined into
    // one failure that still says it was unloaded.
    for (const std::string& problem : session_.unloadModule()) {
        refused += (refused.empty() ? "" : "; ") + problem;
    }
    if (!refused.empty()) {
        return failure(refused + "; the module is unloaded");
    }
    return {true, "unloaded the module", false};
}

Outcome Console::freeplay(const Words& words, std::string_view) {
    if (words.size() != 2 || (words[1] != "on" && words[1] != "off")) {
        return failure("usage: freeplay on|off");
    }
    session_.setFreeplay(words[1] == "on");
    return {};
}

Outcome Console::car(const Words& words, std::string_view) {
    // The height may be left out for spawn, which gives two or three words, while height needs
    // exactly three. Any other shape falls through to the usage line at the end.
    const bool spawn = words.size() >= 2 && words[1] == "spawn" && words.size() <= 3;
    const bool place = words.size() == 3 && words[1] == "height";
    if (spawn || place) {
        // With the car known to exist, the result of placeCar below needs no check.
        if (place && !session_.hasCar()) {
            return failure("there is no car to move");
        }
        float height = physics::kRestHeight;
        if (words.size() == 3) {
            const std::optional<float> parsed = parseFinite(words[2]);
            if (!parsed) {
                return failure(shown(words[2]) + " is not a height");
            }
            height = *parsed;
        }
        std::string said;
        // A height below the ground is raised rather than refused. The default is the rest height
        // itself, so it passes unchanged and without a note.
        height = onTheGround(height, said);
        if (spawn) {
            session_.spawnCar(height);
        } else {
            session_.placeCar(height);
        }
        return {true, said, false};
    }
    if (words.size() == 2 && words[1] == "remove") {
        return session_.removeCar() ? Outcome{} : failure("there is no car to remove");
    }
    if (words.size() == 3 && words[1] == "boost" && (words[2] == "on" || words[2] == "off")) {
        return session_.setBoosting(words[2] == "on") ? Outcome{}
                                                      : failure("there is no car to boost");
    }
    return failure(
        "usage: car spawn [height] | car remove | car height <height> | car boost on|off");
}

Outcome Console::jump(const Words& words, std::string_view) {
    if (words.size() != 1) {
        return failure("usage: jump");
    }
    // A jump only gives the car its upward speed. Its height changes in the frames drawn
    // afterwards, so a second jump before any frame is drawn still finds the car on the ground.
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

Outcome Console::frames(const Words& words, std::string_view) {
    if (words.size() != 2 && words.size() != 3) {
        return failure("usage: frames <count> [frames per second]");
    }
    const std::optional<std::uint64_t> count = parseWholeNumber(words[1]);
    // The upper limit bounds how long one line can keep the program busy, since the frames are
    // drawn one after another before the command returns.
    if (!count || *count < 1 || *count > Session::kMostFramesAtOnce) {
        return failure(shown(words[1]) + " is not a frame count from 1 to " +
                       std::to_string(Session::kMostFramesAtOnce));
    }
    double rate = kDefaultFrameRate;
    if (words.size() == 3) {
        const std::optional<float> parsed = parseFinite(words[2]);
        // The rate is turned into a frame time of 1 / rate, so 0 must never get through. The
        // bounds allow times from 1 second down to 0.001, and the default of 120 gives about
        // 0.0083.
        if (!parsed || *parsed < 1.0F || *parsed > 1000.0F) {
            return failure(shown(words[2]) + " is not a frame rate from 1 to 1000");
        }
        rate = *parsed;
    }
    const Session::FramesDrawn drawn = session_.drawFrames(*count, rate);
    // Frames that threw do not cut the run short. If 3 of 100 frames threw, all 100 were
    // attempted, and the command fails once, with the text of the first exception and the count of
    // 3.
    if (drawn.threw != 0) {
        return failure(drawn.what + " in " + std::to_string(drawn.threw) + " of " +
                       std::to_string(*count) + " frames, the first of them frame " +
                       std::to_string(drawn.firstThrew));
    }
    return {};
}

}  // namespace floorlock::hostprogram
