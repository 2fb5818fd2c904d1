// floorlock-zip: writes the release package, a zip whose bytes follow from the files it holds.
//   floorlock-zip OUTPUT EPOCH NAME=FILE...
// EPOCH dates every entry, in seconds since 1970 (SOURCE_DATE_EPOCH); NAME is a file's path in
// the archive, FILE where its bytes are (the first '=' ends the name). OUTPUT is written whole
// or not at all.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "filewriter/FileRules.h"
#include "filewriter/WholeFile.h"
#include "releasezip/ZipWriter.h"

namespace {

namespace fs = std::filesystem;
namespace releasezip = floorlock::releasezip;

// Why the input cannot be packed, judged from what the system says of it before it is read.
std::string whyNotAnInput(const std::string& path, std::uint64_t& size) {
    if (std::string why = floorlock::filewriter::whyNotReadable(path); !why.empty()) {
        return why;
    }
    std::error_code error;
    size = fs::file_size(path, error);
    if (error) {
        return error.message();
    }
    return size > releasezip::kLargestFile
               ? std::to_string(size) + " bytes are too many for a zip without ZIP64 (" +
                     std::to_string(releasezip::kLargestFile) + " at most)"
               : "";
}

// Whether the output is one of the inputs: it would be replaced by a zip of itself.
bool isAnInput(const std::string& output, const std::vector<releasezip::Entry>& entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const releasezip::Entry& entry) {
        return !entry.file.empty() && floorlock::filewriter::sameFile(entry.file, output);
    });
}

// The date of every entry, from SOURCE_DATE_EPOCH's digits, or none a zip can hold.
std::optional<std::uint32_t> dateOf(const std::string& text) {
    std::int64_t epoch = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), epoch);
    const bool digits = parsed.ec == std::errc{} && parsed.ptr == text.data() + text.size() &&
                        !text.empty() && text.front() != '-';
    return digits ? releasezip::dosTime(epoch) : std::nullopt;
}

// The entries the words name, each judged from what the system says of its file, with the
// folders they need; why they make no package, or empty.
std::string entriesOf(const std::vector<std::string>& words, const std::string& output,
                      std::vector<releasezip::Entry>& entries) {
    if (words.size() > releasezip::kMostEntries) {
        return std::to_string(words.size()) +
               " files are too many for a zip without ZIP64 (65535 at most)";
    }
    for (const std::string& word : words) {
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) {
            // Appended piece by piece: g++ 12 at -O3 sees a false overlap in a chain of
            // operator+ on a temporary.
            std::string why = "\"";
            why += std::string_view(word).substr(0, 80);
            return why + "\" is no NAME=FILE";
        }
        releasezip::Entry entry{word.substr(0, equals), word.substr(equals + 1)};
        if (const std::string why = whyNotAnInput(entry.file, entry.size); !why.empty()) {
            return "cannot read " + entry.file + ": " + why;
        }
        entries.push_back(std::move(entry));
    }
    if (std::string why = releasezip::arrange(entries); !why.empty()) {
        return why;
    }
    if (entries.size() > releasezip::kMostEntries) {
        return "with the folders they need, the files make " + std::to_string(entries.size()) +
               " entries, too many for a zip without ZIP64 (65535 at most)";
    }
    return isAnInput(output, entries) ? "the package " + output + " is one of its own files" : "";
}

// The package, or why not; what is said to the user, and the exit status.
int run(const std::vector<std::string>& words) {
    if (words.size() < 3) {
        std::cerr << "usage: floorlock-zip OUTPUT EPOCH NAME=FILE...\n";
        return 2;
    }
    const std::string& output = words[0];
    if (output.empty()) {
        std::cerr << "floorlock-zip: OUTPUT is empty: name the package to write\n";
        return 2;
    }
    const std::optional<std::uint32_t> time = dateOf(words[1]);
    if (!time) {
        std::cerr << "floorlock-zip: \"" << words[1].substr(0, 80)
                  << "\" is no date a zip can hold: seconds since 1970, digits only, up to "
                     "4354819198 (2107-12-31 23:59:58)\n";
        return 2;
    }
    std::vector<releasezip::Entry> entries;
    std::string why = entriesOf({words.begin() + 2, words.end()}, output, entries);
    if (!why.empty()) {
        std::cerr << "floorlock-zip: " << why << '\n';
        return 2;
    }
    floorlock::filewriter::WholeFile package(output);
    why = package.ok()
              ? releasezip::writeZip(package, entries, *time, floorlock::filewriter::realSystem())
              : package.error();
    if (why.empty() && !package.commit()) {
        why = package.error();
    }
    if (!why.empty()) {
        std::error_code error;
        std::cerr << "floorlock-zip: cannot write " << output << ": " << why << "; "
                  << (fs::exists(fs::symlink_status(output, error)) ? output + " is as it was"
                                                                    : "no package is there")
                  << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    floorlock::filewriter::removeUnfinishedFilesOnSignal();
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& error) {
        std::cerr << "floorlock-zip: " << error.what() << '\n';
        return 1;
    }
}
