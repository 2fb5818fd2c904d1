#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

// The calls to the system by which the programs make, write, read and replace their files: one
// narrow interface. The real one is this platform's (SystemPosix.cpp, SystemWindows.cpp); a
// test puts one in its place that fails a call of its choosing. What a path is, they ask the
// standard library.
namespace floorlock::filewriter {

// An open file: a descriptor, or on Windows a HANDLE.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

class System {
public:
    System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;
    virtual ~System() = default;

    // Whether this user may write the file, as the system answers.
    virtual std::error_code mayWrite(const std::filesystem::path& path) = 0;
    // A file where none was, open for writing, as the user's file-making mask allows it (0666
    // on POSIX); EEXIST when something is there.
    virtual std::error_code createNew(const std::filesystem::path& path, File& file) = 0;
    virtual std::error_code openToRead(const std::filesystem::path& path, File& file) = 0;
    // Up to `size` bytes; `got` is 0 at the end.
    virtual std::error_code read(File file, char* buffer, std::size_t size, std::size_t& got) = 0;
    // Some of the bytes, after those written before or from `offset`: how many in `done`.
    virtual std::error_code write(File file, std::string_view bytes, std::size_t& done) = 0;
    virtual std::error_code writeAt(File file, std::uint64_t offset, std::string_view bytes,
                                    std::size_t& done) = 0;
    // What was written, on the disk.
    virtual std::error_code flush(File file) = 0;
    virtual std::error_code setMode(File file, unsigned mode) = 0;
    virtual std::error_code close(File file) = 0;
    // Puts `from` in `to`'s place in one step, replacing what is there.
    virtual std::error_code rename(const std::filesystem::path& from,
                                   const std::filesystem::path& to) = 0;
    virtual std::error_code remove(const std::filesystem::path& path) = 0;
    // The folder's entries on the disk, so that a rename in it outlasts a crash.
    virtual std::error_code flushFolder(const std::filesystem::path& folder) = 0;
};

// This platform's system. A call it makes that a signal interrupts is made again.
System& realSystem();

// The program's standard input, to read from.
File standardInput();
bool standardInputIsOpen();
bool standardInputIsATerminal();

// Whether the file system tells paths apart by case (Windows' does not).
bool pathsIgnoreCase();

}  // namespace floorlock::filewriter
