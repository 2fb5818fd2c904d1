#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The program's command line: its options, each given at most once, each value read strictly.
namespace floorlock::hostprogram {

struct Arguments {
    std::optional<std::string> module;  // none: the module this build made
    std::optional<std::string> config;
    std::optional<std::string> plot;
    std::optional<std::string> canvas;
    std::optional<std::size_t> canvasFrame;
    std::optional<std::string> panel;
    std::optional<std::string> script;  // "-" or none: standard input
};

struct HelpWanted {};

// The arguments, a request for help, or why the command line is wrong.
using CommandLine = std::variant<Arguments, HelpWanted, std::string>;

CommandLine parseCommandLine(const std::vector<std::string>& words);

// What --help prints before the console's commands.
const char* usageText();

}  // namespace floorlock::hostprogram
