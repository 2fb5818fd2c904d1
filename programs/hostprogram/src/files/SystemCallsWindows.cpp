// The seam's calls on Windows.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>

#include "hostprogram/files/SystemCalls.h"

namespace floorlock::hostprogram::system {

namespace fs = std::filesystem;

namespace {

// Armed faults are errno values on Windows as well, so they take the generic category, while the
// system's own errors go through lastError.
std::error_code fromErrno(int error) {
    return {error, std::generic_category()};
}

// Must be called straight after the failed call, as another system call may overwrite the stored
// code.
std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

HANDLE handleOf(File file) {
    return reinterpret_cast<HANDLE>(file);
}

// The fault armed for this call, an EINTR standing for a call cut short and made again.
int faultAfterRetries(Call call) {
    // A fault is taken out when it fires, so the loop ends once no EINTR falls due. Each turn
    // counts as a call, though the real call is made at most once, by the caller, afterwards.
    for (;;) {
        if (const int fault = detail::injected(call); fault != EINTR) {
            return fault;
        }
    }
}

// 1,048,576 bytes for one read or write. It also keeps a 64-bit size from being cut when it is
// turned into a DWORD.
constexpr DWORD kMostAtOnce = 1U << 20U;

// What an open handle is; false where the system cannot say.
bool describe(HANDLE handle, bool followedLinks, Status& status) {
    // Only files on a disk have a volume, an index and links to ask for, so the other kinds return
    // with just their type set.
    switch (GetFileType(handle)) {
        case FILE_TYPE_CHAR:
            status.type = FileType::Device;
            return true;
        case FILE_TYPE_PIPE:
            status.type = FileType::Pipe;
            return true;
        case FILE_TYPE_DISK:
            break;
        default:
            status.type = FileType::Other;
            return true;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(handle, &information) == 0) {
        return false;
    }
    const DWORD attributes = information.dwFileAttributes;
    // Tested before the folder flag, because a link to a folder carries both and would otherwise
    // be reported as a folder.
    if (!followedLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        status.type = FileType::Link;
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        status.type = FileType::Folder;
    } else {
        status.type = FileType::Regular;
    }
    status.device = information.dwVolumeSerialNumber;
    // The index comes in two halves: high 1 and low 2 give 0x100000002. It tells files apart only
    // together with the volume's number in device.
    status.inode = (std::uint64_t{information.nFileIndexHigh} << 32U) | information.nFileIndexLow;
    status.links = information.nNumberOfLinks;
    status.readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    // Made up from the read-only mark, as there are no POSIX permission bits to read; owner and
    // group keep their defaults.
    status.mode = status.readOnly ? 0444U : 0666U;
    return true;
}

// The volume that holds the folder: its flags and its longest name.
bool volumeOf(const fs::path& folder, DWORD& flags, DWORD& longestName) {
    // The path is made absolute, then cut to its volume's root, and the root is asked. The first
    // step that fails ends the chain with false.
    char root[MAX_PATH + 1] = {};
    std::error_code error;
    const std::string path = fs::absolute(folder, error).string();
    return !error && GetVolumePathNameA(path.c_str(), root, MAX_PATH) != 0 &&
           GetVolumeInformationA(root, nullptr, 0, nullptr, &longestName, &flags, nullptr, 0) != 0;
}

}  // namespace

File standardStream(int which) {
    const DWORD kinds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    // A number outside 0 to 2 gives standard input: 3 is turned into index 0.
    return reinterpret_cast<File>(GetStdHandle(kinds[which < 0 || which > 2 ? 0 : which]));
}

std::error_code status(const fs::path& path, Status& status, bool followLinks) {
    status = Status{};
    if (const int fault = faultAfterRetries(Call::Status); fault != 0) {
        return fromErrno(fault);
    }
    // Backup semantics are needed to open a folder at all. Without followLinks the reparse flag
    // opens the link itself, which describe then reports as Link.
    const DWORD flags =
        FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    // An access of 0 asks for the file's attributes only, so a file that may not be read can still
    // be described. All sharing is allowed, so that this handle does not get in the way of others.
    const HANDLE handle = CreateFileA(path.string().c_str(), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // Nothing there: no file, and no error.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? std::error_code{}
                                                                              : lastError();
    }
    const bool described = describe(handle, followLinks, status);
    // The error is fetched before CloseHandle, which may replace it.
    const std::error_code error = described ? std::error_code{} : lastError();
    CloseHandle(handle);
    return error;
}

std::error_code statusOf(File file, Status& status) {
    status = Status{};
    if (const int fault = faultAfterRetries(Call::Status); fault != 0) {
        return fromErrno(fault);
    }
    // Passed as followed: the file is already open, so it is described as a file or a folder, not
    // as a link.
    return describe(handleOf(file), true, status) ? std::error_code{} : lastError();
}

std::error_code readLink(const fs::path& path, fs::path& target) {
    if (const int fault = faultAfterRetries(Call::Status); fault != 0) {
        return fromErrno(fault);
    }
    std::error_code error;
    target = fs::read_symlink(path, error);
    return error;
}

std::error_code mayWrite(const fs::path& path, bool folder) {
    if (const int fault = faultAfterRetries(Call::Access); fault != 0) {
        return fromErrno(fault);
    }
    // A folder's permissions are its access list, which the write itself asks; a file may be
    // marked read-only.
    const DWORD attributes = GetFileAttributesA(path.string().c_str());
    // The invalid value has every bit set, so without this test a missing file would look
    // read-only. It gives no error here and is left for the write to find.
    if (!folder && attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        return fromErrno(EACCES);
    }
    return {};
}

std::error_code fileSystemIsReadOnly(const fs::path& folder, bool& readOnly) {
    readOnly = false;
    if (const int fault = faultAfterRetries(Call::Access); fault != 0) {
        return fromErrno(fault);
    }
    DWORD flags = 0;
    DWORD longestName = 0;
    // A volume that cannot be asked counts as writable, without an error; the write itself will
    // then tell.
    readOnly = volumeOf(folder, flags, longestName) && (flags & FILE_READ_ONLY_VOLUME) != 0;
    return {};
}

std::error_code nameLimit(const fs::path& folder, std::size_t& longest) {
    longest = 0;
    if (const int fault = faultAfterRetries(Call::Limits); fault != 0) {
        return fromErrno(fault);
    }
    DWORD flags = 0;
    DWORD longestName = 0;
    // When the volume gives no answer, longest stays 0 and no error is returned.
    if (volumeOf(folder, flags, longestName)) {
        longest = longestName;
    }
    return {};
}

std::error_code pathLimit(const fs::path&, std::size_t& longest) {
    longest = 0;
    if (const int fault = faultAfterRetries(Call::Limits); fault != 0) {
        return fromErrno(fault);
    }
    // The program names files through the system's A functions, which take MAX_PATH
    // characters with the terminating zero.
    longest = MAX_PATH;
    return {};
}

std::error_code createNew(const fs::path& path, File& file, bool& exists) {
    exists = false;
    if (const int fault = faultAfterRetries(Call::Open); fault != 0) {
        // An armed EEXIST must look like a name really taken, so that a test can drive the
        // caller's handling of it.
        exists = fault == EEXIST;
        return fromErrno(fault);
    }
    // CREATE_NEW checks and creates in one step and fails when the name is taken. The share mode
    // of 0 keeps others from opening the file until this handle is closed.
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
    // Others may read the file meanwhile, but not open it to write or delete it while this handle
    // is open.
    const HANDLE handle = CreateFileA(path.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return lastError();
    }
    file = reinterpret_cast<File>(handle);
    return {};
}

std::error_code readSome(File file, char* buffer, std::size_t size, std::size_t& got) {
    got = 0;
    if (const int fault = faultAfterRetries(Call::Read); fault != 0) {
        return fromErrno(fault);
    }
    DWORD read = 0;
    // A larger buffer is simply filled in part, so callers must go by got and read again until it
    // is 0.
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
    // A write the system cut short goes on from where it stopped.
    while (written < content.size()) {
        // The fault check comes before allowedWrite, because it is what makes an armed short write
        // fall due. It runs once per chunk, so 3 MiB written in full chunks counts as three calls.
        if (const int fault = faultAfterRetries(Call::Write); fault != 0) {
            return fromErrno(fault);
        }
        DWORD chunk = 0;
        const std::size_t left = detail::allowedWrite(content.size() - written);
        // 2.5 MiB goes out as 1, 1 and 0.5 MiB, unless the system or an armed short write cuts a
        // chunk.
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
    // The system wants a handle opened for writing, as createNew gives; one from openToRead is
    // refused.
    return FlushFileBuffers(handleOf(file)) != 0 ? std::error_code{} : lastError();
}

std::error_code setAttributes(File, const Attributes&) {
    // The attributes are not applied on Windows. Without a fault the value is 0, which makes an
    // empty error code: success.
    return fromErrno(faultAfterRetries(Call::Attributes));
}

std::error_code close(File file) {
    // Asked directly and not through faultAfterRetries, so an armed EINTR is reported, as on
    // POSIX. The handle is closed before the fault is returned and so is not leaked.
    const int fault = detail::injected(Call::Close);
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
    // The C runtime's rename refuses to replace a file on Windows. Written through, so that the
    // folder's entry is on the disk when it returns.
    return MoveFileExA(from.string().c_str(), to.string().c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0
               ? std::error_code{}
               : lastError();
}

std::error_code remove(const fs::path& path) {
    // An armed fault returns before the system is asked, so the file is still there afterwards.
    if (const int fault = faultAfterRetries(Call::Remove); fault != 0) {
        return fromErrno(fault);
    }
    return DeleteFileA(path.string().c_str()) != 0 ? std::error_code{} : lastError();
}

std::error_code flushFolder(const fs::path&) {
    // The rename was written through: the folder's entry is on the disk already.
    return fromErrno(faultAfterRetries(Call::FolderFlush));
}

bool standardInputIsOpen() {
    // Any armed fault but EINTR makes the input count as closed, whereas on POSIX only EBADF does.
    if (faultAfterRetries(Call::Streams) != 0) {
        return false;
    }
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    // Null means that the process has no such stream, and the invalid value that the request
    // failed.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool standardInputIsATerminal() {
    // _isatty is true of any character device, so input from NUL counts as a terminal too.
    return faultAfterRetries(Call::Streams) == 0 && _isatty(_fileno(stdin)) != 0;
}

long processId() {
    return static_cast<long>(GetCurrentProcessId());
}

bool pathsIgnoreCase() {
    // Windows by default takes A.txt and a.txt for the same file, so paths that differ only in
    // case must count as equal.
    return true;
}

void reportFailuresInTheProgram() {
    // Keeps the system from opening a dialog for a missing disk, a crash or a file not found,
    // which would hold up an unattended run; the failed call returns its error instead. Child
    // processes inherit this mode by default.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
}

}  // namespace floorlock::hostprogram::system
