#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The rules for the files a person names to the program: what may be read, what may be
// written, and when two paths are one file. Every path is looked at before anything is opened,
// so that a pipe or a device never blocks the program and a folder is never taken for a file.
// The rules for a write are judged twice, by the same function: before the session, to fail
// early, and again on the file a write is about to replace, as it is then.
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
    NameTooLong,        // for the name or the path its new content waits under
    ReadOnly,           // there, and its user may not write it
    StandardStream,     // the program's standard input, output or error
    SameFile,           // another of the program's files
    SystemRefused,      // the system would not say what is there
};

struct FileCheck {
    FileProblem problem = FileProblem::None;
    std::string reason;  // in the messages' words; empty for FileProblem::None

    bool ok() const { return problem == FileProblem::None; }
};

// A file the command line names, by the role it plays in the run ("the config file").
struct NamedFile {
    std::string role;
    std::string path;
};
inline constexpr const char* kConfigRole = "the config file";
inline constexpr const char* kPlotRole = "the plot";
inline constexpr const char* kCanvasRole = "the canvas picture";

// The files other than the one that plays `role`: those a write to it must not replace.
std::vector<NamedFile> othersThan(const std::vector<NamedFile>& files, std::string_view role);

// Whether the file can be read (a script, a panel, a config file, a module): only a regular
// file is read.
FileCheck checkReadable(const std::string& path);

// Where a write to that path lands: the file at the end of its chain of symbolic links, as
// the links point now.
std::filesystem::path writeTarget(const std::string& path);

// Whether a file can be written there: what is there already, if anything, is a regular file
// its user may replace, none of the program's standard streams and none of the `others`, and
// its folder takes a new file under the longer name its new content waits under.
FileCheck checkWritable(const std::string& path, const std::vector<NamedFile>& others = {});

// Whether the path, through its links, is the program's standard input, output or error
// (/dev/stdout, or the very file a stream is redirected to).
FileCheck checkNotAStandardStream(const std::string& path);

// Whether two paths name one file, also when one or both do not exist yet, and through links.
bool sameFile(const std::string& first, const std::string& second);

// The name beside a target that its new content waits under, "<target>.<process>-<n>.partial"
// for n from 0 to kUnfinishedAttempts - 1: never another process's, and on the target's file
// system.
inline constexpr int kUnfinishedAttempts = 100;
std::filesystem::path unfinishedName(const std::filesystem::path& target, int attempt);
// The most that name adds to the target's, in this process.
std::size_t unfinishedSuffixLength();

// The C runtime's text for an errno value, without strerror's shared buffer.
std::string reasonOf(int error);

}  // namespace floorlock::hostprogram
