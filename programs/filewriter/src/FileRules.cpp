#include "filewriter/FileRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "filewriter/WholeFile.h"

namespace floorlock::filewriter {

namespace fs = std::filesystem;

namespace {

// The path as the file system resolves it, as far as it exists.
std::string resolved(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(writeTarget(path), error);
    if (error) {
        absolute = path;
    }
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return (error ? absolute.lexically_normal() : canonical).string();
}

bool equivalent(const std::string& first, const std::string& second) {
    std::error_code error;
    return fs::equivalent(first, second, error) && !error;
}

}  // namespace

std::string whyNotReadable(const std::string& path, bool* missing) {
    if (missing != nullptr) {
        *missing = false;
    }
    if (path.empty()) {
        return "the path is empty";
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    switch (status.type()) {
        case fs::file_type::regular:
            return "";
        case fs::file_type::not_found:
            // A path through a file is no missing file: its own reason.
            if (error == std::errc::not_a_directory) {
                return error.message();
            }
            if (missing != nullptr) {
                *missing = true;
            }
            return "there is no such file";
        default:
            return error && status.type() == fs::file_type::none ? error.message()
                                                                 : whatItIs(status.type());
    }
}

std::string whyAStandardStream(const std::string& path) {
    // /dev/stdout and its kind name whatever the stream is: a log it goes to, the script it
    // reads. The same file, as the system compares files.
    constexpr const char* kStreams[][2] = {{"/dev/stdin", "standard input"},
                                           {"/dev/stdout", "standard output"},
                                           {"/dev/stderr", "standard error"}};
    for (const auto& [name, stream] : kStreams) {
        if (equivalent(path, name)) {
            return std::string("it is the program's ") + stream +
                   ", which a file written here would replace";
        }
    }
    return "";
}

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    if (fs::exists(first, error) && fs::exists(second, error)) {
        return equivalent(first, second);
    }
    const std::string one = resolved(first);
    const std::string other = resolved(second);
    if (!pathsIgnoreCase()) {
        return one == other;
    }
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace floorlock::filewriter
