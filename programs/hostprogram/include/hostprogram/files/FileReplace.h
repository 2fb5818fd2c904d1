#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "hostprogram/files/FileRules.h"

// One file written in one replace: the content goes to a new file of its own in the target's
// folder, is on the disk, takes the old file's mode and owner (if there is an old file), and is
// renamed over the target. Until that rename the target is as it was; after it, it holds the
// whole new content. Through symbolic links the file they name is replaced and the links stay.
namespace floorlock::hostprogram {

struct Replacement {
    std::filesystem::path target;  // the file written: the end of the path's links
    // Why the content is not there, and what is on disk (the target as it was, and whether an
    // unfinished copy stays beside it); empty when it is written.
    std::string error;
    // The other names the replaced file had (hard links), which keep its old content.
    std::uint64_t otherNames = 0;

    bool ok() const { return error.empty(); }
};

// Replaces the file at `path`, judged by the write rules (checkWritable, with the program's
// `others`) as it is when the replace begins and again just before the rename puts the new
// content in its place.
Replacement replaceFile(const std::string& path, std::string_view content,
                        const std::vector<NamedFile>& others = {});

}  // namespace floorlock::hostprogram
