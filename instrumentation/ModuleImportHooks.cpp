/*
 * On Windows, goes through the modules loaded in the process and, in those that are neither the
 * program nor the system's, overwrites the import slots of three heap functions with forwarders
 * into the counting heap. A slot that already holds its forwarder is passed over, so the work can
 * be repeated after each load without keeping a list of what was done. On other platforms the
 * function is empty.
 */
#include "ModuleImportHooks.h"

#if defined(_WIN32)

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <psapi.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "CountingHeap.h"

namespace {

namespace heap = floorlock::instrumentation::heap;

void* __cdecl countingMalloc(std::size_t size) {
    return heap::allocate(size, heap::kPlain);
}

void* __cdecl countingRealloc(void* memory, std::size_t size) {
    return heap::reallocate(memory, size);
}

// Passes the same alignment as countingMalloc does, because release must be told the one the block
// was allocated with.
void __cdecl countingFree(void* memory) {
    heap::release(memory, heap::kPlain);
}

struct Hook {
    const char* name;
    void* function;
};

const Hook kHooks[] = {
    {"malloc", reinterpret_cast<void*>(&countingMalloc)},
    {"realloc", reinterpret_cast<void*>(&countingRealloc)},
    {"free", reinterpret_cast<void*>(&countingFree)},
};

// Whether the module is one of the system's, which lie in the Windows folder: every other is
// the program's own, wherever it was mapped from (a host maps a private copy of a module).
bool isTheSystems(HMODULE module) {
    char path[MAX_PATH] = {};
    char windows[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    const UINT folder = GetWindowsDirectoryA(windows, MAX_PATH);
    // The separator check keeps a folder that merely starts alike from matching: with C:\Windows
    // (folder is 10), C:\Windows\a.dll has a backslash at index 10, C:\WindowsApps\a.dll has an A.
    // If either call fails and returns 0, the module counts as the program's own.
    return folder != 0 && length > folder && _strnicmp(path, windows, folder) == 0 &&
           (path[folder] == '\\' || path[folder] == '/');
}

// Writes the hooks into the module's import address table, slot by slot.
void hookImportsOf(HMODULE module) {
    auto* const base = reinterpret_cast<unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (directory.VirtualAddress == 0) {
        return;
    }
    for (auto* imported =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + directory.VirtualAddress);
         imported->Name != 0; ++imported) {
        // The loader overwrites the FirstThunk entries with addresses, so without this second
        // table there are no names left to compare.
        if (imported->OriginalFirstThunk == 0) {
            continue;
        }
        const auto* names =
            reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imported->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + imported->FirstThunk);
        // Both tables run in parallel, the nth name belonging to the nth slot, and a zero entry
        // ends them.
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) {
                continue;
            }
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            const char* name = reinterpret_cast<const char*>(byName->Name);
            for (const Hook& hook : kHooks) {
                const auto target = reinterpret_cast<ULONG_PTR>(hook.function);
                if (std::strcmp(name, hook.name) != 0 || slots->u1.Function == target) {
                    continue;
                }
                // The slot's page may be read-only once loading is done, so it is made writable
                // for this one store and then given its former protection back.
                DWORD protection = 0;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                               &protection);
                slots->u1.Function = target;
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection,
                               &protection);
            }
        }
    }
}

}  // namespace

namespace floorlock::instrumentation {

void hookModuleAllocations() {
    const HMODULE program = GetModuleHandleA(nullptr);
    std::vector<HMODULE> modules(256);
    DWORD needed = 0;
    const HANDLE process = GetCurrentProcess();
    if (EnumProcessModules(process, modules.data(),
                           static_cast<DWORD>(modules.size() * sizeof(HMODULE)), &needed) == 0) {
        return;
    }
    // The size needed comes back in bytes: 320 with 8-byte handles is 40 modules. Taking the
    // smaller number drops the unused null entries and never adds new ones.
    modules.resize(std::min<std::size_t>(modules.size(), needed / sizeof(HMODULE)));
    for (const HMODULE module : modules) {
        if (module != program && !isTheSystems(module)) {
            hookImportsOf(module);
        }
    }
}

}  // namespace floorlock::instrumentation

#else

namespace floorlock::instrumentation {

void hookModuleAllocations() {}

}  // namespace floorlock::instrumentation

#endif
