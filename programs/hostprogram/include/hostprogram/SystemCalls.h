#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The calls to the operating system that the program's file handling makes (making, reading,
// writing, flushing and closing a file, giving it an old file's mode and owner, and renaming and
// removing one), each through here, so that a test can make any of them fail as the system
// would: the nth call of a kind, with an errno value, like the stand-in host's failNext.
namespace floorlock::hostprogram::system {

enum class Call { Open, Read, Write, Flush, Attributes, Close, Rename, Remove };

// An open file: a descriptor, or on Windows a HANDLE.
using File = std::intptr_t;
inline constexpr File kNoFile = -1;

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

// For tests: the `occurrence`-th call of that kind from now (1 the very next) fails with
// `error`, an errno value. EINTR interrupts that call, which is made again, as a signal would.
// Several faults may wait at once, for one kind of call or several.
void failNext(Call call, int occurrence, int error);
void clearFaults();
// True while a fault armed with failNext has not fired yet.
bool faultArmed();

}  // namespace floorlock::hostprogram::system
