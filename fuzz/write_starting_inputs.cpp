// Writes the fuzzer's starting inputs (StartingInputs.h) into a folder, one file each.
//   write_starting_inputs FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "StartingInputs.h"

namespace floorlock::fuzz {
namespace {

namespace fs = std::filesystem;

int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_starting_inputs FOLDER\n");
        return 2;
    }
    try {
        // The folder is write_starting_inputs' own: last time's inputs go with it.
        const fs::path folder = argv[1];
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::vector<StartingInput> inputs = startingInputs();
        for (const StartingInput& input : inputs) {
            std::ofstream file(folder / input.name, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(input.bytes.data()),
                       static_cast<std::streamsize>(input.bytes.size()));
            if (!file) {
                throw std::runtime_error("cannot write " + (folder / input.name).string());
            }
        }
        std::printf("%zu starting inputs in %s\n", inputs.size(), folder.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_starting_inputs: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace floorlock::fuzz

int main(int argc, char** argv) {
    return floorlock::fuzz::run(argc, argv);
}
