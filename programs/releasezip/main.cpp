// floorlock-zip: writes the release package, a zip whose bytes follow from the files it holds.
//   floorlock-zip OUTPUT EPOCH NAME=FILE...
// EPOCH dates every entry, in seconds since 1970 (SOURCE_DATE_EPOCH); NAME is a file's path in
// the archive, FILE where its bytes are.
#include <charconv>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "releasezip/ZipWriter.h"

namespace {

std::string contentOf(const std::string& path) {
    // A folder opens as a stream on some systems and reads as nothing: never an empty entry.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw std::runtime_error("cannot read " + path + ": it is no regular file");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path);
    }
    return content.str();
}

int run(const std::vector<std::string>& words) {
    if (words.size() < 2) {
        std::cerr << "usage: floorlock-zip OUTPUT EPOCH NAME=FILE...\n";
        return 2;
    }
    std::int64_t epoch = 0;
    const std::string& epochText = words[1];
    const auto parsed =
        std::from_chars(epochText.data(), epochText.data() + epochText.size(), epoch);
    if (parsed.ec != std::errc{} || parsed.ptr != epochText.data() + epochText.size()) {
        std::cerr << "floorlock-zip: \"" << epochText << "\" is no number of seconds\n";
        return 2;
    }
    std::vector<floorlock::releasezip::Entry> entries;
    for (std::size_t index = 2; index < words.size(); ++index) {
        const std::size_t equals = words[index].find('=');
        if (equals == std::string::npos) {
            std::cerr << "floorlock-zip: \"" << words[index] << "\" is no NAME=FILE\n";
            return 2;
        }
        entries.push_back(
            {words[index].substr(0, equals), contentOf(words[index].substr(equals + 1))});
    }
    const std::string archive = floorlock::releasezip::zipArchive(std::move(entries), epoch);
    std::ofstream out(words[0], std::ios::binary | std::ios::trunc);
    out.write(archive.data(), static_cast<std::streamsize>(archive.size()));
    out.close();
    if (!out) {
        // Never half a package where a whole one is looked for.
        std::error_code error;
        std::filesystem::remove(words[0], error);
        std::cerr << "floorlock-zip: cannot write " << words[0] << "; no package is there\n";
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "floorlock-zip: " << error.what() << '\n';
        return 1;
    }
}
