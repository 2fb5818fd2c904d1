#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

// The rules for the files a person names to the program: what may be read, what may be
// written, and when two paths are one file. Every path is looked at before anything is opened,
// so that a pipe or a device never blocks the program and a folder is never taken for a file.
namespace floorlock::hostprogram {

// What stands in the way of using a path as a file.
enum class FileProblem {
    None,
    EmptyPath,
    NoSuchFile,
    NotARegularFile,    // a folder, a pipe, a device or a socket
    NoSuchFolder,       // where a file would be written
    FolderIsNoFolder,   // where a file would be written
    FolderTakesNoFile,  // where a file would be written: not writable, or a read-only system
    NameTooLong,        // for the name its new content waits under
    ReadOnly,           // there, and its user may not write it
    StandardStream,     // the program's standard input, output or error
    SystemRefused,      // the system would not say what is there
};

struct FileCheck {
    FileProblem problem = FileProblem::None;
    std::string reason;  // in the messages' words; empty for FileProblem::None

    bool ok() const { return problem == FileProblem::None; }
};

// Whether the file can be read (a script, a panel, a config file, a module): only a regular
// file is read.
FileCheck checkReadable(const std::string& path);

// Where a write to that path lands: the file at the end of its chain of symbolic links.
std::filesystem::path writeTarget(const std::string& path);

// Whether a file can be written there: what is there already, if anything, is a regular file
// its user may replace and none of the program's standard streams, and its folder takes a new
// file.
FileCheck checkWritable(const std::string& path);

// The most that the name a file's new content waits under beside it (FileReplace.h) adds to
// the file's own name.
inline constexpr std::size_t kUnfinishedSuffixLength = 32;

// Whether a new file can be made in the folder beside the target: the folder may be written,
// its file system is not read-only, and the target's name leaves room for the longer name its
// new content waits under.
FileCheck checkFolderTakesANewFile(const std::filesystem::path& folder,
                                   const std::filesystem::path& target);

// Whether the file there, if any, may be replaced, as an editor would ask: not one without a
// write bit (mode 444, for root too), not one its user may not write, nor read-only on Windows.
FileCheck checkReplaceable(const std::string& path);

// Whether the path, through its links, is the program's standard input, output or error
// (/dev/stdout, or the very file a stream is redirected to).
FileCheck checkNotAStandardStream(const std::string& path);

// Whether two paths name one file, also when one or both do not exist yet, and through links.
bool sameFile(const std::string& first, const std::string& second);

// The C runtime's text for an errno value, without strerror's shared buffer.
std::string reasonOf(int error);

}  // namespace floorlock::hostprogram
