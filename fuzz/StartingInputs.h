#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The fuzzer's starting inputs: small inputs that between them arm a fault on every host operation
// where each draw path, the change callback and onLoad reach it, occurrence by occurrence;
// change each setting at every operation of a draw; fail each of a draw's first allocations;
// and a few whole sessions besides. Which operations a path reaches, and how often, comes from
// the fuzzer's own model of the plug-in's rules, so a call the rules gain gets its starting inputs
// without anyone writing them.
namespace floorlock::fuzz {

struct StartingInput {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

std::vector<StartingInput> startingInputs();

}  // namespace floorlock::fuzz
