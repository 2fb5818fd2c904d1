/*
 * Decides whether a path can be read, or replaced by a new file, and says in words why not.
 * checkWritable is the full test before a write: it follows links with writeTarget, then looks at
 * the target, its folder, the permissions, the room for a longer name and the standard streams,
 * and stops at the first problem. The checks change nothing on the disk and speak for the moment
 * they are made, so a write can still fail afterwards. sameFile answers a separate question,
 * whether two paths lead to one file.
 */
#include "hostprogram/FileRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace floorlock::hostprogram {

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
    std::error_code error;
    // Links are followed first because weakly_canonical does not look through a link whose target
    // is missing; such a link would keep its own name.
    fs::path absolute = fs::absolute(writeTarget(path), error);
    if (error) {
        absolute = fs::path(path);
    }
    fs::path canonical = fs::weakly_canonical(absolute, error);
    // The part that exists is resolved on the disk and the rest is tidied as text, so `a/../b` and
    // `b` agree even before b is made. If that fails, the whole path is tidied as text.
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

// Takes an errno value, so a caller has to read errno before another call can overwrite it.
std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

FileCheck checkReadable(const std::string& path) {
    if (path.empty()) {
        return {FileProblem::EmptyPath, "the path is empty"};
    }
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    // Tested before error, because a missing file can set error as well and would then be reported
    // as a refusal by the system.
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
    // Followed by hand because the file at the end may not exist yet. The limit of 40 ends a
    // circle of links; the path returned is then still a link.
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(target, error)); ++hops) {
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        // A relative link counts from the folder that holds it: `/a/link` pointing to `b/c` gives
        // `/a/b/c`.
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

FileCheck checkWritable(const std::string& path) {
    if (path.empty()) {
        return {FileProblem::EmptyPath, "the path is empty"};
    }
    const fs::path target = writeTarget(path);
    std::error_code error;
    const fs::file_status status = fs::status(target, error);
    // A target that does not exist yet is fine here, since the write creates it.
    if (status.type() != fs::file_type::not_found && status.type() != fs::file_type::regular) {
        if (error) {
            return {FileProblem::SystemRefused, error.message()};
        }
        return {FileProblem::NotARegularFile, whatItIs(status)};
    }
    // A bare file name has an empty parent path, which stands for the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const fs::file_status folderStatus = fs::status(folder, error);
    if (folderStatus.type() == fs::file_type::not_found) {
        return {FileProblem::NoSuchFolder, "its folder " + folder.string() + " does not exist"};
    }
    if (folderStatus.type() != fs::file_type::directory) {
        return {FileProblem::FolderIsNoFolder,
                "its folder " + folder.string() + " is not a folder"};
    }
    // The file's own permissions first: the nearer reason.
    if (FileCheck check = checkReplaceable(path); !check.ok()) {
        return check;
    }
    if (FileCheck check = checkFolderTakesANewFile(folder, target); !check.ok()) {
        return check;
    }
    return checkNotAStandardStream(path);
}

FileCheck checkFolderTakesANewFile(const fs::path& folder, const fs::path& target) {
    const std::string where = "its folder " + folder.string();
#if defined(_WIN32)
    static_cast<void>(target);
    static_cast<void>(where);
#else
    struct statvfs system {};
    // access would fail here as well; coming first, this test gives the message that names the
    // cause.
    if (::statvfs(folder.c_str(), &system) == 0 && (system.f_flag & ST_RDONLY) != 0) {
        return {FileProblem::FolderTakesNoFile, where + " is on a read-only file system"};
    }
    // Making a new name in a folder takes both write and search permission on it.
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        return {FileProblem::FolderTakesNoFile, where + " takes no new file: " + reasonOf(errno)};
    }
    // The new content waits under a longer name beside the target.
    const long longest = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const std::size_t name = target.filename().string().size() + kUnfinishedSuffixLength;
    // pathconf gives -1 when there is no limit or it cannot tell, and then no name is refused. If
    // the limit were 255 and the suffix 30 bytes, a name of 225 bytes would pass and one of 226
    // would not.
    if (longest > 0 && name > static_cast<std::size_t>(longest)) {
        return {FileProblem::NameTooLong,
                "its name is too long: its new content waits beside it under a name " +
                    std::to_string(kUnfinishedSuffixLength) + " bytes longer, and " + where +
                    " takes names of up to " + std::to_string(longest)};
    }
#endif
    return {};
}

FileCheck checkReplaceable(const std::string& path) {
    const fs::path target = writeTarget(path);
    std::error_code error;
    // A target that is missing or not a regular file passes here; checkWritable has its own tests
    // for those.
    if (fs::status(target, error).type() != fs::file_type::regular) {
        return {};
    }
#if defined(_WIN32)
    const DWORD attributes = GetFileAttributesA(target.string().c_str());
    const bool readOnly =
        attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
#else
    // By its mode bits, as an editor asks, so that a file no one may write is refused for root
    // too; and as the system answers for this user.
    struct stat file {};
    const bool noWriteBit =
        ::stat(target.c_str(), &file) == 0 && (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    // access can fail for other reasons too; just a denied permission or a read-only file system
    // counts as read-only.
    const bool readOnly =
        noWriteBit || (::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS));
#endif
    if (readOnly) {
        return {FileProblem::ReadOnly, "it is read-only: its user may not write it"};
    }
    return {};
}

FileCheck checkNotAStandardStream([[maybe_unused]] const std::string& path) {
#if !defined(_WIN32)
    // /dev/stdout and its kind name whatever the stream is: a log it is appended to, the script
    // it reads. Compared by device and inode, as the files themselves.
    struct stat file {};
    // stat follows links, so a link to the log counts as the log. A path it cannot answer for,
    // such as a file not made yet, passes.
    if (::stat(path.c_str(), &file) != 0) {
        return {};
    }
    constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
    for (int stream = 0; stream < 3; ++stream) {
        struct stat open {};
        // fstat fails for a stream that is closed, and that stream is passed over.
        if (::fstat(stream, &open) == 0 && open.st_dev == file.st_dev &&
            open.st_ino == file.st_ino) {
            return {FileProblem::StandardStream, std::string("it is the program's ") +
                                                     kStreams[stream] +
                                                     ", which a file written here would replace"};
        }
    }
#endif
    return {};
}

bool sameFile(const std::string& first, const std::string& second) {
    std::error_code error;
    // When both exist, the system compares the files themselves, so hard links and different
    // spellings count as the same. If one is missing or the comparison fails, the resolved paths
    // are compared as text.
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
        // The casts matter: tolower is undefined for a negative char, which bytes above 127 can
        // be.
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
#else
    return a == b;
#endif
}

}  // namespace floorlock::hostprogram
