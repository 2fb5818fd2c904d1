// The seam's calls on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <vector>

#include "hostprogram/files/SystemCalls.h"

namespace floorlock::hostprogram::system {

namespace fs = std::filesystem;

namespace {

// The generic category lets callers compare the code with std::errc values.
std::error_code fromErrno(int error) {
    return {error, std::generic_category()};
}

// A system call made again while a signal cuts it short, an armed fault standing in for the
// system's answer; the call's result, with errno set where it failed.
template <class SystemCall>
auto retried(Call call, SystemCall&& systemCall) -> decltype(systemCall()) {
    // Each turn asks for a fault again, so a repeated call is counted again. With EINTR armed for
    // the next read, the first turn uses the fault up and the second makes the real read: two
    // calls counted, one made.
    for (;;) {
        if (const int fault = detail::injected(call); fault != 0) {
            errno = fault;
            if (fault == EINTR) {
                continue;
            }
            return -1;
        }
        const auto result = systemCall();
        if (result < 0 && errno == EINTR) {
            continue;
        }
        return result;
    }
}

// The result of a call that gives 0 or -1, as an error.
std::error_code outcome(int result) {
    // errno still belongs to the call just made, so nothing that may change it can come between
    // the call and this line.
    return result == 0 ? std::error_code{} : fromErrno(errno);
}

FileType typeOf(mode_t mode) {
    if (S_ISREG(mode)) {
        return FileType::Regular;
    }
    if (S_ISDIR(mode)) {
        return FileType::Folder;
    }
    if (S_ISLNK(mode)) {
        return FileType::Link;
    }
    if (S_ISFIFO(mode)) {
        return FileType::Pipe;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return FileType::Device;
    }
    return S_ISSOCK(mode) ? FileType::Socket : FileType::Other;
}

Status statusFrom(const struct stat& file) {
    Status status;
    status.type = typeOf(file.st_mode);
    status.device = static_cast<std::uint64_t>(file.st_dev);
    status.inode = static_cast<std::uint64_t>(file.st_ino);
    // The mask keeps the permission, set-user, set-group and sticky bits and drops the type:
    // 0100644 becomes 0644.
    status.mode = static_cast<unsigned>(file.st_mode & 07777U);
    status.owner = static_cast<unsigned>(file.st_uid);
    status.group = static_cast<unsigned>(file.st_gid);
    status.links = static_cast<std::uint64_t>(file.st_nlink);
    // Read-only means that nobody has a write bit, whoever is asking: 0444 is, 0464 is not.
    status.readOnly = (file.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
    return status;
}

// pathconf's answer for the folder: -1 without errno is no limit.
std::error_code limit(const fs::path& folder, int name, std::size_t& longest) {
    longest = 0;
    long answer = 0;
    const long result = retried(Call::Limits, [&] {
        // pathconf gives -1 both for no limit and for a failure, and leaves errno alone in the
        // first case. An old errno would turn no limit into an error, so it is cleared before
        // every try.
        errno = 0;
        answer = ::pathconf(folder.c_str(), name);
        return answer < 0 && errno != 0 ? -1 : 0;
    });
    if (result < 0) {
        return fromErrno(errno);
    }
    // Zero tells the caller that there is no limit to hold to.
    longest = answer > 0 ? static_cast<std::size_t>(answer) : 0;
    return {};
}

}  // namespace

// On POSIX the standard streams are descriptors 0, 1 and 2, so the number is itself the file.
File standardStream(int which) {
    return which;
}

std::error_code status(const fs::path& path, Status& status, bool followLinks) {
    // Reset first, so that a path with nothing there leaves a default Status and not the caller's
    // earlier one.
    status = Status{};
    struct stat file {};
    const int result = retried(Call::Status, [&] {
        return followLinks ? ::stat(path.c_str(), &file) : ::lstat(path.c_str(), &file);
    });
    if (result != 0) {
        // Nothing there, or a link that leads nowhere: no file, and no error.
        return errno == ENOENT || errno == ENOTDIR ? std::error_code{} : fromErrno(errno);
    }
    status = statusFrom(file);
    return {};
}

// Asks the open file and not a path, so the answer holds even if the name has since been given to
// another file.
std::error_code statusOf(File file, Status& status) {
    status = Status{};
    struct stat open {};
    if (retried(Call::Status, [&] { return ::fstat(static_cast<int>(file), &open); }) != 0) {
        return fromErrno(errno);
    }
    status = statusFrom(open);
    return {};
}

std::error_code readLink(const fs::path& path, fs::path& target) {
    // readlink cuts a long target without saying so and adds no terminating zero. The spare byte
    // makes a cut visible: with a PATH_MAX of 4096, a length of 4096 is accepted, and 4097 fills
    // the buffer and is refused below.
    std::vector<char> buffer(PATH_MAX + 1);
    const ssize_t length = retried(
        Call::Status, [&] { return ::readlink(path.c_str(), buffer.data(), buffer.size()); });
    if (length < 0) {
        return fromErrno(errno);
    }
    if (static_cast<std::size_t>(length) >= buffer.size()) {
        return fromErrno(ENAMETOOLONG);
    }
    target = fs::path(std::string(buffer.data(), static_cast<std::size_t>(length)));
    return {};
}

std::error_code mayWrite(const fs::path& path, bool folder) {
    // Creating or renaming an entry in a folder takes the search permission as well as the write
    // one.
    const int mode = folder ? W_OK | X_OK : W_OK;
    return outcome(retried(Call::Access, [&] { return ::access(path.c_str(), mode); }));
}

std::error_code fileSystemIsReadOnly(const fs::path& folder, bool& readOnly) {
    readOnly = false;
    struct statvfs fileSystem {};
    if (retried(Call::Access, [&] { return ::statvfs(folder.c_str(), &fileSystem); }) != 0) {
        return fromErrno(errno);
    }
    readOnly = (fileSystem.f_flag & ST_RDONLY) != 0;
    return {};
}

std::error_code nameLimit(const fs::path& folder, std::size_t& longest) {
    return limit(folder, _PC_NAME_MAX, longest);
}

std::error_code pathLimit(const fs::path& folder, std::size_t& longest) {
    return limit(folder, _PC_PATH_MAX, longest);
}

std::error_code createNew(const fs::path& path, File& file, bool& exists) {
    exists = false;
    // O_EXCL makes the check and the creation one step: a name already taken, even by a dangling
    // link, fails with EEXIST. The process's umask narrows 0666.
    const int descriptor = retried(Call::Open, [&] {
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    if (descriptor < 0) {
        // A taken name sets the flag and is still returned as an error, so a caller that wants to
        // try another name checks the flag.
        exists = errno == EEXIST;
        return fromErrno(errno);
    }
    file = descriptor;
    return {};
}

std::error_code openToRead(const fs::path& path, File& file) {
    const int descriptor =
        retried(Call::Open, [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); });
    if (descriptor < 0) {
        return fromErrno(errno);
    }
    // Written only on success; after a failure the caller's file is as it was.
    file = descriptor;
    return {};
}

std::error_code readSome(File file, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    const ssize_t read =
        retried(Call::Read, [&] { return ::read(static_cast<int>(file), buffer, size); });
    if (read < 0) {
        return fromErrno(errno);
    }
    // Zero bytes without an error is the end of the input; fewer than asked is not.
    got = static_cast<std::size_t>(read);
    return {};
}

std::error_code writeAll(File file, std::string_view content) {
    std::size_t written = 0;
    // A write the system cut short goes on from where it stopped.
    while (written < content.size()) {
        // The fault check in retried runs before this lambda, so a short write that falls due
        // there is taken by allowedWrite in the same turn. With one of 3 bytes armed and 10 to
        // write, the first write passes 3 and the next the other 7.
        const ssize_t chunk = retried(Call::Write, [&] {
            const std::size_t left = detail::allowedWrite(content.size() - written);
            return ::write(static_cast<int>(file), content.data() + written, left);
        });
        if (chunk < 0) {
            // The chunks written before the failure stay in the file.
            return fromErrno(errno);
        }
        written += static_cast<std::size_t>(chunk);
    }
    return {};
}

std::error_code flush(File file) {
    return outcome(retried(Call::Flush, [&] { return ::fsync(static_cast<int>(file)); }));
}

std::error_code setAttributes(File file, const Attributes& attributes) {
    const int descriptor = static_cast<int>(file);
    Status own;
    if (const std::error_code error = statusOf(file, own)) {
        return error;
    }
    // The owner first: a change of owner clears the set-user and set-group bits, which the
    // mode then gives back. Only a change asks the system: an ordinary user may not give a file
    // away, nor to a group of which they are no member.
    if (own.owner != attributes.owner || own.group != attributes.group) {
        if (retried(Call::Attributes, [&] {
                return ::fchown(descriptor, static_cast<uid_t>(attributes.owner),
                                static_cast<gid_t>(attributes.group));
            }) != 0) {
            return fromErrno(errno);
        }
    }
    // Set even when the owner did not change. Unlike the mode given to open, this one is not
    // narrowed by the umask.
    return outcome(retried(Call::Attributes, [&] {
        return ::fchmod(descriptor, static_cast<mode_t>(attributes.mode));
    }));
}

std::error_code close(File file) {
    // Never made again: after an interrupted close the descriptor is gone all the same.
    if (const int fault = detail::injected(Call::Close); fault != 0) {
        ::close(static_cast<int>(file));
        // The descriptor is really closed before the armed fault is reported, so a test's fault
        // does not leak it. An armed EINTR is reported here too, not retried.
        return fromErrno(fault);
    }
    return outcome(::close(static_cast<int>(file)));
}

// An existing target is replaced in one step, so its name leads to either the old file or the new
// one. Both paths must be on the same file system.
std::error_code rename(const fs::path& from, const fs::path& to) {
    return outcome(retried(Call::Rename, [&] { return std::rename(from.c_str(), to.c_str()); }));
}

// unlink removes a link itself and not what it leads to.
std::error_code remove(const fs::path& path) {
    return outcome(retried(Call::Remove, [&] { return ::unlink(path.c_str()); }));
}

std::error_code flushFolder(const fs::path& folder) {
    const int descriptor = retried(Call::FolderFlush, [&] {
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    });
    if (descriptor < 0) {
        return fromErrno(errno);
    }
    // The result is taken before the descriptor is closed, since close may change errno. Only the
    // opening passes through the fault check.
    const std::error_code flushed = outcome(::fsync(descriptor));
    ::close(descriptor);
    return flushed;
}

bool standardInputIsOpen() {
    // EBADF alone means closed; any other failure still counts as open.
    return retried(Call::Streams, [] { return ::fcntl(STDIN_FILENO, F_GETFD); }) != -1 ||
           errno != EBADF;
}

bool standardInputIsATerminal() {
    // isatty answers 1 or 0, which is turned into the 0 or -1 that retried expects.
    return retried(Call::Streams, [] { return ::isatty(STDIN_FILENO) == 1 ? 0 : -1; }) == 0;
}

long processId() {
    return static_cast<long>(::getpid());
}

bool pathsIgnoreCase() {
    return false;
}

// Nothing to set here: the Windows counterpart turns off the system's error boxes.
void reportFailuresInTheProgram() {}

}  // namespace floorlock::hostprogram::system
