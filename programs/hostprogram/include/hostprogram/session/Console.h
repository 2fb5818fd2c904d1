#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "hostprogram/files/LineReader.h"
#include "hostprogram/session/ConsoleWords.h"
#include "hostprogram/session/Session.h"

// The host's console in a session: the host console's own commands (settings, toggle,
// writeconfig, plugin load and unload) and the stand-in's game commands (free play, the car,
// frames, the module), one line at a time. One table of the commands gives what each does, the
// help that lists them, and the near command an unknown word is told of.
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
    // One command: its word, what help shows of it, and what it does (Console.cpp).
    struct Command;
    static const std::vector<Command>& commands();
    friend std::string consoleHelp();
    friend std::vector<std::string> hostConsoleCommands();

    Outcome dispatch(const Words& words, std::string_view line);
    Outcome setOrShow(const Words& words);
    // The command or setting nearest to a word typed, for its message; empty for none near.
    std::string nearestTo(std::string_view word) const;

    Outcome exit(const Words& words, std::string_view line);
    Outcome help(const Words& words, std::string_view line);
    Outcome toggle(const Words& words, std::string_view line);
    Outcome writeConfig(const Words& words, std::string_view line);
    Outcome plugin(const Words& words, std::string_view line);
    Outcome module(const Words& words, std::string_view line);
    Outcome freeplay(const Words& words, std::string_view line);
    Outcome car(const Words& words, std::string_view line);
    Outcome jump(const Words& words, std::string_view line);
    Outcome frames(const Words& words, std::string_view line);
    Outcome echo(const Words& words, std::string_view line);

    Session& session_;
};

// The console's commands, as `help` and --help list them.
std::string consoleHelp();

// The commands of the host's own console that a settings-panel button may run.
std::vector<std::string> hostConsoleCommands();

}  // namespace floorlock::hostprogram
