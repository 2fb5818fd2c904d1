// The loader's platform on ELF systems: the private copy in memory (memfd), or in a file of the
// temporary folder where the system has no /proc to map it from, mapped with dlopen and read
// through the dynamic linker's tables.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "ModulePlatform.h"
#include "loader/ModuleSegments.h"

namespace floorlock::loader {

namespace {

std::string reasonOf(int error) {
    return std::generic_category().message(error);
}

// A call made again while a signal interrupts it.
template <class Call>
auto again(Call&& call) -> decltype(call()) {
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// The bytes of an open file, as the header checks read them.
ImageBytes bytesOf(int file) {
    struct stat status {};
    ::fstat(file, &status);
    const auto size = static_cast<std::uint64_t>(status.st_size);
    return {size, [file, size](std::uint64_t offset, void* out, std::size_t count) {
                return offset <= size && count <= size - offset &&
                       again([&] {
                           return ::pread(file, out, count, static_cast<off_t>(offset));
                       }) == static_cast<ssize_t>(count);
            }};
}

// The temporary folder, as the user's environment names it.
std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A new file of this process's own to copy the module into, open; why not, or empty.
std::string makeCopy(Mapping mapping, detail::Copy& copy) {
    // A short name of its own, whatever the module's: a name has a limit.
    if (mapping == Mapping::PrivateCopy && ::access("/proc/self/fd", X_OK) == 0) {
        const int memory = ::memfd_create("floorlock-module", MFD_CLOEXEC);
        if (memory >= 0) {
            copy = {"/proc/self/fd/" + std::to_string(memory), memory, false};
            return "";
        }
    }
    std::string name = temporaryFolder() + "/floorlock-module-XXXXXX";
    const int file = ::mkostemp(name.data(), O_CLOEXEC);
    if (file < 0) {
        return "its private copy cannot be made in " + temporaryFolder() + ": " + reasonOf(errno);
    }
    copy = {name, file, true};
    return "";
}

}  // namespace

namespace detail {

// Every byte of `from` into `to`; why not, or empty.
std::string copyBytes(int from, int to) {
    std::array<char, 65536> buffer{};
    for (;;) {
        const ssize_t got = again([&] { return ::read(from, buffer.data(), buffer.size()); });
        if (got <= 0) {
            return got == 0 ? "" : "it cannot be read: " + reasonOf(errno);
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t chunk = again([&] {
                return ::write(to, buffer.data() + written,
                               static_cast<std::size_t>(got - written));
            });
            if (chunk < 0) {
                return "its private copy cannot be written: " + reasonOf(errno);
            }
            written += chunk;
        }
    }
}

std::string copyModule(const std::string& path, Mapping mapping, Copy& copy) {
    // Opened without waiting, so that a pipe given as a module never blocks the host, judged
    // by what was opened, and by its headers before anything of it is copied.
    const int file = again([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); });
    if (file < 0) {
        return reasonOf(errno);
    }
    struct stat status {};
    std::string why = ::fstat(file, &status) != 0 || !S_ISREG(status.st_mode)
                          ? "it is no regular file"
                          : whyNotAnElfModule(bytesOf(file));
    if (why.empty() && mapping == Mapping::InPlace) {
        copy = {path, -1, false};
    } else if (why.empty()) {
        why = makeCopy(mapping, copy);
        if (why.empty()) {
            why = copyBytes(file, static_cast<int>(copy.descriptor));
        }
        // The copy as it is: the file may have changed since its headers were read.
        if (why.empty()) {
            why = whyNotAnElfModule(bytesOf(static_cast<int>(copy.descriptor)));
        }
        if (!why.empty()) {
            releaseCopy(copy);
        }
    }
    ::close(file);
    return why;
}

void releaseCopy(Copy& copy) {
    if (copy.descriptor >= 0) {
        ::close(static_cast<int>(copy.descriptor));
    }
    if (copy.file) {
        ::unlink(copy.path.c_str());
    }
    copy = Copy{};
}

void* mapModule(Copy& copy, std::string& why) {
    void* handle = dlopen(copy.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* error = dlerror();
        why = error != nullptr ? error : "unknown loader error";
    }
    // What is mapped stays when the file goes; a copy in memory stays open, so that no other
    // copy is given its name while it is mapped.
    if (copy.file) {
        ::close(static_cast<int>(copy.descriptor));
        ::unlink(copy.path.c_str());
        copy.descriptor = -1;
        copy.file = false;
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

std::string recordSize(const void* record, std::uint64_t& size) {
    Dl_info info{};
    void* entry = nullptr;
    if (dladdr1(record, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
        return "has no symbol that gives its size";
    }
    size = static_cast<const ElfW(Sym)*>(entry)->st_size;
    return size == 0 ? "has no size: its symbol does not say how long it is" : "";
}

}  // namespace detail

namespace {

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

std::vector<Segment> segmentsOf(const void* handle) {
    std::vector<Segment> segments;
    link_map* map = nullptr;
    if (dlinfo(const_cast<void*>(handle), RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
        Search search{map->l_addr, map->l_name, &segments};
        dl_iterate_phdr(&collect, &search);
    }
    return segments;
}

}  // namespace floorlock::loader
