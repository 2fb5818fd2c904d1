#include "loader/ModuleSegments.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace floorlock::loader {

namespace {

const Segment* holding(const std::vector<Segment>& segments, std::uintptr_t address) {
    for (const Segment& segment : segments) {
        if (address >= segment.start && address - segment.start < segment.size) {
            return &segment;
        }
    }
    return nullptr;
}

#if !defined(_WIN32)
struct Search {
    std::uintptr_t base = 0;
    const char* name = nullptr;
    std::vector<Segment>* segments = nullptr;
};

int collect(dl_phdr_info* info, std::size_t, void* data) {
    auto& search = *static_cast<Search*>(data);
    if (info->dlpi_addr != search.base || info->dlpi_name == nullptr ||
        std::string(info->dlpi_name) != search.name) {
        return 0;
    }
    for (ElfW(Half) index = 0; index < info->dlpi_phnum; ++index) {
        const ElfW(Phdr)& header = info->dlpi_phdr[index];
        if (header.p_type == PT_LOAD) {
            search.segments->push_back(Segment{info->dlpi_addr + header.p_vaddr, header.p_memsz,
                                               (header.p_flags & PF_R) != 0,
                                               (header.p_flags & PF_X) != 0});
        }
    }
    return 1;
}
#endif

}  // namespace

std::vector<Segment> segmentsOf(const void* handle) {
    std::vector<Segment> segments;
#if defined(_WIN32)
    const auto* base = static_cast<const unsigned char*>(handle);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    // The section table follows the optional header (IMAGE_FIRST_SECTION, without its casts).
    const auto* section = reinterpret_cast<const IMAGE_SECTION_HEADER*>(
        reinterpret_cast<const unsigned char*>(&nt->OptionalHeader) +
        nt->FileHeader.SizeOfOptionalHeader);
    for (WORD index = 0; index < nt->FileHeader.NumberOfSections; ++index, ++section) {
        segments.push_back(Segment{reinterpret_cast<std::uintptr_t>(base) + section->VirtualAddress,
                                   section->Misc.VirtualSize,
                                   (section->Characteristics & IMAGE_SCN_MEM_READ) != 0,
                                   (section->Characteristics & IMAGE_SCN_MEM_EXECUTE) != 0});
    }
#else
    link_map* map = nullptr;
    if (dlinfo(const_cast<void*>(handle), RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) {
        return segments;
    }
    Search search{map->l_addr, map->l_name, &segments};
    dl_iterate_phdr(&collect, &search);
#endif
    return segments;
}

std::string whyNotReadable(const std::vector<Segment>& segments, std::uintptr_t address,
                           std::uint64_t size) {
    const Segment* segment = holding(segments, address);
    if (segment == nullptr) {
        return "lies outside every part of the module the loader mapped";
    }
    if (!segment->readable) {
        return "lies in a part of the module that cannot be read";
    }
    const std::uint64_t room = segment->size - (address - segment->start);
    if (size > room) {
        return "runs past the end of the part of the module that holds it: " +
               std::to_string(room) + " bytes there, not " + std::to_string(size);
    }
    return "";
}

std::string whyNotCode(const std::vector<Segment>& segments, std::uintptr_t address) {
    const Segment* segment = holding(segments, address);
    if (segment == nullptr) {
        return "points outside the module";
    }
    if (!segment->executable) {
        return "points at the module's data, not its code";
    }
    return "";
}

}  // namespace floorlock::loader
