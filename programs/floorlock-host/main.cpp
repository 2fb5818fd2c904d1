// floorlock-host: the stand-in host as a program. It loads the Floorlock module by path as the
// host does, runs a free-play session from a script or a prompt, and reports what happened.
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "Session.h"
#include "SettingsPanel.h"
#include "Svg.h"

namespace {

// Printed by --help and -h, with the console's own help after it. An option added to this text
// also needs its name in kOptions and a branch of its own in parseArguments.
constexpr const char* kUsage = R"(usage: floorlock-host [options] [SCRIPT | -]

Runs a free-play session in the stand-in host with the Floorlock module loaded, from SCRIPT,
from standard input (-), or at a prompt when standard input is a terminal.

options:
  --module PATH        the module to load (default: the one this build made)
  --config PATH        config file read after loading the module and written by writeconfig
  --plot PATH          write an SVG plot of the car's height over the session
  --canvas PATH        write an SVG of the canvas as the readout drew it
  --canvas-frame N     the frame for --canvas (default: the latest frame that drew the most lines)
  --check-panel PATH   check a settings-panel file against the module's settings, then exit
  --help               this text

)";

namespace fs = std::filesystem;

// An empty string means the option was not given, and so does a canvasFrame of 0 in the session's
// options; main tests for exactly these values.
struct Arguments {
    floorlock_host::Session::Options session;
    // Both an empty script and "-" can read standard input, but with an empty one main shows a
    // prompt when that input is a terminal.
    std::string script;
    std::string plot;
    std::string canvas;
    std::string panel;
};

// Goes through the words once, options and script in whatever order. A repeated option overwrites
// its earlier value, while a second script is refused. When the result is empty the reason is
// already on standard error, and main just exits with 2.
std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    arguments.session.modulePath = FLOORLOCK_DEFAULT_MODULE;
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            // Help ends the process here, before a module is loaded. Words are taken in order, so
            // a mistake to the left of --help is reported instead.
            std::cout << kUsage << floorlock_host::consoleHelp();
            std::exit(0);
        }
        // rfind from position 0 is a test of the first two characters. A lone "-" does not pass it
        // and is therefore taken as the script.
        if (word.rfind("--", 0) != 0) {
            if (!arguments.script.empty()) {
                std::cerr << "floorlock-host: one script at a time\n";
                return std::nullopt;
            }
            arguments.script = word;
            continue;
        }
        static const std::vector<std::string> kOptions = {
            "--module", "--config", "--plot", "--canvas", "--canvas-frame", "--check-panel"};
        // The name is checked before the value, so a mistyped option at the end of the line is
        // called unknown and not short of a value.
        if (std::find(kOptions.begin(), kOptions.end(), word) == kOptions.end()) {
            std::cerr << "floorlock-host: unknown option " << word << " (see --help)\n";
            return std::nullopt;
        }
        if (i + 1 >= words.size()) {
            std::cerr << "floorlock-host: " << word << " needs a value\n";
            return std::nullopt;
        }
        // Moving i on here keeps the value from being read again as a script. The value is taken
        // whatever it looks like: "--plot --help" names a plot file called "--help".
        const std::string& value = words[++i];
        if (word == "--module") {
            // A name without a folder is the file here, not one the loader would search for.
            arguments.session.modulePath = fs::absolute(value).string();
        } else if (word == "--config") {
            arguments.session.configPath = value;
        } else if (word == "--plot") {
            arguments.plot = value;
        } else if (word == "--canvas") {
            arguments.canvas = value;
        } else if (word == "--check-panel") {
            arguments.panel = value;
        } else if (word == "--canvas-frame") {
            char* end = nullptr;
            const unsigned long frame = std::strtoul(value.c_str(), &end, 10);
            // strtoul stops at the first character it cannot use, so "12x" leaves end at the "x"
            // and is refused. A 0 is refused because it stands for no frame chosen.
            if (value.empty() || *end != '\0' || frame == 0) {
                std::cerr << "floorlock-host: --canvas-frame needs a frame number from 1\n";
                return std::nullopt;
            }
            arguments.session.canvasFrame = frame;
        }
    }
    // This waits until all words are read, since --canvas may come after --canvas-frame.
    if (arguments.session.canvasFrame != 0 && arguments.canvas.empty()) {
        std::cerr << "floorlock-host: --canvas-frame chooses the frame for --canvas, which is not "
                     "given\n";
        return std::nullopt;
    }
    return arguments;
}

