// Writes the fuzzer's seeds (Seeds.h) into a folder, one file each.
//   write_seeds FOLDER
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Seeds.h"

namespace floorlock::fuzz {
namespace {

namespace fs = std::filesystem;

int run(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_seeds FOLDER\n");
        return 2;
    }
    try {
        // The folder is write_seeds' own: last time's inputs go with it.
        const fs::path folder = argv[1];
        fs::remove_all(folder);
        fs::create_directories(folder);
        const std::vector<Seed> seeds = allSeeds();
        for (const Seed& seed : seeds) {
            std::ofstream file(folder / seed.name, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(seed.bytes.data()),
                       static_cast<std::streamsize>(seed.bytes.size()));
            if (!file) {
                throw std::runtime_error("cannot write " + (folder / seed.name).string());
            }
        }
        std::printf("%zu seeds in %s\n", seeds.size(), folder.string().c_str());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "write_seeds: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace floorlock::fuzz

int main(int argc, char** argv) {
    return floorlock::fuzz::run(argc, argv);
}
