// floorlock-host: the stand-in host as a program. It loads the Floorlock module by path as the
// host does, runs a free-play session from a script or a prompt, and reports what happened.
#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "Session.h"
#include "SettingsPanel.h"
#include "Svg.h"

namespace {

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

console commands:
  Floorlock_HeightThreshold 200   set a setting     Floorlock_Enabled      show a setting
  toggle Floorlock_Enabled 0 1    flip a setting    writeconfig            save the settings
  plugin load floorlock | plugin unload floorlock   module unload
  freeplay on|off   car spawn [HEIGHT] | car remove | car height HEIGHT | car boost on|off
  jump
  frames COUNT [FPS]   draw COUNT frames at FPS frames per second (default 120)
  echo TEXT   # comment
)";

struct Arguments {
    floorlock_host::Session::Options session;
    std::string script;
    std::string plot;
    std::string canvas;
    std::string panel;
};

std::optional<Arguments> parseArguments(int argc, char** argv) {
    Arguments arguments;
    arguments.session.modulePath = FLOORLOCK_DEFAULT_MODULE;
    const std::vector<std::string> words(argv + 1, argv + argc);
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--help" || word == "-h") {
            std::cout << kUsage;
            std::exit(0);
        }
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
        if (std::find(kOptions.begin(), kOptions.end(), word) == kOptions.end()) {
            std::cerr << "floorlock-host: unknown option " << word << " (see --help)\n";
            return std::nullopt;
        }
        if (i + 1 >= words.size()) {
            std::cerr << "floorlock-host: " << word << " needs a value\n";
            return std::nullopt;
        }
        const std::string& value = words[++i];
        if (word == "--module") {
            arguments.session.modulePath = value;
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
            if (value.empty() || *end != '\0' || frame == 0) {
                std::cerr << "floorlock-host: --canvas-frame needs a frame number from 1\n";
                return std::nullopt;
            }
            arguments.session.canvasFrame = frame;
        }
    }
    return arguments;
}

bool standardInputIsATerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stdin)) != 0;
#else
    return isatty(STDIN_FILENO) != 0;
#endif
}

bool writeFile(const std::string& path, const std::string& content) {
    std::ofstream file(path, std::ios::trunc);
    file << content;
    if (!file.flush()) {
        std::cerr << "floorlock-host: cannot write " << path << '\n';
        return false;
    }
    return true;
}

int checkPanel(const std::string& path) {
    std::ifstream file(path);
    if (!file) {
        std::cerr << "floorlock-host: cannot read " << path << '\n';
        return 2;
    }
    const floorlock_host::SettingsPanel panel = floorlock_host::readSettingsPanel(
        file, standin::world(), floorlock_host::hostConsoleCommands());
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

std::size_t runPrompt(floorlock_host::Session& session) {
    std::size_t failures = 0;
    std::cout << "] " << std::flush;
    for (std::string line; std::getline(std::cin, line);) {
        if (line == "quit" || line == "exit") {
            break;
        }
        const floorlock_host::Outcome outcome = session.execute(line);
        if (!outcome.output.empty()) {
            (outcome.ok ? std::cout : std::cerr) << outcome.output << '\n';
        }
        failures += outcome.ok ? 0 : 1;
        std::cout << "] " << std::flush;
    }
    std::cout << '\n';
    return failures;
}

}  // namespace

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
        for (const std::string& message : session.configMessages()) {
            std::cerr << message << '\n';
        }
        if (!arguments->panel.empty()) {
            return checkPanel(arguments->panel);
        }

        std::size_t failures = 0;
        if (arguments->script.empty() && standardInputIsATerminal()) {
            failures = runPrompt(session);
        } else if (arguments->script.empty() || arguments->script == "-") {
            failures = session.run(std::cin, std::cout, std::cerr);
        } else {
            std::ifstream script(arguments->script);
            if (!script) {
                std::cerr << "floorlock-host: cannot read " << arguments->script << '\n';
                return 2;
            }
            failures = session.run(script, std::cout, std::cerr, arguments->script + " line");
        }

        floorlock_host::printSummary(session.summary(), std::cout);
        bool written = true;
        if (!arguments->plot.empty()) {
            written = writeFile(arguments->plot, floorlock_host::heightPlotSvg(session.frames())) &&
                      written;
            std::cout << "Height plot: " << arguments->plot << '\n';
        }
        if (!arguments->canvas.empty()) {
            if (const auto& canvas = session.keptCanvas()) {
                written = writeFile(arguments->canvas, floorlock_host::canvasSvg(
                                                           *canvas, session.keptCanvasFrame())) &&
                          written;
                std::cout << "Canvas of frame " << session.keptCanvasFrame() << ": "
                          << arguments->canvas << '\n';
            } else {
                std::cerr << "floorlock-host: no frame drew on the canvas, so no "
                          << arguments->canvas << '\n';
                written = false;
            }
        }
        if (failures != 0) {
            std::cerr << failures << (failures == 1 ? " line" : " lines") << " failed\n";
        }
        return failures == 0 && written ? 0 : 1;
    } catch (const std::exception& error) {
        std::cerr << "floorlock-host: " << error.what() << '\n';
        return 2;
    }
}
