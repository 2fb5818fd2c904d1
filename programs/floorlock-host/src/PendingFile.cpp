#include "hostprogram/PendingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

#include "hostprogram/FileRules.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace floorlock::host {

namespace fs = std::filesystem;

namespace {

#if defined(_WIN32)
std::string lastWindowsError() {
    return std::system_category().message(static_cast<int>(GetLastError()));
}
#endif

// Creates a file that did not exist and writes the content to it; why not, or empty.
std::string createWith(const fs::path& path, std::string_view content, bool& exists) {
    exists = false;
#if defined(_WIN32)
    const HANDLE file = CreateFileA(path.string().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        exists = GetLastError() == ERROR_FILE_EXISTS;
        return lastWindowsError();
    }
    std::string why;
    std::size_t written = 0;
    while (why.empty() && written < content.size()) {
        DWORD chunk = 0;
        const auto left =
            static_cast<DWORD>(std::min<std::size_t>(content.size() - written, 1 << 20));
        if (WriteFile(file, content.data() + written, left, &chunk, nullptr) == 0) {
            why = lastWindowsError();
        }
        written += chunk;
    }
    if (why.empty() && FlushFileBuffers(file) == 0) {
        why = lastWindowsError();
    }
    CloseHandle(file);
    return why;
#else
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (file < 0) {
        exists = errno == EEXIST;
        return reasonOf(errno);
    }
    std::string why;
    std::size_t written = 0;
    while (why.empty() && written < content.size()) {
        const ssize_t chunk = ::write(file, content.data() + written, content.size() - written);
        if (chunk < 0 && errno != EINTR) {
            why = reasonOf(errno);
        } else if (chunk > 0) {
            written += static_cast<std::size_t>(chunk);
        }
    }
    // On the disk before it takes the target's place, so that a crash leaves one or the other.
    if (why.empty() && ::fsync(file) != 0) {
        why = reasonOf(errno);
    }
    if (::close(file) != 0 && why.empty()) {
        why = reasonOf(errno);
    }
    return why;
#endif
}

int processId() {
#if defined(_WIN32)
    return _getpid();
#else
    return static_cast<int>(::getpid());
#endif
}

}  // namespace

PendingFile::PendingFile(const std::string& path, std::string_view content)
    : target_(writeTarget(path)) {
    if (const FileCheck check = checkWritable(path); !check.ok()) {
        error_ = check.reason;
        return;
    }
    std::error_code error;
    const fs::file_status existing = fs::status(target_, error);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Appended piece by piece: g++ 12 sees a false overlap in a chain of operator+ here.
        std::string suffix = ".";
        suffix += std::to_string(processId());
        suffix += '-';
        suffix += std::to_string(attempt);
        suffix += ".partial";
        fs::path partial = target_;
        partial += suffix;
        bool exists = false;
        const std::string why = createWith(partial, content, exists);
        if (exists) {
            continue;  // someone else's file: never touched
        }
        partial_ = partial;
        if (!why.empty()) {
            error_ = why;
            discard();
            return;
        }
        // The saved content keeps the file's permissions (a private config stays private).
        if (existing.type() == fs::file_type::regular) {
            fs::permissions(partial_, existing.permissions(), error);
        }
        return;
    }
    error_ = "no free name beside it for the new content";
}

PendingFile::~PendingFile() {
    discard();
}

bool PendingFile::commit() {
    if (!error_.empty() || partial_.empty()) {
        return false;
    }
#if defined(_WIN32)
    // The C runtime's rename refuses to replace a file on Windows.
    if (MoveFileExA(partial_.string().c_str(), target_.string().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        error_ = lastWindowsError();
        discard();
        return false;
    }
#else
    if (std::rename(partial_.c_str(), target_.c_str()) != 0) {
        error_ = reasonOf(errno);
        discard();
        return false;
    }
#endif
    partial_.clear();
    return true;
}

void PendingFile::discard() noexcept {
    if (!partial_.empty()) {
        std::error_code ignored;
        fs::remove(partial_, ignored);
        partial_.clear();
    }
}

}  // namespace floorlock::host
