/*
 * Wraps the file operations behind a replace (create, read, write, flush, attributes, close,
 * rename, remove) in one set of functions, with one body for Windows and one for POSIX. Results
 * come back as a std::error_code, empty on success, with handles and counts in reference
 * parameters. Before reaching the system, an operation consults a process-wide list of armed
 * faults, filled by failNext and emptied as faults fire or by clearFaults. A fault that is due is
 * reported like a real failure, so a caller's error paths can be exercised without a failing disk.
 */
#include "hostprogram/SystemCalls.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace floorlock::hostprogram::system {

namespace fs = std::filesystem;

namespace {

// An armed fault: the call it fails, how many calls of that kind until it does, and how.
struct Fault {
    Call call;
    // At least 1 when armed, and lowered by each matching call; the fault fires and is erased on
    // reaching 0.
    int countdown;
    int error;
};

// Guards the list. anyFault mirrors whether the list is non-empty: it is written only under this
// lock but read without it.
std::mutex faultLock;
std::vector<Fault> faults;
std::atomic<bool> anyFault{false};

// The errno value an armed fault gives this call, or 0 when it goes to the system. Every fault
// armed for the call counts it; the first to reach it fires.
int injected(Call call) {
    // With nothing armed, a call costs one atomic load and takes no lock.
    if (!anyFault.load(std::memory_order_relaxed)) {
        return 0;
    }
    const std::lock_guard lock(faultLock);
    int error = 0;
    for (auto fault = faults.begin(); fault != faults.end();) {
        // The kind is tested first, so calls of another kind leave the countdown alone. With Write
        // faults armed at 1 and 2, the first write fires one and lowers the other to 1, and the
        // second write fires that one.
        if (fault->call == call && --fault->countdown == 0) {
            // When several faults come due on the same call, all are erased and the one armed
            // first gives the error.
            error = error == 0 ? fault->error : error;
            fault = faults.erase(fault);
        } else {
            ++fault;
        }
    }
    anyFault = !faults.empty();
    return error;
}

// The generic category lets callers compare the result with std::errc values; 0 becomes an empty
// code, meaning success.
std::error_code fromErrno(int error) {
    return {error, std::generic_category()};
}

#if defined(_WIN32)
// Must run before another Windows call can overwrite the thread's last error.
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE handleOf(File file) {
    return reinterpret_cast<HANDLE>(file);
}
#endif

}  // namespace

void failNext(Call call, int occurrence, int error) {
    const std::lock_guard lock(faultLock);
    // An occurrence below 1 is taken as 1, because a countdown starting at 0 would step to -1 and
    // miss the test for 0.
    faults.push_back(Fault{call, occurrence < 1 ? 1 : occurrence, error});
    anyFault = true;
}

void clearFaults() {
    const std::lock_guard lock(faultLock);
    faults.clear();
    anyFault = false;
}

bool faultArmed() {
    return anyFault.load();
}

// Each call: an armed fault stands in for what the system would answer; EINTR makes the call
// again, as a call cut short by a signal is.
#if defined(_WIN32)

namespace {

// The fault armed for this call, an EINTR standing for a call cut short and made again.
int faultAfterRetries(Call call) {
    // The loop ends because each EINTR returned has used up an armed fault. Every pass counts as a
    // call: with EINTR armed at 1 and EIO at 2, the first pass fires EINTR, the second EIO, and
    // the caller sees only EIO.
    for (;;) {
        if (const int fault = injected(call); fault != EINTR) {
            return fault;
        }
    }
}

// Caps one transfer at 1048576 bytes, so that a 64-bit size is never cut down when converted to
// DWORD.
constexpr DWORD kMostAtOnce = 1U << 20U;

}  // namespace

// The file parameter is set only on success. The exists flag separates a taken name, after which
// makeCopy tries the next one, from failures that end the attempt.
std::error_code createNew(const fs::path& path, File& file, bool& exists) {
    exists = false;
    if (const int fault = faultAfterRetries(Call::Open); fault != 0) {
        exists = fault == EEXIST;
        return fromErrno(fault);
    }
    const HANDLE handle = CreateFileA(path.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        exists = GetLastError() == ERROR_FILE_EXISTS;
        return lastError();
    }
    file = reinterpret_cast<File>(handle);
    return {};
}

