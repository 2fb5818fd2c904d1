/*
 * Turns a config file into settings and the settings back into the text of such a file. Reading
 * hands each line to a setter that the caller passes in, so this code changes no setting by
 * itself. A file that cannot be read throws ConfigError, whereas a bad line only adds a problem
 * and reading goes on with the next. Lines are split into words as console lines are, but the
 * first word must name a setting, so commands are turned away.
 */
#include "hostprogram/session/ConfigFile.h"

#include <sstream>
#include <system_error>

#include "filewriter/FileRules.h"
#include "hostprogram/files/LineReader.h"
#include "hostprogram/session/ConsoleWords.h"
#include "hostprogram/session/MessageText.h"

namespace floorlock::hostprogram {

namespace {

// Why a config line sets nothing, or empty when it set its setting.
std::string applyLine(const Words& words, const standin::World& world, const SettingSetter& set) {
    // There must be at least one word here; readConfig skips blank lines before it calls this.
    const standin::Setting* setting = world.variables().find(words.front());
    if (setting == nullptr) {
        return shown(words.front()) + " cannot be used in a config file: it holds settings only";
    }
    if (words.size() != 2) {
        return "a config line is a setting and its value: " + setting->name + " VALUE";
    }
    std::string thrown;
    // The setting is found before this call and read after it, so the message for a throw shows
    // the text held by then, not the text typed.
    const standin::ConsoleResult result = set(words[0], words[1], thrown);
    if (!thrown.empty()) {
        return thrown + "; " + setting->name + " is " + standin::quote(setting->text);
    }
    return result.ok ? "" : withTypedTextShown(result.message, words[1]);
}

}  // namespace

ConfigReading readConfig(const std::string& path, const standin::World& world,
                         const SettingSetter& set, filewriter::System& system) {
    ConfigReading reading;
    bool missing = false;
    if (const std::string why = filewriter::whyNotReadable(path, &missing); missing) {
        return reading;  // no config yet: the settings keep their values
    } else if (!why.empty()) {
        throw ConfigError("cannot read the config file " + shownPath(path) + ": " + why);
    }
    // Read whole before any line is applied: a file that cannot be read to its end sets nothing.
    std::string content;
    InputFile file(system);
    std::error_code error = file.open(path);
    if (!error) {
        error = readWhole(file.source(), content);
    }
    // Closing happens even after a failed read, and an earlier error wins over one from closing,
    // so the message names the first cause.
    if (const std::error_code closed = file.close(); !error) {
        error = closed;
    }
    if (error) {
        throw ConfigError("cannot read the config file " + shownPath(path) + ": " +
                          error.message());
    }
    std::istringstream text(content);
    LineReader config(fromStream(text));
    for (std::string line; config.next(line);) {
        const Words words = splitWords(line);
        if (isBlankOrComment(words)) {
            // Blank lines are not counted, as writeconfig later reports this number as comments it
            // did not keep.
            reading.comments += words.empty() ? 0U : 1U;
            continue;
        }
        // Lines that were applied before a bad one stay applied, and the ones after it are still
        // tried.
        if (const std::string problem = applyLine(words, world, set); !problem.empty()) {
            reading.problems.push_back(printableWhole(path) + " line " +
                                       std::to_string(config.number()) + ": " +
                                       printableWhole(problem));
        }
    }
    return reading;
}

std::string configContent(const standin::World& world) {
    std::string content;
    for (const std::string& name : world.variables().names()) {
        const standin::Setting& setting = *world.variables().find(name);
        // A setting marked for saving is still left out when its text does not parse as a number.
        if (setting.saveToConfig && standin::parseConsoleNumber(setting.text)) {
            content += setting.name + ' ' + standin::quote(setting.text) + '\n';
        }
    }
    return content;
}

}  // namespace floorlock::hostprogram
