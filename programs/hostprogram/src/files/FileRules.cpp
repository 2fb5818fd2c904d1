#include "hostprogram/files/FileRules.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>

#include "hostprogram/files/SystemCalls.h"

namespace floorlock::hostprogram {

namespace fs = std::filesystem;

namespace {

// What a path is, when it is not a regular file, in the words of the messages.
std::string whatItIs(system::FileType type) {
    switch (type) {
        case system::FileType::Folder:
            return "it is a folder";
        case system::FileType::Pipe:
            return "it is a pipe, not a regular file";
        case system::FileType::Device:
            return "it is a device, not a regular file";
        case system::FileType::Socket:
            return "it is a socket, not a regular file";
        default:
            return "it is not a regular file";
    }
}

// The path as the file system resolves it, as far as it exists.
fs::path resolved(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(writeTarget(path), error);
    if (error) {
        absolute = fs::path(path);
    }
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Whether the folder a file would be written in is there and is a folder.
FileCheck checkFolder(const fs::path& folder) {
    system::Status status;
    system::status(folder, status);
    if (status.type == system::FileType::None) {
        return {FileProblem::NoSuchFolder, "its folder " + folder.string() + " does not exist"};
    }
    if (status.type != system::FileType::Folder) {
        return {FileProblem::FolderIsNoFolder,
                "its folder " + folder.string() + " is not a folder"};
    }
    return {};
}

// Whether the file there, if any, may be replaced, as an editor would ask: not one without a
// write bit (mode 444, for root too), not one its user may not write, nor one on a file system
// that takes no writes.
FileCheck checkReplaceable(const fs::path& target, const system::Status& status) {
    if (status.type != system::FileType::Regular) {
        return {};
    }
    // By its mode bits, so that a file no one may write is refused for root too; and as the
    // system answers for this user.
    const std::error_code error = status.readOnly
                                      ? std::make_error_code(std::errc::permission_denied)
                                      : system::mayWrite(target, false);
    if (error == std::errc::read_only_file_system) {
        return {FileProblem::ReadOnly, "it is on a read-only file system"};
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return {FileProblem::ReadOnly, "it is read-only: its user may not write it"};
    }
    return {};
}

// Whether a new file can be made in the folder beside the target: the folder may be written
// and entered, its file system is not read-only, and the target's name and path leave room for
// the longer name its new content waits under.
FileCheck checkFolderTakesANewFile(const fs::path& folder, const fs::path& target) {
    const std::string where = "its folder " + folder.string();
    bool readOnly = false;
    if (!system::fileSystemIsReadOnly(folder, readOnly) && readOnly) {
        return {FileProblem::FolderTakesNoFile, where + " is on a read-only file system"};
    }
    if (const std::error_code error = system::mayWrite(folder, true)) {
        return {FileProblem::FolderTakesNoFile, where + " takes no new file: " + error.message()};
    }
    const std::size_t suffix = unfinishedSuffixLength();
    std::size_t longestName = 0;
    const std::size_t name = target.filename().string().size() + suffix;
    if (!system::nameLimit(folder, longestName) && longestName > 0 && name > longestName) {
        return {FileProblem::NameTooLong,
                "its name is too long: its new content waits beside it under a name " +
                    std::to_string(suffix) + " bytes longer, and " + where +
                    " takes names of up to " + std::to_string(longestName)};
    }
    // The limit counts the zero that ends a path.
    std::size_t longestPath = 0;
    const std::size_t path = target.string().size() + suffix + 1;
    if (!system::pathLimit(folder, longestPath) && longestPath > 0 && path > longestPath) {
        return {FileProblem::NameTooLong,
                "its path is too long: its new content waits beside it under a path " +
                    std::to_string(suffix) + " bytes longer, and the system takes paths of up " +
                    "to " + std::to_string(longestPath - 1) + " bytes"};
    }
    return {};
}

}  // namespace

std::vector<NamedFile> othersThan(const std::vector<NamedFile>& files, std::string_view role) {
    std::vector<NamedFile> others;
    for (const NamedFile& file : files) {
        if (file.role != role) {
            others.push_back(file);
        }
    }
    return others;
}

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

FileCheck checkReadable(const std::string& path) {
    if (path.empty()) {
        return {FileProblem::EmptyPath, "the path is empty"};
    }
    system::Status status;
    if (const std::error_code error = system::status(path, status)) {
        return {FileProblem::SystemRefused, error.message()};
    }
    if (status.type == system::FileType::None) {
        return {FileProblem::NoSuchFile, "there is no such file"};
    }
    if (status.type != system::FileType::Regular) {
        return {FileProblem::NotARegularFile, whatItIs(status.type)};
    }
    return {};
}

fs::path writeTarget(const std::string& path) {
    fs::path target = path;
    // As many links as the system follows in one path, and no more: a loop ends.
    for (int hops = 0; hops < 40; ++hops) {
        system::Status link;
        fs::path next;
        if (system::status(target, link, false) || link.type != system::FileType::Link ||
            system::readLink(target, next)) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

FileCheck checkWritable(const std::string& path, const std::vector<NamedFile>& others) {
    if (path.empty()) {
        return {FileProblem::EmptyPath, "the path is empty"};
    }
    const fs::path target = writeTarget(path);
    const fs::path folder = folderOf(target);
    system::Status status;
    // A folder that cannot be entered hides what is in it: its own reason is the nearer one.
    if (const std::error_code error = system::status(target, status)) {
        FileCheck check = checkFolder(folder);
        if (check.ok()) {
            check = checkFolderTakesANewFile(folder, target);
        }
        return check.ok() ? FileCheck{FileProblem::SystemRefused, error.message()} : check;
    }
    if (status.type != system::FileType::None && status.type != system::FileType::Regular) {
        return {FileProblem::NotARegularFile, whatItIs(status.type)};
    }
    if (FileCheck check = checkFolder(folder); !check.ok()) {
        return check;
    }
    // The file's own permissions first: the nearer reason.
    if (FileCheck check = checkReplaceable(target, status); !check.ok()) {
        return check;
    }
    if (FileCheck check = checkFolderTakesANewFile(folder, target); !check.ok()) {
        return check;
    }
    if (FileCheck check = checkNotAStandardStream(path); !check.ok()) {
        return check;
    }
    for (const NamedFile& other : others) {
        if (sameFile(path, other.path)) {
            return {FileProblem::SameFile, "it is the same file as " + other.role + " \"" +
                                               other.path +
                                               "\", which a file written here "
                                               "would replace"};
        }
    }
    return {};
}

FileCheck checkNotAStandardStream(const std::string& path) {
    // /dev/stdout and its kind name whatever the stream is: a log it is appended to, the script
    // it reads. Compared by device and inode, as the files themselves.
    system::Status file;
    if (system::status(path, file) || file.type == system::FileType::None) {
        return {};
    }
    constexpr const char* kStreams[] = {"standard input", "standard output", "standard error"};
    for (int stream = 0; stream < 3; ++stream) {
        system::Status open;
        if (!system::statusOf(system::standardStream(stream), open) &&
            open.type != system::FileType::None && open.device == file.device &&
            open.inode == file.inode) {
            return {FileProblem::StandardStream, std::string("it is the program's ") +
                                                     kStreams[stream] +
                                                     ", which a file written here would replace"};
        }
    }
    return {};
}

bool sameFile(const std::string& first, const std::string& second) {
    system::Status a;
    system::Status b;
    if (!system::status(first, a) && !system::status(second, b) &&
        a.type != system::FileType::None && b.type != system::FileType::None) {
        return a.device == b.device && a.inode == b.inode;
    }
    const std::string one = resolved(first).string();
    const std::string other = resolved(second).string();
    if (!system::pathsIgnoreCase()) {
        return one == other;
    }
    return std::equal(one.begin(), one.end(), other.begin(), other.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

fs::path unfinishedName(const fs::path& target, int attempt) {
    // Appended piece by piece: g++ 12 sees a false overlap in a chain of operator+ here.
    std::string suffix = ".";
    suffix += std::to_string(system::processId());
    suffix += '-';
    suffix += std::to_string(attempt);
    suffix += ".partial";
    fs::path name = target;
    name += suffix;
    return name;
}

std::size_t unfinishedSuffixLength() {
    return unfinishedName(fs::path(), kUnfinishedAttempts - 1).string().size();
}

}  // namespace floorlock::hostprogram
