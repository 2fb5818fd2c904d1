#include "hostprogram/PendingFile.h"

#include <string>
#include <system_error>

#include "hostprogram/FileRules.h"
#include "hostprogram/SystemCalls.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

namespace floorlock::host {

namespace fs = std::filesystem;

namespace {

long processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<long>(::getpid());
#endif
}

// Writes the content into a file just made, to the disk, and closes it; why not, or empty.
std::string writeAndClose(system::File file, std::string_view content) {
    std::error_code error = system::writeAll(file, content);
    // On the disk before it takes the target's place, so that a crash leaves one or the other.
    if (!error) {
        error = system::flush(file);
    }
    const std::error_code closed = system::close(file);
    if (!error) {
        error = closed;
    }
    return error ? error.message() : "";
}

}  // namespace

fs::path besideTarget(const fs::path& target, int attempt, std::string_view kind) {
    // Appended piece by piece: g++ 12 sees a false overlap in a chain of operator+ here.
    std::string suffix = ".";
    suffix += std::to_string(processId());
    suffix += '-';
    suffix += std::to_string(attempt);
    suffix += '.';
    suffix += kind;
    fs::path name = target;
    name += suffix;
    return name;
}

PendingFile::PendingFile(const std::string& path, std::string_view content)
    : target_(writeTarget(path)) {
    if (const FileCheck check = checkWritable(path); !check.ok()) {
        error_ = check.reason;
        return;
    }
    std::error_code statusError;
    const fs::file_status existing = system::status(target_, statusError);
    replaces_ = existing.type() == fs::file_type::regular;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path partial = besideTarget(target_, attempt, "partial");
        system::File file = system::kNoFile;
        bool exists = false;
        const std::error_code created = system::createNew(partial, file, exists);
        if (exists) {
            continue;  // someone else's file, or a link planted there: never touched
        }
        if (created) {
            error_ = created.message();
            return;
        }
        partial_ = partial;
        removePartial_ = InterruptUndo::removing(partial_);
        if (std::string why = writeAndClose(file, content); !why.empty()) {
            error_ = std::move(why);
            discard();
            return;
        }
        // The saved content keeps the file's permissions (a private config stays private).
        if (replaces_) {
            std::error_code ignored;
            fs::permissions(partial_, existing.permissions(), ignored);
        }
        return;
    }
    error_ = "no free name beside it for the new content";
}

PendingFile::~PendingFile() {
    discard();
}

bool PendingFile::moveInPlace() {
    if (!error_.empty() || partial_.empty()) {
        return false;
    }
    if (const std::error_code error = system::rename(partial_, target_)) {
        error_ = error.message();
        return false;
    }
    partial_.clear();
    removePartial_.release();
    return true;
}

bool PendingFile::commit() {
    if (moveInPlace()) {
        return true;
    }
    discard();
    return false;
}

void PendingFile::discard() noexcept {
    if (!partial_.empty()) {
        system::remove(partial_);
        partial_.clear();
    }
    removePartial_.release();
}

}  // namespace floorlock::host
