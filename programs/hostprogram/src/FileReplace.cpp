#include "hostprogram/FileReplace.h"

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "hostprogram/FileRules.h"
#include "hostprogram/SignalCleanup.h"
#include "hostprogram/SystemCalls.h"

#if defined(_WIN32)
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace floorlock::hostprogram {

namespace fs = std::filesystem;

namespace {

long processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<long>(::getpid());
#endif
}

// The old file's mode and owner, if there is an old file; why it cannot be read, if not.
std::optional<system::Attributes> oldAttributes(const fs::path& target, std::string& why) {
#if defined(_WIN32)
    static_cast<void>(target);
    static_cast<void>(why);
    return std::nullopt;
#else
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT) {
            why = reasonOf(errno);
        }
        return std::nullopt;
    }
    if (!S_ISREG(old.st_mode)) {
        why = "it is not a regular file";
        return std::nullopt;
    }
    return system::Attributes{static_cast<unsigned>(old.st_mode & 07777U),
                              static_cast<unsigned>(old.st_uid), static_cast<unsigned>(old.st_gid)};
#endif
}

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

// The rename on the disk too: the folder's entry flushed. A folder that cannot be flushed
// changes nothing of what is there.
void flushFolder([[maybe_unused]] const fs::path& target) {
#if !defined(_WIN32)
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#endif
}

// Writes into a name made for it and renames it over the target; why not, or empty.
std::string write(const fs::path& target, std::string_view content) {
    std::string why;
    const std::optional<system::Attributes> attributes = oldAttributes(target, why);
    if (!why.empty()) {
        return why;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path unfinished = unfinishedName(target, attempt);
        system::File file = system::kNoFile;
        std::optional<UnfinishedFile> removedOnSignal;
        {
            const SignalsHeld held;
            bool exists = false;
            if (const std::error_code error = system::createNew(unfinished, file, exists)) {
                if (exists) {
                    continue;  // someone else's file, or a link planted there: never touched
                }
                return error.message();
            }
            try {
                removedOnSignal.emplace(unfinished);
            } catch (const std::exception& error) {
                system::close(file);
                system::remove(unfinished);
                return error.what();
            }
        }
        why = fill(file, content, attributes);
        if (const std::error_code closed = system::close(file); closed && why.empty()) {
            why = closed.message();
        }
        if (why.empty()) {
            if (const std::error_code renamed = system::rename(unfinished, target)) {
                why = renamed.message();
            } else {
                removedOnSignal->done();
                flushFolder(target);
                return "";
            }
        }
        if (const std::error_code removed = system::remove(unfinished)) {
            why += "; its unfinished copy stays beside it as " + unfinished.filename().string() +
                   " (" + removed.message() + ")";
        }
        return why;
    }
    return "no free name beside it for the new content";
}

}  // namespace

fs::path unfinishedName(const fs::path& target, int attempt) {
    // Appended piece by piece: g++ 12 sees a false overlap in a chain of operator+ here.
    std::string suffix = ".";
    suffix += std::to_string(processId());
    suffix += '-';
    suffix += std::to_string(attempt);
    suffix += ".partial";
    fs::path name = target;
    name += suffix;
    return name;
}

Replacement replaceFile(const std::string& path, std::string_view content) {
    Replacement replacement;
    replacement.target = writeTarget(path);
    replacement.error = write(replacement.target, content);
    return replacement;
}

}  // namespace floorlock::hostprogram