// Why a file cannot be read as a script, a panel or a config, or empty if it can: only a
// regular file is read, never a folder, a device or a pipe.
std::string unreadable(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // A missing file is tested before the error, because status() may set the error for it as
    // well, and the plainer message should win.
    if (status.type() == fs::file_type::not_found) {
        return "there is no such file";
    }
    if (error) {
        return error.message();
    }
    if (status.type() == fs::file_type::directory) {
        return "it is a folder";
    }
    if (status.type() != fs::file_type::regular) {
        return "it is not a regular file";
    }
    return "";
}

// Looks at standard input alone, so redirecting the output does not take the prompt away.
bool standardInputIsATerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

// Replaces what the file held as soon as it opens. Binary mode keeps "\n" from becoming "\r\n" on
// Windows. A failure is reported here, so the caller only has to remember it for the exit status.
bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::trunc | std::ios::binary);
    if (file) {
        file << content;
    }
    // The stream buffers what it is given, so some write errors, such as a full disk, show only
    // when the buffer is flushed. Without the flush they would come up in the destructor, where
    // nobody asks.
    if (!file || !file.flush()) {
        std::cerr << "floorlock-host: cannot write " << path << ": " << std::generic_category().message(errno)
                  << '\n';
        return false;
    }
    return true;
}

// The result is the exit status main passes on: 2 if the panel cannot be read, 1 if it has
// problems, 0 if it matches. main calls it while the session is alive, after the module was
// loaded.
int checkPanel(const std::string& path) {
    const std::string why = unreadable(path);
    std::ifstream file(path, std::ios::binary);
    if (!why.empty() || !file) {
        std::cerr << "floorlock-host: cannot read " << path << ": "
                  << (why.empty() ? std::generic_category().message(errno) : why) << '\n';
        return 2;
    }
    const floorlock_host::SettingsPanel panel = floorlock_host::readSettingsPanel(
        file, standin::world(), floorlock_host::hostConsoleCommands());
    // Each problem is printed before giving up, so one run shows all the lines to correct.
    for (const floorlock_host::PanelProblem& problem : panel.problems) {
        std::cerr << path << " line " << problem.line << ": " << problem.message << '\n';
    }
    if (!panel.problems.empty()) {
        return 1;
    }
    std::cout << path << ": panel \"" << panel.title << "\" with " << panel.components.size()
              << " components matches the module's settings\n";
    return 0;
}

// A failed line does not end the prompt. It is counted, and main adds the count to the config
// file's failures.
std::size_t runPrompt(floorlock_host::Session& session) {
    std::size_t failures = 0;
    // The prompt has no line end, so it is flushed by hand to be on the screen before the input is
    // waited for.
    std::cout << "] " << std::flush;
    for (std::string line; std::getline(std::cin, line);) {
        const floorlock_host::Outcome outcome = session.execute(line);
        if (!outcome.output.empty()) {
            (outcome.ok ? std::cout : std::cerr) << outcome.output << '\n';
        }
        // Counted before the stop is looked at, so a line that both fails and ends the session
        // still counts.
        failures += outcome.ok ? 0 : 1;
        if (outcome.stop) {
            break;
        }
        std::cout << "] " << std::flush;
    }
    std::cout << '\n';
    return failures;
}

}  // namespace

