/*
 * Answers questions about paths before they are read or written: whether one can be read as a
 * regular file, whether it is one of the program's own standard streams, and whether two lead to
 * the same file. The answers rest on the status the given system reports, and sameFile falls back
 * on comparing resolved path text when a status is not to be had. A reason comes back as text,
 * empty when there is no objection. Nothing is kept between calls, so an answer describes the file
 * system only as it was when asked.
 */
#include "hostprogram/files/FileRules.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "filewriter/WholeFile.h"

namespace floorlock::hostprogram {

namespace fs = std::filesystem;

namespace {

// The path as the file system resolves it, as far as it exists.
std::string resolved(const std::string& path, filewriter::System& system) {
    std::error_code error;
    fs::path absolute = fs::absolute(filewriter::writeTarget(path, system), error);
    if (error) {
        absolute = path;
    }
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    // When this fails, "." and ".." are folded in the text alone, without looking at links.
    return (error ? absolute.lexically_normal() : canonical).string();
}

}  // namespace

// A file that is not there comes back as kind None, not as an error, so *missing turns true for
// that case alone; an empty path or a failed status leaves it false.
std::string whyNotReadable(const std::string& path, filewriter::System& system, bool* missing) {
    if (missing != nullptr) {
        *missing = false;
    }
    if (path.empty()) {
        return "the path is empty";
    }
    filewriter::Status status;
    if (const std::error_code error = system.status(path, status, true)) {
        return error.message();
    }
    switch (status.kind) {
        case filewriter::Kind::Regular:
            return "";
        case filewriter::Kind::None:
            if (missing != nullptr) {
                *missing = true;
            }
            return "there is no such file";
        case filewriter::Kind::Folder:
            return "it is a folder";
        case filewriter::Kind::Pipe:
            return "it is a pipe, not a regular file";
        case filewriter::Kind::Device:
            return "it is a device, not a regular file";
        default:
            return "it is not a regular file";
    }
}

std::string whyAStandardStream(const std::string& path, filewriter::System& system) {
    // /dev/stdout and its kind name whatever the stream is: a log it goes to, the script it
    // reads. Compared by device and inode, as the files themselves.
    filewriter::Status file;
    if (system.status(path, file, true) || file.kind == filewriter::Kind::None) {
        return "";
    }
    constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
    for (int stream = 0; stream < 3; ++stream) {
        filewriter::Status open;
        // A stream whose status fails, such as a closed one, matches nothing and is passed over.
        if (!system.statusOf(filewriter::standardStream(stream), open) &&
            open.kind != filewriter::Kind::None && open.device == file.device &&
            open.inode == file.inode) {
            return std::string("it is the program's ") + kStreams[stream] +
                   ", which a file written here would replace";
        }
    }
    return "";
}

bool sameFile(const std::string& first, const std::string& second, filewriter::System& system) {
    filewriter::Status a;
    filewriter::Status b;
    // With both files there, device and inode decide, so two hard links to one file count as the
    // same although their paths differ.
    if (!system.status(first, a, true) && !system.status(second, b, true) &&
        a.kind != filewriter::Kind::None && b.kind != filewriter::Kind::None) {
        return a.device == b.device && a.inode == b.inode;
    }
    const std::string one = resolved(first, system);
    const std::string other = resolved(second, system);
    if (!filewriter::pathsIgnoreCase()) {
        return one == other;
    }
    // Both ends are given, so paths of different lengths compare unequal instead of being read
    // past the end. The casts matter because tolower is undefined for negative char values.
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace floorlock::hostprogram
