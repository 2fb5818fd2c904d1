// The loader's platform on Windows: the private copy in a file of the user's temporary folder,
// mapped with LoadLibrary and read through the image's own headers.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "ModulePlatform.h"
#include "loader/ModuleSegments.h"

namespace floorlock::loader {

// The handle must come from a successful LoadLibrary: it is the image's base address, and the
// headers are followed from there without further checks.
std::vector<Segment> segmentsOf(const void* handle) {
    std::vector<Segment> segments;
    const auto* base = static_cast<const unsigned char*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // The section table follows the optional header (IMAGE_FIRST_SECTION, without its casts).
    const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        reinterpret_cast<const unsigned char*>(&nt->OptionalHeader) +
        nt->FileHeader.SizeOfOptionalHeader);
    for (WORD index = 0; index < nt->FileHeader.NumberOfSections; ++index, ++section) {
        // VirtualAddress is relative to the base: 0x180000000 with 0x3000 gives 0x180003000.
        // VirtualSize is the length in memory, so zero-filled data that the file does not store is
        // included. The headers belong to no section, so an address within them is in no segment.
        segments.push_back(Segment{reinterpret_cast<std::uintptr_t>(base) + section->VirtualAddress,
                                   section->Misc.VirtualSize,
                                   (section->Characteristics & IMAGE_SCN_MEM_READ) != 0,
                                   (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
    }
    return segments;
}

namespace detail {

namespace {

std::string windowsError(DWORD error) {
    return "Windows error " + std::to_string(error);
}

// The bytes of an open file, as the header checks read them.
ImageBytes bytesOf(HANDLE file) {
    LARGE_INTEGER size{};
    GetFileSizeEx(file, &size);
    const auto total = static_cast<std::uint64_t>(size.QuadPart);
    return {total, [file, total](std::uint64_t offset, void* out, std::size_t count) {
                OVERLAPPED at{};
                at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
                at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
                DWORD read = 0;
                return offset <= total && count <= total - offset &&
                       ReadFile(file, out, static_cast<DWORD>(count), &read, &at) != 0 &&
                       read == count;
            }};
}

// Judged by what is opened: a regular file whose headers make a module.
std::string whyNotAModuleFile(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? "there is no such file"
               : error == ERROR_ACCESS_DENIED &&
                       (GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_DIRECTORY) != 0
                   ? "it is no regular file"
                   : "it cannot be read: " + windowsError(error);
    }
    const std::string why = GetFileType(file) != FILE_TYPE_DISK ? "it is no regular file"
                                                                : whyNotAPeModule(bytesOf(file));
    CloseHandle(file);
    return why;
}

// Atomic, so that copies made at the same time on several threads take different numbers.
std::atomic<unsigned> copies{0};

}  // namespace

std::string copyModule(const std::string& path, Mapping mapping, Copy& copy) {
    if (std::string why = whyNotAModuleFile(path); !why.empty()) {
        return why;
    }
    if (mapping == Mapping::InPlace) {
        copy = {path, -1, false};
        return "";
    }
    char folder[MAX_PATH + 1] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0) {
        return "its private copy cannot be made: " + windowsError(GetLastError());
    }
    // A short name of this process's own: the loader then maps this copy, never another's.
    const std::string name = "floorlock-module." + std::to_string(GetCurrentProcessId()) + "-" +
                             std::to_string(copies++) + ".dll";
    const std::string target = (std::filesystem::path(folder) / name).string();
    if (CopyFileA(path.c_str(), target.c_str(), TRUE) == 0) {
        return "its private copy cannot be made: " + windowsError(GetLastError());
    }
    copy = {target, -1, true};
    // The copy as it is: the file may have changed since its headers were read.
    if (std::string why = whyNotAModuleFile(target); !why.empty()) {
        releaseCopy(copy);
        return why;
    }
    return "";
}

void releaseCopy(Copy& copy) {
    if (copy.file) {
        DeleteFileA(copy.path.c_str());
    }
    copy = Copy{};
}

void* mapModule(Copy& copy, std::string& why) {
    // The loader takes a path in its own form, and says what fails in the host's words, never
    // in a window that waits for a click.
    const std::string native = std::filesystem::path(copy.path).make_preferred().string();
    DWORD previous = 0;
    SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previous);
    void* handle = reinterpret_cast<void*>(LoadLibraryA(native.c_str()));
    const DWORD error = GetLastError();
    SetThreadErrorMode(previous, nullptr);
    if (handle == nullptr) {
        why = windowsError(error);
    }
    return handle;
}

void unmapModule(void* handle) {
    // Addresses taken from the module, its entry functions and record texts included, must not be
    // used once this has unmapped it.
    FreeLibrary(static_cast<HMODULE>(handle));
}

void* exportedSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

// Cannot fail and does not touch the record, so on this platform the segment check on these bytes
// alone decides whether it can be read.
std::string recordSize(const void*, std::uint64_t& size) {
    size = kRecordSize;
    return "";
}

}  // namespace detail

}  // namespace floorlock::loader
