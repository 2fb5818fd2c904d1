/*
 * Reads a settings panel's text, a title line and then one component a line with its fields parted
 * by '|', and checks it against what the module registers. readSettingsPanel splits each line
 * after the title and hands the fields to whyNotAComponent, which picks the rules by the type in
 * the first field. The checks answer with an objection in words, and an empty string lets the line
 * through. A refused line becomes a numbered problem and reading goes on, so one pass gathers the
 * problems of the whole text.
 */
#include "hostprogram/session/SettingsPanel.h"

#include <algorithm>
#include <cmath>

#include "hostprogram/session/ConsoleWords.h"
#include "hostprogram/session/MessageText.h"

namespace floorlock::hostprogram {

namespace {

// Keeps empty fields: "1||x" gives "1", "" and "x", and an empty line gives one empty field. The
// result therefore has at least one field, which lets whyNotAComponent take front() unasked.
std::vector<std::string> splitFields(const std::string& line) {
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

// Why a checked setting does not fit, or empty: a registered variable (and, for a slider,
// one whose registered bounds are the slider's range).
std::string whyNotASetting(const std::string& name, const standin::World& world,
                           const standin::Setting*& setting) {
    setting = world.variables().find(name);
    return setting == nullptr ? "the module registers no console variable " + shown(name) : "";
}

// `rest` is the line without its type: label, cvar, min, max. The caller must have counted the
// fields first, since they are indexed here unchecked.
std::string whyNotASlider(const std::vector<std::string>& rest, const standin::World& world) {
    const std::optional<float> min = standin::parseConsoleNumber(rest[2]);
    const std::optional<float> max = standin::parseConsoleNumber(rest[3]);
    // Equal bounds are refused as well as reversed ones, and so are infinities and NaN.
    if (!min || !max || !std::isfinite(*min) || !std::isfinite(*max) || !(*min < *max)) {
        return "a slider's range needs two numbers, the smaller first: " + shown(rest[2]) + " to " +
               shown(rest[3]);
    }
    const standin::Setting* setting = nullptr;
    if (std::string why = whyNotASetting(rest[1], world, setting); !why.empty()) {
        return why;
    }
    // The bounds are compared exactly, with no tolerance, and a bound the variable lacks counts as
    // a mismatch.
    if (!setting->hasMin || !setting->hasMax || setting->min != *min || setting->max != *max) {
        return "the slider's range " + rest[2] + " to " + rest[3] + " is not " + setting->name +
               "'s registered bounds " +
               (setting->hasMin ? standin::formatFloat(setting->min) : "none") + " to " +
               (setting->hasMax ? standin::formatFloat(setting->max) : "none");
    }
    return "";
}

// Why a component's line is not one the framework reads as it stands, or empty.
std::string whyNotAComponent(const std::vector<std::string>& fields, const standin::World& world,
                             const std::vector<std::string>& knownCommands) {
    const std::string& type = fields.front();
    const std::vector<std::string> rest(fields.begin() + 1, fields.end());
    // Covers only the fields after the type; an empty type falls through to the unknown type
    // message.
    const bool emptyField =
        std::any_of(rest.begin(), rest.end(), [](const std::string& f) { return f.empty(); });
    const standin::Setting* setting = nullptr;
    if (type == "8") {
        // Even "8|" is refused, as it splits into two fields.
        return fields.size() != 1 ? "a separator is the line 8 alone" : "";
    }
    if (type == "1") {
        return fields.size() != 3 || emptyField ? "a checkbox is 1|label|cvar"
                                                : whyNotASetting(rest[1], world, setting);
    }
    if (type == "4") {
        return fields.size() != 5 || emptyField ? "a float slider is 4|label|cvar|min|max"
                                                : whyNotASlider(rest, world);
    }
    if (type == "0") {
        if (fields.size() != 3 || emptyField) {
            return "a button is 0|label|command";
        }
        // As the console takes it: a command it knows or a setting, and what toggle sets too.
        const Words words = splitWords(rest[1], 2);
        // The test for no words comes first because front() needs one.
        const bool known = !words.empty() && (std::find(knownCommands.begin(), knownCommands.end(),
                                                        words.front()) != knownCommands.end() ||
                                              world.variables().find(words.front()) != nullptr);
        if (!known) {
            return "the button runs " + shown(rest[1]) + ", which is no console command";
        }
        if (words.front() == "toggle") {
            // A bare "toggle" leaves the name empty, and it is looked up like any other.
            const std::string variable = words.size() > 1 ? std::string(words[1]) : "";
            if (std::string why = whyNotASetting(variable, world, setting); !why.empty()) {
                return "the button runs " + shown(rest[1]) + ": " + why;
            }
        }
        return "";
    }
    return "unknown component type " + shown(type) +
           " (1 checkbox, 4 float slider, 8 separator, 0 button)";
}

}  // namespace

SettingsPanel readSettingsPanel(LineReader& file, const standin::World& world,
                                const std::vector<std::string>& knownCommands) {
    SettingsPanel panel;
    for (std::string line; file.next(line);) {
        if (file.number() == 1) {
            if (line.empty() || line.find('|') != std::string::npos) {
                panel.problems.push_back({1, "the first line must be the panel's title"});
            }
            // A faulty title is kept too, beside its problem.
            panel.title = line;
            continue;
        }
        const std::vector<std::string> fields = splitFields(line);
        if (std::string why = whyNotAComponent(fields, world, knownCommands); !why.empty()) {
            panel.problems.push_back({file.number(), std::move(why)});
            continue;
        }
        // stoi cannot throw here: whyNotAComponent lets through only the types "0", "1", "4" and
        // "8".
        panel.components.push_back(PanelComponent{
            std::stoi(fields.front()), std::vector<std::string>(fields.begin() + 1, fields.end())});
    }
    // Still 0 after the loop means no line was read, so the title check above never ran.
    if (file.number() == 0) {
        panel.problems.push_back(
            {1, "the file is empty: the first line must be the panel's title"});
    }
    return panel;
}

}  // namespace floorlock::hostprogram
