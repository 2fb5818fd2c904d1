// The loader's platform on ELF systems: a private copy in memory (memfd), mapped with dlopen,
// read through the dynamic linker's tables.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "ModulePlatform.h"

namespace floorlock::loader {

namespace {

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// Every byte of `from` into `to`; why not, or empty.
std::string copyBytes(int from, int to) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return "it cannot be read: " + reasonOf(errno);
        }
        if (got == 0) {
            return "";
        }
        // One write may take fewer bytes than asked: if 65536 were read and 40000 written, the
        // next turn writes 25536 from offset 40000.
        for (ssize_t written = 0; written < got;) {
            const ssize_t chunk =
                ::write(to, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (chunk < 0 && errno == EINTR) {
                continue;
            }
            if (chunk < 0) {
                return "its private copy cannot be written: " + reasonOf(errno);
            }
            written += chunk;
        }
    }
}

struct Search {
    std::uintptr_t base = 0;
    const char* name = nullptr;
    std::vector<Segment>* segments = nullptr;
};

// dl_iterate_phdr calls this once per loaded object until it returns non-zero. Returning 0 for an
// object that does not match moves on to the next; returning 1 ends the walk once the module's
// segments are gathered.
int collect(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    // Base and name must both match: the base is a load offset, which is 0 for objects mapped at
    // their linked addresses, so it need not be unique.
    if (info->dlpi_addr != search.base || info->dlpi_name == nullptr ||
        std::string(info->dlpi_name) != search.name) {
        return 0;
    }
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_LOAD) {
            // Program headers hold addresses relative to the load base: base 0x7f0000000000 with
            // p_vaddr 0x3000 starts at 0x7f0000003000. The size is p_memsz, not p_filesz, so that
            // zero-filled data past the file's bytes counts as part of the module.
            search.segments->push_back(Segment{info->dlpi_addr + header.p_vaddr, header.p_memsz,
                                               (header.p_flags & PF_R) != 0,
                                               (header.p_flags & PF_X) != 0});
        }
    }
    return 1;
}

}  // namespace

// The link map supplies the base and name by which collect recognises the module. A failed lookup
// gives an empty list, against which whyNotReadable refuses every address.
std::vector<Segment> segmentsOf(const void* handle) {
    std::vector<Segment> segments;
    link_map* map = nullptr;
    if (dlinfo(const_cast<void*>(handle), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return segments;
    }
    Search search{map->l_addr, map->l_name, &segments};
    dl_iterate_phdr(&collect, &search);
    return segments;
}

namespace detail {

std::string copyModule(const std::string& path, PrivateCopy& copy) {
    // Opened without waiting, so that a pipe given as a module never blocks the host, and
    // judged by what was opened.
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (file < 0) {
        return reasonOf(errno);
    }
    struct stat status {};
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(file);
        return "it is no regular file";
    }
    const std::string name = std::filesystem::path(path).filename().string();
    const int memory = ::memfd_create(name.c_str(), MFD_CLOEXEC);
    if (memory < 0) {
        // Saved first, because close may overwrite errno before the reason is made.
        const int error = errno;
        ::close(file);
        return "its private copy cannot be made: " + reasonOf(error);
    }
    const std::string why = copyBytes(file, memory);
    ::close(file);
    if (!why.empty()) {
        ::close(memory);
        return why;
    }
    copy.descriptor = memory;
    // dlopen wants a path, so descriptor 7 becomes /proc/self/fd/7, valid only in this process
    // while the descriptor stays open. Opening that path starts at offset 0, so the copy needs no
    // rewinding after the writes.
    copy.path = "/proc/self/fd/" + std::to_string(memory);
    copy.made = true;
    return "";
}

void removeCopy(PrivateCopy& copy) {
    // Kept open while the module is mapped, so that no other copy is given its name.
    if (copy.made && copy.descriptor >= 0) {
        ::close(static_cast<int>(copy.descriptor));
    }
    copy = PrivateCopy{};
}

void* mapModule(const PrivateCopy& copy, std::string& why) {
    // RTLD_NOW makes an unresolved function fail here instead of at its first call. RTLD_LOCAL
    // keeps the module's symbols from resolving those of modules loaded later.
    void* handle = dlopen(copy.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // Reading dlerror also clears it, so it is called once and its result kept.
        const char* error = dlerror();
        why = error != nullptr ? error : "unknown loader error";
    }
    return handle;
}

void unmapModule(void* handle) {
    dlclose(handle);
}

void* exportedSymbol(void* handle, const char* name) {
    // dlsym also searches the libraries the module depends on, so a symbol found may lie outside
    // the module itself; the caller has to check the address against segmentsOf.
    return dlsym(handle, name);
}

std::string whyNotANativeModule(const ImageBytes& image) {
    return whyNotAnElfModule(image);
}

std::string recordSize(const void* record, std::uint64_t& size) {
    Dl_info info{};
    void* entry = nullptr;
    // dladdr1 can succeed by finding only the object that holds the address, with no symbol
    // matched; entry is then null and there is no size to read.
    if (dladdr1(record, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
        return "has no symbol that gives its size";
    }
    size = static_cast<const ElfW(Sym)*>(entry)->st_size;
    if (size == 0) {
        return "has no size: its symbol does not say how long it is";
    }
    // A longer record passes with its full size, so the caller's segment check covers all the
    // bytes the symbol claims.
    if (size < kRecordSize) {
        return "is " + std::to_string(size) + " bytes, not the " + std::to_string(kRecordSize) +
               " of a record";
    }
    return "";
}

}  // namespace detail

}  // namespace floorlock::loader
