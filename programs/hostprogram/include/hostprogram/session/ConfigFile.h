#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "filewriter/System.h"
#include "standin/World.h"

// The config file a session reads after loading the plug-in and writeconfig writes: settings
// only, one "NAME VALUE" a line, with comments (# or //) and blank lines. Anything else in it
// would run each time it is loaded, so it is refused there.
namespace floorlock::hostprogram {

// A config file that is there but cannot be read: going on without it would let the next
// writeconfig replace the saved settings with the defaults.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ConfigReading {
    std::vector<std::string> problems;  // each line that failed, as "PATH line N: ..."
    std::size_t comments = 0;           // its comment lines, which writeconfig does not keep
    bool whole() const { return problems.empty(); }
};

// How a line's setting is set: as the console sets it, what a change callback threw in
// `thrown`.
using SettingSetter = std::function<standin::ConsoleResult(
    std::string_view name, std::string_view text, std::string& thrown)>;

// Sets the host's variables from the file's lines, through `set`. No file is no problem: the
// settings keep their values. Throws ConfigError for a file that is there but cannot be read.
ConfigReading readConfig(const std::string& path, const standin::World& world,
                         const SettingSetter& set, filewriter::System& system);

// What writeconfig writes: every setting the host saves, in name order, as a config file, of
// those whose value the config's reader takes back (a number); a setting whose text is none
// keeps its default, which the module gives it at every load.
std::string configContent(const standin::World& world);

}  // namespace floorlock::hostprogram
