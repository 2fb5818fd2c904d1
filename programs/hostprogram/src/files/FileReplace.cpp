#include "hostprogram/files/FileReplace.h"

#include <optional>
#include <stdexcept>
#include <system_error>

#include "UnfinishedFile.h"
#include "hostprogram/files/SystemCalls.h"

namespace floorlock::hostprogram {

namespace fs = std::filesystem;

namespace {

// The content in the new file, on the disk, with the old file's attributes; why not, or empty.
std::string fill(system::File file, std::string_view content,
                 const std::optional<system::Attributes>& attributes) {
    if (const std::error_code error = system::writeAll(file, content)) {
        return error.message();
    }
    // On the disk before it takes the target's place, so that a crash leaves one or the other.
    if (const std::error_code error = system::flush(file)) {
        return error.message();
    }
    if (attributes) {
        if (const std::error_code error = system::setAttributes(file, *attributes)) {
            return "its mode and owner (" + std::to_string(attributes->owner) + ":" +
                   std::to_string(attributes->group) + ") could not be kept (" + error.message() +
                   ")";
        }
    }
    return "";
}

// The rules, judged on the path as it is now; why it may not be replaced, or empty. A link
// pointed elsewhere since the replace began would put the new content in another folder than
// its unfinished copy's.
std::string judged(const std::string& path, const fs::path& target,
                   const std::vector<NamedFile>& others) {
    if (writeTarget(path) != target) {
        return "it now leads to another file than when its new content was begun";
    }
    const FileCheck check = checkWritable(path, others);
    return check.reason;
}

// An unfinished copy made under a name of its own beside the target, known to the signal
// clean-up from the moment it exists.
struct UnfinishedCopy {
    fs::path path;
    system::File file = system::kNoFile;
    std::optional<detail::UnfinishedFile> removedOnSignal;
};

// Makes the copy; why it could not be made, or empty.
std::string makeCopy(const fs::path& target, UnfinishedCopy& copy) {
    for (int attempt = 0; attempt < kUnfinishedAttempts; ++attempt) {
        copy.path = unfinishedName(target, attempt);
        const detail::SignalsHeld held;
        bool exists = false;
        if (const std::error_code error = system::createNew(copy.path, copy.file, exists)) {
            if (exists) {
                continue;  // someone else's file, or a link planted there: never touched
            }
            return error.message();
        }
        try {
            copy.removedOnSignal.emplace(copy.path);
        } catch (const std::exception& error) {
            system::close(copy.file);
            system::remove(copy.path);
            return error.what();
        }
        return "";
    }
    return "no free name beside it for the new content";
}

// Writes into a name made for it and renames it over the target; why not, or empty.
std::string write(const std::string& path, const fs::path& target, const system::Status& old,
                  std::string_view content, const std::vector<NamedFile>& others) {
    std::optional<system::Attributes> attributes;
    if (old.type == system::FileType::Regular) {
        attributes = system::Attributes{old.mode, old.owner, old.group};
    }
    UnfinishedCopy copy;
    if (std::string why = makeCopy(target, copy); !why.empty()) {
        return why;
    }
    std::string why = fill(copy.file, content, attributes);
    if (const std::error_code closed = system::close(copy.file); closed && why.empty()) {
        why = closed.message();
    }
    if (why.empty()) {
        why = judged(path, target, others);
    }
    if (why.empty()) {
        if (const std::error_code renamed = system::rename(copy.path, target)) {
            why = renamed.message();
        } else {
            copy.removedOnSignal->done();
            // The rename on the disk too. A folder that cannot be flushed changes nothing of
            // what is there: the new content is in place.
            system::flushFolder(target.has_parent_path() ? target.parent_path() : fs::path("."));
            return "";
        }
    }
    if (const std::error_code removed = system::remove(copy.path)) {
        why += "; its unfinished copy stays beside it as " + copy.path.filename().string() + " (" +
               removed.message() + ")";
    }
    return why;
}

}  // namespace

Replacement replaceFile(const std::string& path, std::string_view content,
                        const std::vector<NamedFile>& others) {
    Replacement replacement;
    replacement.target = writeTarget(path);
    if (const FileCheck check = checkWritable(path, others); !check.ok()) {
        replacement.error = check.reason;
        return replacement;
    }
    // One look at the old file gives both what the new one keeps of it and its other names.
    system::Status old;
    if (const std::error_code error = system::status(replacement.target, old)) {
        replacement.error = error.message();
        return replacement;
    }
    if (old.type == system::FileType::Regular && old.links > 1) {
        replacement.otherNames = old.links - 1;
    }
    replacement.error = write(path, replacement.target, old, content, others);
    return replacement;
}

}  // namespace floorlock::hostprogram
