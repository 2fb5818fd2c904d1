// The system's calls on Windows.
#include <windows.h>

#include <io.h>

#include <cerrno>
#include <cstdio>

#include "filewriter/System.h"

namespace floorlock::filewriter {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() {
    return {static_cast<int>(GetLastError()), std::system_category()};
}

std::error_code outcome(BOOL done) {
    return done != 0 ? std::error_code{} : lastError();
}

HANDLE handleOf(File file) {
    return reinterpret_cast<HANDLE>(file);
}

// The most one call reads or writes.
constexpr DWORD kMostAtOnce = 1U << 20U;

DWORD sizeAsked(std::size_t size) {
    return size < kMostAtOnce ? static_cast<DWORD>(size) : kMostAtOnce;
}

class WindowsSystem final : public System {
public:
    std::error_code mayWrite(const fs::path& path) override {
        // A file's access list is asked by the write itself; its read-only mark is not.
        const DWORD attributes = GetFileAttributesA(path.string().c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
            return std::make_error_code(std::errc::permission_denied);
        }
        return {};
    }

    std::error_code createNew(const fs::path& path, File& file) override {
        const HANDLE handle = CreateFileA(path.string().c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return GetLastError() == ERROR_FILE_EXISTS
                       ? std::make_error_code(std::errc::file_exists)
                       : lastError();
        }
        file = reinterpret_cast<File>(handle);
        return {};
    }

    std::error_code openToRead(const fs::path& path, File& file) override {
        const HANDLE handle = CreateFileA(path.string().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            return lastError();
        }
        file = reinterpret_cast<File>(handle);
        return {};
    }

    std::error_code read(File file, char* buffer, std::size_t size, std::size_t& got) override {
        got = 0;
        DWORD count = 0;
        if (ReadFile(handleOf(file), buffer, sizeAsked(size), &count, nullptr) == 0) {
            // A pipe whose writer has closed it is at its end.
            return GetLastError() == ERROR_BROKEN_PIPE ? std::error_code{} : lastError();
        }
        got = count;
        return {};
    }

    std::error_code write(File file, std::string_view bytes, std::size_t& done) override {
        DWORD count = 0;
        const BOOL written =
            WriteFile(handleOf(file), bytes.data(), sizeAsked(bytes.size()), &count, nullptr);
        done = count;
        return outcome(written);
    }

    std::error_code writeAt(File file, std::uint64_t offset, std::string_view bytes,
                            std::size_t& done) override {
        // At the offset without moving where later writes go: the write's own position.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
        LARGE_INTEGER end{};
        LARGE_INTEGER none{};
        SetFilePointerEx(handleOf(file), none, &end, FILE_CURRENT);
        DWORD count = 0;
        const std::error_code error =
            outcome(WriteFile(handleOf(file), bytes.data(), sizeAsked(bytes.size()), &count, &at));
        // The reason taken first: putting the position back may set the last error again.
        SetFilePointerEx(handleOf(file), end, nullptr, FILE_BEGIN);
        done = count;
        return error;
    }

    std::error_code flush(File file) override { return outcome(FlushFileBuffers(handleOf(file))); }

    // A new file takes its folder's permissions.
    std::error_code setMode(File, unsigned) override { return {}; }

    std::error_code close(File file) override { return outcome(CloseHandle(handleOf(file))); }

    std::error_code rename(const fs::path& from, const fs::path& to) override {
        // The C runtime's rename refuses to replace a file; written through, so that the
        // folder's entry is on the disk when it returns.
        return outcome(MoveFileExA(from.string().c_str(), to.string().c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }

    std::error_code remove(const fs::path& path) override {
        return outcome(DeleteFileA(path.string().c_str()));
    }

    // The rename was written through: the folder's entry is on the disk already.
    std::error_code flushFolder(const fs::path&) override { return {}; }
};

}  // namespace

System& realSystem() {
    static WindowsSystem system;
    return system;
}

File standardInput() {
    return reinterpret_cast<File>(GetStdHandle(STD_INPUT_HANDLE));
}

bool standardInputIsOpen() {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

bool standardInputIsATerminal() {
    return _isatty(_fileno(stdin)) != 0;
}

bool pathsIgnoreCase() {
    return true;
}

}  // namespace floorlock::filewriter
