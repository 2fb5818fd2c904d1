/*
 * Decides before reading or writing whether a path will do, and whether two paths mean the same
 * file. The checks return an empty FileCheck when nothing is in the way, and otherwise a kind of
 * problem with its words. For writing, links are first followed by writeTarget, so the checks
 * judge the file that would really be replaced. The answers hold for the moment of asking, so the
 * later read or write still has to handle its own errors.
 */
#include "hostprogram/FileRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "hostprogram/SystemCalls.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace floorlock::host {

namespace fs = std::filesystem;

namespace {

// What a path is, when it is not a regular file, in the words of the messages.
std::string whatItIs(const fs::file_status& status) {
    switch (status.type()) {
        case fs::file_type::directory:
            return "it is a folder";
        case fs::file_type::fifo:
            return "it is a pipe, not a regular file";
        case fs::file_type::block:
        case fs::file_type::character:
            return "it is a device, not a regular file";
        case fs::file_type::socket:
            return "it is a socket, not a regular file";
        default:
            return "it is not a regular file";
    }
}

// The path as the file system resolves it, as far as it exists.
fs::path resolved(const std::string& path) {
    // Links are followed by hand first, as a link to a file that does not exist yet should compare
    // equal to that file's own path. If the system refuses to resolve the path, it is at least
    // tidied as text.
    std::error_code error;
    fs::path absolute = fs::absolute(writeTarget(path), error);
    if (error) {
        absolute = fs::path(path);
    }
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

FileCheck checkReadable(const std::string& path) {
    if (path.empty()) {
        return {FileProblem::EmptyPath, "the path is empty"};
    }
    std::error_code error;
    const fs::file_status status = system::status(path, error);
    // Comes before the error test, because a missing file may set the error too.
    if (status.type() == fs::file_type::not_found) {
        return {FileProblem::NoSuchFile, "there is no such file"};
    }
    if (error) {
        return {FileProblem::SystemRefused, error.message()};
    }
    if (status.type() != fs::file_type::regular) {
        return {FileProblem::NotARegularFile, whatItIs(status)};
    }
    return {};
}

fs::path writeTarget(const std::string& path) {
    std::error_code error;
    fs::path target = path;
    // The limit of 40 ends a circle of links, which would otherwise go on for ever.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        // A relative link counts from its own folder, not from the current one: /a/link naming b/f
        // leads to /a/b/f.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

// A file that does not exist yet passes, provided that its folder does.
FileCheck checkWritable(const std::string& path) {
    if (path.empty()) {
        return {FileProblem::EmptyPath, "the path is empty"};
    }
    const fs::path target = writeTarget(path);
    std::error_code error;
    const fs::file_status status = system::status(target, error);
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        if (error) {
            return {FileProblem::SystemRefused, error.message()};
        }
        return {FileProblem::NotARegularFile, whatItIs(status)};
    }
    // A bare name such as "out.svg" has no parent path and means the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::file_status folderStatus = fs::status(folder, error);
    if (folderStatus.type() == fs::file_type::not_found) {
        return {FileProblem::NoSuchFolder, "its folder " + folder.string() + " does not exist"};
    }
    if (folderStatus.type() != fs::file_type::directory) {
        return {FileProblem::FolderIsNoFolder,
                "its folder " + folder.string() + " is not a folder"};
    }
    return {};
}

// On POSIX systems, moving a new file over an old one asks for permission on the folder and not on
// the old file, so a read-only file has to be looked for here. A missing target passes.
FileCheck checkReplaceable(const std::string& path) {
    const fs::path target = writeTarget(path);
    std::error_code error;
    if (system::status(target, error).type() != fs::file_type::regular) {
        return {};
    }
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesA(target.string().c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    // Only these two errors mean that writing is forbidden; another failure of access() is not
    // called read-only.
    const bool readOnly =
        ::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS);
#endif
    if (readOnly) {
        return {FileProblem::ReadOnly, "it is read-only: its user may not write it"};
    }
    return {};
}

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    // If both exist, the file system itself compares them, which also finds two hard links to one
    // file. Otherwise the resolved paths decide, so "out.svg" and "./out.svg" are the same before
    // either is written.
    if (fs::exists(first, error) && fs::exists(second, error)) {
        const bool same = fs::equivalent(first, second, error);
        if (!error) {
            return same;
        }
    }
    const std::string a = resolved(first).string();
    const std::string b = resolved(second).string();
#if defined(_WIN32)
    // Windows paths ignore case.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
#else
    return a == b;
#endif
}

}  // namespace floorlock::host
