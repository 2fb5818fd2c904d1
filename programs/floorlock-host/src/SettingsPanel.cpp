/*
 * Reads a settings panel, a title and then one component a line, and checks it against the console
 * variables and commands that exist. Each line is split at its bars, the first field picks the
 * rules, and a component that passes them is added to the panel. One that breaks a rule is left
 * out and reported with its line number, and reading goes on, so one pass gathers problems from
 * the whole file. The panel is returned either way, so the caller has to look at its problems.
 */
#include "hostprogram/SettingsPanel.h"

#include <algorithm>
#include <cmath>

#include "hostprogram/ConsoleWords.h"
#include "hostprogram/MessageText.h"

namespace floorlock::host {

namespace {

std::vector<std::string> splitFields(const std::string& line) {
    // Empty fields are kept: 1||x gives 1, an empty field and x, and an empty line gives one empty
    // field. The result thus has at least one field, which the call of front below relies on.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = line.find('|', start);
        fields.push_back(
            line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) {
            return fields;
        }
        start = bar + 1;
    }
}

}  // namespace

SettingsPanel readSettingsPanel(LineReader& file, const standin::World& host,
                                const std::vector<std::string>& knownCommands) {
    SettingsPanel panel;
    std::size_t number = 0;
    // Holds number by reference, so each problem carries the line being read at that moment.
    const auto problem = [&panel, &number](std::string message) {
        panel.problems.push_back(PanelProblem{number, std::move(message)});
    };
    const auto registered = [&](const std::string& name) -> const standin::Setting* {
        const standin::Setting* setting = host.variables().find(name);
        if (setting == nullptr) {
            problem("the module registers no console variable " + shown(name));
        }
        return setting;
    };

    for (std::string line; file.next(line);) {
        number = file.number();
        if (number == 1) {
            if (line.empty() || line.find('|') != std::string::npos) {
                problem("the first line must be the panel's title");
            }
            // Kept even when it was just reported; the first line is not read as a component.
            panel.title = line;
            continue;
        }
        const std::vector<std::string> fields = splitFields(line);
        const std::string& type = fields.front();
        const std::vector<std::string> rest(fields.begin() + 1, fields.end());
        const bool emptyField =
            std::any_of(rest.begin(), rest.end(), [](const std::string& f) { return f.empty(); });
        if (type == "8") {
            if (fields.size() != 1) {
                problem("a separator is the line 8 alone");
                continue;
            }
        } else if (type == "1") {
            if (fields.size() != 3 || emptyField) {
                problem("a checkbox is 1|label|cvar");
                continue;
            }
            if (registered(rest[1]) == nullptr) {
                continue;
            }
        } else if (type == "4") {
            if (fields.size() != 5 || emptyField) {
                problem("a float slider is 4|label|cvar|min|max");
                continue;
            }
            const std::optional<float> min = standin::parseConsoleNumber(rest[2]);
            const std::optional<float> max = standin::parseConsoleNumber(rest[3]);
            // Testing for not smaller refuses equal ends as well as reversed ones.
            if (!min || !max || !std::isfinite(*min) || !std::isfinite(*max) || !(*min < *max)) {
                problem("a slider's range needs two numbers, the smaller first: " + shown(rest[2]) +
                        " to " + shown(rest[3]));
                continue;
            }
            const standin::Setting* setting = registered(rest[1]);
            if (setting == nullptr) {
                continue;
            }
            // Compared exactly, with no tolerance: against registered bounds of 0 and 500, a
            // slider from 0 to 499 is reported. A variable that lacks either bound cannot have a
            // slider.
            if (!setting->hasMin || !setting->hasMax || setting->min != *min ||
                setting->max != *max) {
                problem("the slider's range " + rest[2] + " to " + rest[3] + " is not " +
                        setting->name + "'s registered bounds " +
                        (setting->hasMin ? standin::formatFloat(setting->min) : "none") + " to " +
                        (setting->hasMax ? standin::formatFloat(setting->max) : "none"));
                continue;
            }
        } else if (type == "0") {
            if (fields.size() != 3 || emptyField) {
                problem("a button is 0|label|command");
                continue;
            }
            const std::vector<std::string> words = splitWords(rest[1]);
            // The first word must be a known command or the name of a console variable; the words
            // after it are not checked.
            if (words.empty() || (std::find(knownCommands.begin(), knownCommands.end(),
                                            words.front()) == knownCommands.end() &&
                                  host.variables().find(words.front()) == nullptr)) {
                problem("the button runs " + shown(rest[1]) + ", which is no console command");
                continue;
            }
        } else {
            problem("unknown component type " + shown(type) +
                    " (1 checkbox, 4 float slider, 8 separator, 0 button)");
            continue;
        }
        // Only the four single digits tested above get this far, so stoi cannot throw.
        panel.components.push_back(PanelComponent{std::stoi(type), rest});
    }
    // No line was read, so number is set to 1 to make the problem point at the line where the
    // title belongs.
    if (number == 0) {
        number = 1;
        problem("the file is empty: the first line must be the panel's title");
    }
    return panel;
}

}  // namespace floorlock::host
