#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "hostprogram/InterruptUndo.h"

// A file written whole or not at all. The content first goes to a new file of its own beside
// the target, made so that it can never be an existing file, and is on the disk before
// commit() puts it in the target's place in one step. Through symbolic links, the file they
// name is replaced and the links stay; an existing file's permissions are kept, a new one's are
// what the user's file-making mask allows. Until commit() succeeds the target is as it was, and
// a pending file that is never committed is removed, also when the program is interrupted.
namespace floorlock::host {

// A name beside the target for this process's own use, "<target>.<process>-<attempt>.<kind>":
// never another process's, and on the target's file system.
std::filesystem::path besideTarget(const std::filesystem::path& target, int attempt,
                                   std::string_view kind);

class PendingFile {
public:
    // Writes the content beside the target; error() says why it could not.
    PendingFile(const std::string& path, std::string_view content);
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile();

    // Why the content could not be written or put in place, or empty.
    const std::string& error() const { return error_; }
    // Puts the content in the target's place; false, with error() set, if it could not.
    bool commit();
    // The file that was, or will be, replaced.
    const std::filesystem::path& target() const { return target_; }
    // Whether there was a file to replace when the content was written.
    bool replaces() const { return replaces_; }
    // The file the content waits in, until it is committed.
    const std::filesystem::path& partial() const { return partial_; }

    // What a commit of several files together does with this one: its content put in place
    // as commit() does, without removing it when that fails.
    bool moveInPlace();

private:
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path partial_;
    bool replaces_ = false;
    std::string error_;
    InterruptUndo removePartial_;
};

}  // namespace floorlock::host
