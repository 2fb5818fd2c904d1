#include "filewriter/WholeFile.h"

#include <cerrno>
#include <utility>

#include "Unfinished.h"

namespace floorlock::filewriter {

namespace fs = std::filesystem;

namespace {

fs::path folderOf(const fs::path& target) {
    return target.has_parent_path() ? target.parent_path() : fs::path(".");
}

// Why the target, as it is, may not be replaced, or empty; the mode a new file keeps of it.
std::string judged(const fs::path& target, System& system, std::optional<unsigned>& mode) {
    if (target.empty()) {
        return "the path is empty";
    }
    const fs::path folder = folderOf(target);
    std::error_code unseen;
    const fs::file_status status = fs::status(target, unseen);
    std::error_code error;
    const fs::file_status folderStatus = fs::status(folder, error);
    if (folderStatus.type() == fs::file_type::not_found) {
        return "its folder " + folder.string() + " does not exist";
    }
    if (error) {
        return "its folder " + folder.string() + " cannot be reached: " + error.message();
    }
    if (folderStatus.type() != fs::file_type::directory) {
        return "its folder " + folder.string() + " is not a folder";
    }
    if (unseen || status.type() == fs::file_type::not_found) {
        return "";  // nothing there, or a folder that cannot be entered: its new file tells why
    }
    if (status.type() != fs::file_type::regular) {
        return whatItIs(status.type());
    }
    // By its mode bits, so that a file no one may write is refused for root too, as an editor
    // refuses it; then as the system answers for this user.
    constexpr fs::perms kWrite =
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const std::error_code refused = (status.permissions() & kWrite) == fs::perms::none
                                        ? std::make_error_code(std::errc::permission_denied)
                                        : system.mayWrite(target);
    if (refused == std::errc::permission_denied) {
        return "it is read-only: its user may not write it";
    }
    if (refused) {
        return "it cannot be written: " + refused.message();
    }
    mode = static_cast<unsigned>(status.permissions() & fs::perms::mask);
    return "";
}

std::string notMadeIn(const fs::path& folder, const std::error_code& error) {
    return "its folder " + folder.string() + " takes no new file: " + error.message();
}

// Removes a new file that will not be renamed; why it stays, or empty.
std::string removed(System& system, const fs::path& path, std::size_t slot) {
    const std::error_code error = system.remove(path);
    detail::forgetUnfinished(slot);
    if (error && error != std::errc::no_such_file_or_directory) {
        return "; its unfinished copy stays beside it as " + path.filename().string() + " (" +
               error.message() + ")";
    }
    return "";
}

}  // namespace

std::string whatItIs(fs::file_type type) {
    switch (type) {
        case fs::file_type::directory:
            return "it is a folder";
        case fs::file_type::fifo:
            return "it is a pipe, not a regular file";
        case fs::file_type::character:
        case fs::file_type::block:
            return "it is a device, not a regular file";
        default:
            return "it is not a regular file";
    }
}

fs::path writeTarget(const fs::path& path) {
    fs::path target = path;
    // As many links as the system follows in one path, and no more: a loop ends.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(target, error))) {
            break;
        }
        const fs::path next = fs::read_symlink(target, error);
        if (error) {
            break;
        }
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    return target;
}

std::string whyNotWritable(const fs::path& path, System& system) {
    const fs::path target = writeTarget(path);
    std::optional<unsigned> mode;
    if (std::string why = judged(target, system, mode); !why.empty()) {
        return why;
    }
    const fs::path folder = folderOf(target);
    fs::path probe;
    File file = kNoFile;
    std::size_t slot = 0;
    const std::string name = target.filename().string();
    if (const std::error_code error =
            detail::makeUnfinished(system, folder, name.size(), probe, file, slot)) {
        return notMadeIn(folder, error);
    }
    system.close(file);
    return removed(system, probe, slot).empty()
               ? ""
               : "its folder " + folder.string() +
                     " keeps no trial file: " + probe.filename().string() + " stays there";
}

WholeFile::WholeFile(const fs::path& path, System& system)
    : system_(system), target_(writeTarget(path)) {
    error_ = judged(target_, system_, keptMode_);
    if (!error_.empty()) {
        return;
    }
    const fs::path folder = folderOf(target_);
    if (const std::error_code error =
            detail::makeUnfinished(system_, folder, 0, pending_, file_, slot_)) {
        error_ = notMadeIn(folder, error);
    }
}

WholeFile::~WholeFile() {
    if (file_ != kNoFile) {
        system_.close(file_);
    }
    if (!pending_.empty()) {
        removed(system_, pending_, slot_);
    }
}

void WholeFile::fail(const std::string& why) {
    error_ = why;
    if (file_ != kNoFile) {
        system_.close(std::exchange(file_, kNoFile));
    }
    if (!pending_.empty()) {
        error_ += removed(system_, std::exchange(pending_, fs::path()), slot_);
    }
}

void WholeFile::write(std::string_view bytes) {
    writeAt(size_, bytes);
}

void WholeFile::writeAt(std::uint64_t offset, std::string_view bytes) {
    const bool appending = offset == size_;
    // A write the system cut short goes on from where it stopped.
    while (ok() && !bytes.empty()) {
        std::size_t done = 0;
        const std::error_code error = appending ? system_.write(file_, bytes, done)
                                                : system_.writeAt(file_, offset, bytes, done);
        if (error) {
            fail(error.message());
        } else if (done == 0) {
            fail(std::make_error_code(std::errc::io_error).message());
        }
        bytes.remove_prefix(done);
        offset += done;
        size_ = appending ? offset : size_;
    }
}

bool WholeFile::commit() {
    if (!ok()) {
        return false;
    }
    // On the disk before it takes the target's place, so that a crash leaves one or the other.
    std::error_code error = system_.flush(file_);
    if (!error && keptMode_) {
        error = system_.setMode(file_, *keptMode_);
    }
    const std::error_code closed = system_.close(std::exchange(file_, kNoFile));
    error = error ? error : closed;
    if (!error) {
        error = system_.rename(pending_, target_);
    }
    if (error) {
        fail(error.message());
        return false;
    }
    pending_.clear();
    detail::forgetUnfinished(slot_);
    // A folder that cannot be flushed changes nothing of what is there: the new file is.
    system_.flushFolder(folderOf(target_));
    return true;
}

std::string writeWhole(const fs::path& path, std::string_view content, System& system) {
    WholeFile file(path, system);
    file.write(content);
    file.commit();
    return file.error();
}

}  // namespace floorlock::filewriter
