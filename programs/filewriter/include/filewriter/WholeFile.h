#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "filewriter/System.h"

// A file written whole or not at all. Its new content goes to a file of its own beside the
// target, under a short name of this process's, is flushed to the disk, takes the old file's
// mode and is renamed over the target; until then the target is as it was, after that it holds
// the whole new content. A failure or an ending signal removes the new file. Through symbolic
// links the file they lead to is written and the links stay. What this leaves out: the old
// file's owner and its other names (hard links), which keep the old content, and a second
// process that changes the target meanwhile.
namespace floorlock::filewriter {

// Where a write to the path lands: the file at the end of its chain of symbolic links.
std::filesystem::path writeTarget(const std::filesystem::path& path);

// What a file is that is no regular file, in the programs' messages: "it is a folder".
std::string whatItIs(std::filesystem::file_type type);

// Why no file can be written at `path`, or empty: what is there must be a regular file whose
// mode lets it be written, and its folder must take a new file under a name as long as the
// target's, which is tried there and removed at once. Nothing of the user's changes.
std::string whyNotWritable(const std::filesystem::path& path, System& system = realSystem());

class WholeFile {
public:
    // Begins the new file beside the target; error() says why it could not.
    explicit WholeFile(const std::filesystem::path& path, System& system = realSystem());
    WholeFile(const WholeFile&) = delete;
    WholeFile& operator=(const WholeFile&) = delete;
    // The new file removed, unless it was put in the target's place.
    ~WholeFile();

    // Why the target will not get the new content, and what is on the disk; empty while all
    // goes well.
    const std::string& error() const { return error_; }
    bool ok() const { return error_.empty(); }
    const std::filesystem::path& target() const { return target_; }
    std::uint64_t size() const { return size_; }

    // Adds the bytes at the end; nothing once a write failed.
    void write(std::string_view bytes);
    // Writes over bytes written before, from `offset`.
    void writeAt(std::uint64_t offset, std::string_view bytes);
    // Puts the new file in the target's place; false, with error(), when it could not, the
    // target then as it was.
    bool commit();

private:
    void fail(const std::string& why);

    System& system_;
    std::filesystem::path target_;
    std::optional<unsigned> keptMode_;
    std::filesystem::path pending_;
    File file_ = kNoFile;
    std::size_t slot_ = 0;
    std::uint64_t size_ = 0;
    std::string error_;
};

// The content at `path`, whole or not at all: why not, or empty.
std::string writeWhole(const std::filesystem::path& path, std::string_view content,
                       System& system = realSystem());

// Has every unfinished new file removed when a signal ends the program (Ctrl-C, Ctrl-\, TERM,
// HUP, PIPE, an alarm, a user signal, a timer or a limit of processor time), and a write beyond
// the file size limit fail as a write. A signal the program was started with ignored (nohup, a
// background job) stays ignored. A program's main() calls it once.
void removeUnfinishedFilesOnSignal();

}  // namespace floorlock::filewriter
