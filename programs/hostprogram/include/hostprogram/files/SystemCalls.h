#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

// The one seam between the session program and the operating system. Every call by which it
// makes, reads, writes, flushes, renames or removes a file, asks what a path, an open file or
// a folder is and allows, or asks about its standard streams goes through here, so that a test
// can make any of them fail as the system would (the nth call of a kind, with an errno value,
// like the stand-in host's failNext) and see how often each was made. Each platform's calls
// are in a file of their own: SystemCallsPosix.cpp and SystemCallsWindows.cpp.
namespace floorlock::hostprogram::system {

enum class Call {
    Open,  // making a file, or opening one to read
    Read,
    Write,
    Flush,       // an open file's content onto the disk
    Attributes,  // giving a file another's mode and owner
    Close,
    Rename,
    Remove,
    Status,       // what a path or an open file is, and where a link points
    Access,       // what this user may do with a path, and what its file system allows
    Limits,       // the longest name and path a folder takes
    FolderFlush,  // a folder's entries onto the disk
    Streams,      // whether standard input is open, and whether it is a terminal
};
inline constexpr std::size_t kCallKinds = 13;

// An open file: a descriptor, or on Windows a HANDLE.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

// The program's standard input, output and error.
File standardStream(int which);

enum class FileType { None, Regular, Folder, Link, Pipe, Device, Socket, Other };

// What the system says of a file.
struct Status {
    FileType type = FileType::None;  // None: nothing there
    // Which file it is: two paths with the same device and inode name one file.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0;  // the permission bits with set-user, set-group and sticky (07777)
    unsigned owner = 0;
    unsigned group = 0;
    std::uint64_t links = 1;  // how many names it has
    bool readOnly = false;    // no one may write it: no write bit, or Windows' read-only mark
};

// What a path is, through its links (`followLinks`) or the link itself. Nothing there is no
// error: its type is FileType::None.
std::error_code status(const std::filesystem::path& path, Status& status, bool followLinks = true);
std::error_code statusOf(File file, Status& status);
// Where a symbolic link points, as it is written.
std::error_code readLink(const std::filesystem::path& path, std::filesystem::path& target);

// Whether this user may write the path (a file), or make files in it (`folder`: write and
// enter it); an error says why not.
std::error_code mayWrite(const std::filesystem::path& path, bool folder);
std::error_code fileSystemIsReadOnly(const std::filesystem::path& folder, bool& readOnly);
// The longest name a file in the folder may have, and the longest path the system takes, in
// bytes; 0 where there is no limit.
std::error_code nameLimit(const std::filesystem::path& folder, std::size_t& longest);
std::error_code pathLimit(const std::filesystem::path& folder, std::size_t& longest);

// Makes a file that was not there, for writing, as the user's file-making mask allows it
// (0666 on POSIX); `exists` tells whether a file was there.
std::error_code createNew(const std::filesystem::path& path, File& file, bool& exists);
std::error_code openToRead(const std::filesystem::path& path, File& file);
// Up to `size` bytes; `got` 0 at the end of the file.
std::error_code readSome(File file, char* buffer, std::size_t size, std::size_t& got);
// All of it, however many writes that takes.
std::error_code writeAll(File file, std::string_view content);
// What was written, on the disk.
std::error_code flush(File file);
// The permission bits and owner of another file, for the file being written to take on
// (POSIX only: on Windows a new file takes its folder's permissions).
struct Attributes {
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};
std::error_code setAttributes(File file, const Attributes& attributes);
std::error_code close(File file);
// Puts `from` in `to`'s place in one step, replacing what is there.
std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to);
std::error_code remove(const std::filesystem::path& path);
// The folder's entries on the disk: a rename in it is kept through a crash.
std::error_code flushFolder(const std::filesystem::path& folder);

bool standardInputIsOpen();
bool standardInputIsATerminal();
long processId();
// Whether the file system tells paths apart by case (Windows does not).
bool pathsIgnoreCase();
// Failures are reported by the program, never in a window that waits for a click.
void reportFailuresInTheProgram();

// For tests: the `occurrence`-th call of that kind from now (1 the very next) fails with
// `error`, an errno value. EINTR interrupts that call, which is made again, as a signal would.
// Several faults may wait at once, for one kind of call or several.
void failNext(Call call, int occurrence, int error);
// The `occurrence`-th write from now writes only `bytes` of what it is given, as a write the
// system cut short does.
void shortenNextWrite(int occurrence, std::size_t bytes);
// Runs the action once, when the next call of that kind is made, before the system is asked
// (a signal sent half-way through a write, say).
void whenCalled(Call call, std::function<void()> action);
// Every fault and action armed, gone.
void clearFaults();
// True while a fault or an action armed here has not fired yet.
bool faultArmed();
// How many calls of that kind were made since the program began.
std::uint64_t callsMade(Call call);

namespace detail {
// The fault armed for this call, counted: an errno value, or 0 when it goes to the system.
int injected(Call call);
// The most the next write may write: `size`, or less where a short write is armed.
std::size_t allowedWrite(std::size_t size);
}  // namespace detail

}  // namespace floorlock::hostprogram::system
