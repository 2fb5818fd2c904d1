/*
 * Turns the command's words into one of three results: the arguments, a wish for help, or a text
 * that says what is wrong. parseCommandLine walks the words once, hands each option with its value
 * to takeOption, and keeps the one remaining word as the script. The helpers report a problem as a
 * non-empty string, and the first problem ends the parse. Rules about combinations are checked
 * after the walk, so the order of the options does not matter.
 */
#include "hostprogram/run/CommandLine.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "hostprogram/session/ConsoleWords.h"
#include "hostprogram/session/MessageText.h"

namespace floorlock::hostprogram {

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
  --                   the end of the options: what follows is the script, whatever its name

Each option is given once. The script, the panel, the module, the config file and the pictures
are different files, and nothing is written until all of them have been checked.

Numbers are read as the host's console reads them: digits with an optional point and
fraction, an optional exponent (1e3), or inf or nan, a '-' before a negative one, and nothing
else: no '+', no blanks. A count or a frame number is digits alone.

)";

}  // namespace

const char* usageText() {
    return kUsage;
}

namespace {

// Takes an option's value; why it cannot be taken, or empty.
std::string takeOption(Arguments& arguments, const std::string& option, const std::string& value) {
    // Fills a slot only if it is still unset. The test is whether the optional holds a value, so
    // an option given an empty value still counts as given.
    const auto once = [&](std::optional<std::string>& slot) -> std::string {
        if (slot) {
            return option + " is given twice";
        }
        slot = value;
        return "";
    };
    if (option == "--module") {
        return once(arguments.module);
    }
    if (option == "--config") {
        return once(arguments.config);
    }
    if (option == "--plot") {
        return once(arguments.plot);
    }
    if (option == "--canvas") {
        return once(arguments.canvas);
    }
    if (option == "--check-panel") {
        return once(arguments.panel);
    }
    // Whatever reaches this point is taken to be --canvas-frame, since the caller passes only
    // words from its option list. An option added to that list needs a branch above, or its value
    // would be read as a frame number.
    if (arguments.canvasFrame) {
        return option + " is given twice";
    }
    const std::optional<std::uint64_t> frame = parseWholeNumber(value);
    constexpr std::uint64_t kLast = std::numeric_limits<std::size_t>::max();
    // Zero is refused because runProgram passes 0 to the session when no frame was chosen. The
    // upper bound keeps the cast to std::size_t below from losing digits.
    if (!frame || *frame == 0 || *frame > kLast) {
        return "--canvas-frame takes a frame number from 1 to " + std::to_string(kLast) +
               " (digits only), not " + shown(value);
    }
    arguments.canvasFrame = static_cast<std::size_t>(*frame);
    return "";
}

// Why the options given together make no run, or empty.
std::string whyNotTogether(const Arguments& arguments) {
    if (arguments.canvasFrame && !arguments.canvas) {
        return "--canvas-frame chooses the frame for --canvas, which is not given";
    }
    // --module and --config stay allowed, since a panel is checked against the settings of a
    // loaded module.
    if (arguments.panel && (arguments.script || arguments.plot || arguments.canvas)) {
        return "--check-panel checks a panel and runs no session: give it without a script or "
               "pictures";
    }
    return "";
}

// Two words that would each be the script, named; one that looks like an option with a single
// '-' is told how options are written.
std::string twoScripts(const std::string& first, const std::string& second,
                       const std::vector<std::string>& options) {
    std::string message = "one script at a time: " + shown(first) + " and " + shown(second) +
                          " would both be scripts";
    // The hint is given for the first word that has a single '-' and something after it. A lone
    // "-" means standard input and is passed over, as are words that begin with "--".
    for (const std::string& word : {first, second}) {
        if (word.size() < 2 || word[0] != '-' || word[1] == '-') {
            continue;
        }
        message += "; options start with \"--\"";
        // For "-plot out.svg" both words count as scripts; "-" put before "-plot" gives the known
        // "--plot", so the message can name the right spelling.
        if (std::find(options.begin(), options.end(), "-" + word) != options.end()) {
            message += ", as -" + word + " does";
        }
        message += ", and a script named " + shown(word) + " follows \"--\"";
        break;
    }
    return message;
}

}  // namespace

CommandLine parseCommandLine(const std::vector<std::string>& words) {
    // Each of these takes a value. Words that take none, such as --help and --, are handled before
    // this list is searched.
    static const std::vector<std::string> kOptions = {
        "--module", "--config", "--plot", "--canvas", "--canvas-frame", "--check-panel"};
    Arguments arguments;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (!optionsEnded && word == "--") {
            optionsEnded = true;
            continue;
        }
        // Help wins over whatever follows it, but a problem in an earlier word has already been
        // returned by then.
        if (!optionsEnded && (word == "--help" || word == "-h")) {
            return HelpWanted{};
        }
        // Once "--" has been seen, every word is a script, even "--plot" or "-h". Before it, a
        // word with a single '-' counts as a script too, which twoScripts explains if a second one
        // turns up.
        if (optionsEnded || word.rfind("--", 0) != 0 || word == "-") {
            if (arguments.script) {
                return twoScripts(*arguments.script, word, kOptions);
            }
            arguments.script = word;
            continue;
        }
        if (std::find(kOptions.begin(), kOptions.end(), word) == kOptions.end()) {
            return "unknown option " + shown(word) + " (see --help)";
        }
        if (i + 1 >= words.size()) {
            return word + " needs a value";
        }
        // The increment consumes the value, so the loop does not see it as a word of its own. The
        // value is taken whatever it looks like: "--plot --help" names a plot file called
        // "--help".
        if (std::string problem = takeOption(arguments, word, words[++i]); !problem.empty()) {
            return problem;
        }
    }
    if (std::string problem = whyNotTogether(arguments); !problem.empty()) {
        return problem;
    }
    return arguments;
}

}  // namespace floorlock::hostprogram
