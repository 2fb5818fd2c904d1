// The loader's platform on Windows: a private copy in the user's temporary folder, mapped with
// LoadLibrary, read through the image's own headers.
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "ModulePlatform.h"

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

// Atomic, so that copies made at the same time on several threads take different numbers.
std::atomic<unsigned> copies{0};

}  // namespace

// Fills `copy` only after CopyFileA has succeeded; every earlier return leaves it as it was, with
// nothing to remove.
std::string copyModule(const std::string& path, PrivateCopy& copy) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                   ? "there is no such file"
                   : "it cannot be read: " + windowsError(error);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return "it is no regular file";
    }
    char folder[MAX_PATH + 1] = {};
    if (GetTempPathA(MAX_PATH, folder) == 0) {
        return "its private copy cannot be made: " + windowsError(GetLastError());
    }
    // A name of this process's own: the loader then maps this copy, never another module's.
    const std::filesystem::path file(path);
    // For plug.dll in process 4120, the first copy is plug.4120-0.dll and the second
    // plug.4120-1.dll. The extension stays last, so the copy keeps the file's type.
    const std::string name = file.stem().string() + "." + std::to_string(GetCurrentProcessId()) +
                             "-" + std::to_string(copies++) + file.extension().string();
    const std::string target = (std::filesystem::path(folder) / name).string();
    // TRUE makes the copy fail if the target exists. Process ids are reused, so a file of that
    // name may be left from an earlier process; it is reported as an error, not overwritten.
    if (CopyFileA(path.c_str(), target.c_str(), TRUE) == 0) {
        return "its private copy cannot be made: " + windowsError(GetLastError());
    }
    copy.path = target;
    copy.made = true;
    return "";
}

void removeCopy(PrivateCopy& copy) {
    // An in-place mapping sets only the path and not `made`, so this test keeps the module's own
    // file from being deleted. For a real copy, the module must be unmapped first, since Windows
    // does not delete a file that is mapped as an image.
    if (copy.made) {
        DeleteFileA(copy.path.c_str());
    }
    copy = PrivateCopy{};
}

void* mapModule(const PrivateCopy& copy, std::string& why) {
    // The loader takes a path in its own form: backslashes between the folders.
    const std::string native = std::filesystem::path(copy.path).make_preferred().string();
    // LoadLibraryA runs the module's DllMain before it returns, so any check that must precede the
    // module's code has to be done before this call.
    void* handle = reinterpret_cast<void*>(LoadLibraryA(native.c_str()));
    if (handle == nullptr) {
        why = windowsError(GetLastError());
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

std::string whyNotANativeModule(const ImageBytes& image) {
    return whyNotAPeModule(image);
}

// Cannot fail and does not touch the record, so on this platform the segment check on these bytes
// alone decides whether it can be read.
std::string recordSize(const void*, std::uint64_t& size) {
    size = kRecordSize;
    return "";
}

}  // namespace detail

}  // namespace floorlock::loader