// Exit status 0 means that no line failed and that each picture asked for was written, 1 that the
// session ran but one of these did not hold or a panel has problems, and 2 that the arguments, a
// file to read or an exception stopped the program.
int main(int argc, char** argv) {
#if defined(_WIN32)
    // A failed load is reported here, never in a dialog that waits for a click.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
#endif
    const std::optional<Arguments> arguments = parseArguments(argc, argv);
    if (!arguments) {
        return 2;
    }
    try {
        floorlock_host::Session session(arguments->session);
        // Each config message counts as one failure. With 2 of them and 3 failed script lines the
        // program ends with "5 lines failed" and status 1, even though the script ran to its end.
        std::size_t failures = session.configMessages().size();
        for (const std::string& message : session.configMessages()) {
            std::cerr << message << '\n';
        }
        // A panel check returns before the script, the summary and the pictures, so --plot and
        // --canvas write nothing beside it.
        if (!arguments->panel.empty()) {
            const int checked = checkPanel(arguments->panel);
            // The panel's own status comes first; a matching panel still gives 1 if the config
            // file had failures.
            return checked != 0 ? checked : failures == 0 ? 0 : 1;
        }

        if (arguments->script.empty() && standardInputIsATerminal()) {
            failures += runPrompt(session);
        } else if (arguments->script.empty() || arguments->script == "-") {
            failures += session.run(std::cin, std::cout, std::cerr);
        } else {
            const std::string why = unreadable(arguments->script);
            std::ifstream script(arguments->script, std::ios::binary);
            if (!why.empty() || !script) {
                std::cerr << "floorlock-host: cannot read " << arguments->script << ": "
                          << (why.empty() ? std::generic_category().message(errno) : why) << '\n';
                // Leaves before the summary, since no session was run that could be summed up.
                return 2;
            }
            failures += session.run(script, std::cout, std::cerr, arguments->script + " line");
        }

        floorlock_host::printSummary(session.summary(), std::cout);
        bool written = true;
        const auto& kept = session.keptFrame();
        if (!arguments->plot.empty()) {
            floorlock_host::HeightPlot plot;
            // The plot holds pointers into the session, which has to outlive the heightPlotSvg
            // call below.
            plot.history = &session.history();
            plot.marks = &session.marks();
            plot.unmarkedChanges = session.unmarkedChanges();
            // The canvas frame's time goes into the plot only when the canvas picture was asked
            // for too.
            if (kept && !arguments->canvas.empty()) {
                plot.canvasTime = kept->time;
            }
            if (writeFile(arguments->plot, floorlock_host::heightPlotSvg(plot))) {
                std::cout << "Height plot: " << arguments->plot << '\n';
            } else {
                written = false;
            }
        }
        if (!arguments->canvas.empty()) {
            // Matters only when no frame was kept: it tells a chosen frame that was never reached
            // from a session that drew nothing at all.
            const std::size_t chosen = arguments->session.canvasFrame;
            if (kept) {
                const floorlock_host::CanvasCaption caption{kept->number, kept->time, kept->height};
                if (writeFile(arguments->canvas,
                              floorlock_host::canvasSvg(kept->canvas, caption,
                                                        standin::world().textMeasure()))) {
                    std::cout << "Canvas of frame " << kept->number << ": " << arguments->canvas
                              << '\n';
                } else {
                    written = false;
                }
            } else if (chosen != 0) {
                std::cerr << "floorlock-host: frame " << chosen
                          << " was never drawn (the session drew " << session.framesDrawn()
                          << "), so no " << arguments->canvas << '\n';
                written = false;
            } else {
                std::cerr << "floorlock-host: no frame drew on the canvas, so no "
                          << arguments->canvas << '\n';
                written = false;
            }
        }
        if (failures != 0) {
            std::cerr << failures << (failures == 1 ? " line" : " lines") << " failed\n";
        }
        // A picture that failed does not stop the other one from being tried; both end up in this
        // one status.
        return failures == 0 && written ? 0 : 1;
    } catch (const std::bad_alloc&) {
        std::cerr << "floorlock-host: out of memory\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "floorlock-host: " << error.what() << '\n';
        return 2;
    }
}
