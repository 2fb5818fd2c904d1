#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "hostprogram/LineReader.h"
#include "hostprogram/Session.h"

// The host's console in a session: the host console's own commands (settings, toggle,
// writeconfig, plugin load and unload) and the stand-in's game commands (free play, the car,
// frames, the module), one line at a time.
namespace floorlock::hostprogram {

struct Outcome {
    bool ok = true;
    std::string output;  // what the console prints, or why the line changed nothing
    bool stop = false;   // `exit` or `quit`: no further line is read
};

class Console {
public:
    explicit Console(Session& session) : session_(session) {}

    // One console line. A line that fails changes nothing; its message shows no more than a
    // line's worth of what was typed, every byte that is not printable escaped.
    Outcome execute(std::string_view line);
    // Every line of a script until its end or `exit`; messages go to `out`, each failure as
    // "SOURCE N: ..." to `errors`. Returns how many lines failed; a script that could not be
    // read to its end says so in its reader's error().
    std::size_t run(LineReader& script, std::ostream& out, std::ostream& errors,
                    const std::string& source = "line");

private:
    Outcome dispatch(const std::vector<std::string>& words, std::string_view line);
    Outcome setOrShow(const std::vector<std::string>& words);
    Outcome toggle(const std::vector<std::string>& words);
    Outcome writeConfig();
    Outcome plugin(const std::vector<std::string>& words);
    Outcome unloadModule();
    Outcome freeplay(const std::vector<std::string>& words);
    Outcome car(const std::vector<std::string>& words);
    Outcome jump();
    Outcome frames(const std::vector<std::string>& words);

    Session& session_;
};

// The console's commands, as `help` and --help list them.
const char* consoleHelp();

// The commands of the host's own console that a settings-panel button may run.
std::vector<std::string> hostConsoleCommands();

}  // namespace floorlock::hostprogram
