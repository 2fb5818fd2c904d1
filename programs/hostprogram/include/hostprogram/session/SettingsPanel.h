#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "hostprogram/files/LineReader.h"
#include "standin/World.h"

// The framework's plug-in settings panel files: the panel's title on the first line, then one
// component a line: `1|label|cvar` a checkbox, `4|label|cvar|min|max` a float slider, `8` a
// separator, `0|label|command` a button.
namespace floorlock::hostprogram {

struct PanelProblem {
    std::size_t line = 0;
    std::string message;
};

struct PanelComponent {
    int type = 0;
    std::vector<std::string> fields;  // everything after the type
};

struct SettingsPanel {
    std::string title;
    std::vector<PanelComponent> components;
    std::vector<PanelProblem> problems;
};

// Reads a panel as the framework does and checks it against the host's settings: every
// variable it names is registered, each slider's range is that variable's registered bounds,
// every button runs one of the known commands, and every line is well-formed. A panel that
// cannot be read to its end says so in its reader's error().
SettingsPanel readSettingsPanel(LineReader& file, const standin::World& world,
                                const std::vector<std::string>& knownCommands);

}  // namespace floorlock::hostprogram
