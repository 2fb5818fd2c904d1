#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// One file written in one replace: the content goes to a new file of its own in the target's
// folder, is on the disk, takes the old file's mode and owner (if there is an old file), and is
// renamed over the target. Until that rename the target is as it was; after it, it holds the
// whole new content. Through symbolic links the file they name is replaced and the links stay.
namespace floorlock::hostprogram {

// The name beside a target that its new content waits under, "<target>.<process>-<n>.partial":
// never another process's, and on the target's file system.
std::filesystem::path unfinishedName(const std::filesystem::path& target, int attempt);

struct Replacement {
    std::filesystem::path target;  // the file written: the end of the path's links
    // Why the content is not there, and what is on disk (the target as it was, and whether an
    // unfinished copy stays beside it); empty when it is written.
    std::string error;

    bool ok() const { return error.empty(); }
};

Replacement replaceFile(const std::string& path, std::string_view content);

}  // namespace floorlock::hostprogram