std::error_code openToRead(const fs::path& path, File& file) {
    if (const int fault = faultAfterRetries(Call::Open); fault != 0) {
        return fromErrno(fault);
    }
    const HANDLE handle = CreateFileA(path.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    file = reinterpret_cast<File>(handle);
    return {};
}

// Success with got at 0 marks the end when size is above 0. One call may return less than asked,
// so a caller wanting everything has to repeat it.
std::error_code readSome(File file, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (const int fault = faultAfterRetries(Call::Read); fault != 0) {
        return fromErrno(fault);
    }
    DWORD read = 0;
    const DWORD asked = size < kMostAtOnce ? static_cast<DWORD>(size) : kMostAtOnce;
    if (ReadFile(handleOf(file), buffer, asked, &read, nullptr) == 0) {
        // A pipe whose writer has closed it is at its end.
        return GetLastError() == ERROR_BROKEN_PIPE ? std::error_code{} : lastError();
    }
    got = read;
    return {};
}

std::error_code writeAll(File file, std::string_view content) {
    std::size_t written = 0;
    // Each chunk consults the faults again, so 2.5 MiB goes out as at least three writes and a
    // Write fault armed at 2 strikes after the first chunk. Empty content makes no call and counts
    // no fault.
    while (written < content.size()) {
        if (const int fault = faultAfterRetries(Call::Write); fault != 0) {
            return fromErrno(fault);
        }
        DWORD chunk = 0;
        const std::size_t left = content.size() - written;
        const DWORD asked = left < kMostAtOnce ? static_cast<DWORD>(left) : kMostAtOnce;
        if (WriteFile(handleOf(file), content.data() + written, asked, &chunk, nullptr) == 0) {
            return lastError();
        }
        written += chunk;
    }
    return {};
}

std::error_code flush(File file) {
    if (const int fault = faultAfterRetries(Call::Flush); fault != 0) {
        return fromErrno(fault);
    }
    return FlushFileBuffers(handleOf(file)) != 0 ? std::error_code{} : lastError();
}

std::error_code setAttributes(File, const Attributes&) {
    // Nothing is applied here: without a fault the value is 0, which reads as success.
    return fromErrno(faultAfterRetries(Call::Attributes));
}

std::error_code close(File file) {
    const int fault = injected(Call::Close);
    // The handle is closed even when a fault is due, so an injected failure leaks nothing. The
    // fault is taken once, and EINTR is reported instead of retried.
    const bool closed = CloseHandle(handleOf(file)) != 0;
    if (fault != 0) {
        return fromErrno(fault);
    }
    return closed ? std::error_code{} : lastError();
}

std::error_code rename(const fs::path& from, const fs::path& to) {
    if (const int fault = faultAfterRetries(Call::Rename); fault != 0) {
        return fromErrno(fault);
    }
    // The C runtime's rename refuses to replace a file on Windows.
    return MoveFileExA(from.string().c_str(), to.string().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? std::error_code{}
               : lastError();
}

std::error_code remove(const fs::path& path) {
    if (const int fault = faultAfterRetries(Call::Remove); fault != 0) {
        return fromErrno(fault);
    }
    return DeleteFileA(path.string().c_str()) != 0 ? std::error_code{} : lastError();
}

#else

namespace {

// A system call made again while a signal cuts it short, an armed fault standing in for the
// system's answer; the call's result and its errno.
template <class SystemCall>
auto retried(Call call, SystemCall&& systemCall) -> decltype(systemCall()) {
    // Needs a call that returns a negative value and sets errno on failure. An injected fault
    // takes the same form, so callers handle both alike.
    for (;;) {
        if (const int fault = injected(call); fault != 0) {
            errno = fault;
            if (fault == EINTR) {
                continue;
            }
            return -1;
        }
        const auto result = systemCall();
        // The result is tested first because errno is meaningful only after a failure.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        return result;
    }
}

}  // namespace

std::error_code createNew(const fs::path& path, File& file, bool& exists) {
    exists = false;
    const int descriptor = retried(Call::Open, [&] {
        // O_EXCL makes the open fail with EEXIST if the name is taken, even by a dangling link.
        // The mode 0666 is narrowed by the process's umask.
        return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    });
    if (descriptor < 0) {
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
    got = static_cast<std::size_t>(read);
    return {};
}

std::error_code writeAll(File file, std::string_view content) {
    std::size_t written = 0;
    while (written < content.size()) {
        // A write may take only part of what is left: if 4 of 10 bytes go out, the next pass
        // starts at offset 4 with 6 to go. After an error, the earlier parts stay in the file.
        const ssize_t chunk = retried(Call::Write, [&] {
            return ::write(static_cast<int>(file), content.data() + written,
                           content.size() - written);
        });
        if (chunk < 0) {
            return fromErrno(errno);
        }
        written += static_cast<std::size_t>(chunk);
    }
    return {};
}

std::error_code flush(File file) {
    return retried(Call::Flush, [&] { return ::fsync(static_cast<int>(file)); }) == 0
               ? std::error_code{}
               : fromErrno(errno);
}

std::error_code setAttributes(File file, const Attributes& attributes) {
    const int descriptor = static_cast<int>(file);
    struct stat own {};
    // An Attributes fault stands in for this mode change only; the owner calls below go straight
    // to the system.
    const bool modeSet = retried(Call::Attributes, [&] {
                             return ::fchmod(descriptor, static_cast<mode_t>(attributes.mode));
                         }) == 0;
    if (!modeSet) {
        return fromErrno(errno);
    }
    // Only a change of owner asks the system: an ordinary user may not give a file away.
    if (::fstat(descriptor, &own) != 0) {
        return fromErrno(errno);
    }
    if (own.st_uid == attributes.owner && own.st_gid == attributes.group) {
        return {};
    }
    return ::fchown(descriptor, static_cast<uid_t>(attributes.owner),
                    static_cast<gid_t>(attributes.group)) == 0
               ? std::error_code{}
               : fromErrno(errno);
}

std::error_code close(File file) {
    // Never made again: after an interrupted close the descriptor is gone all the same.
    if (const int fault = injected(Call::Close); fault != 0) {
        ::close(static_cast<int>(file));
        return fromErrno(fault);
    }
    return ::close(static_cast<int>(file)) == 0 ? std::error_code{} : fromErrno(errno);
}

// Replaces an existing target in one step, but only within one file system, which is why the copy
// is made beside its target.
std::error_code rename(const fs::path& from, const fs::path& to) {
    return retried(Call::Rename, [&] { return std::rename(from.c_str(), to.c_str()); }) == 0
               ? std::error_code{}
               : fromErrno(errno);
}

std::error_code remove(const fs::path& path) {
    // Takes away the name itself: for a link, the link goes and the file it leads to stays.
    return retried(Call::Remove, [&] { return ::unlink(path.c_str()); }) == 0 ? std::error_code{}
                                                                              : fromErrno(errno);
}

#endif

}  // namespace floorlock::hostprogram::system
