#include "loader/ModuleImage.h"

#include <array>
#include <cstring>

namespace floorlock::loader {

namespace {

// The machine this host runs on, as each format names it.
#if defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint16_t kElfMachine = 183;    // EM_AARCH64
constexpr std::uint16_t kPeMachine = 0xAA64;  // IMAGE_FILE_MACHINE_ARM64
constexpr const char* kMachineName = "arm64";
#else
constexpr std::uint16_t kElfMachine = 62;     // EM_X86_64
constexpr std::uint16_t kPeMachine = 0x8664;  // IMAGE_FILE_MACHINE_AMD64
constexpr const char* kMachineName = "x86-64";
#endif

// A little-endian field where the format puts it; 0 where the file has no such bytes, which
// the checks of the file's extent have told before.
template <class Field>
Field field(const ImageBytes& image, std::uint64_t offset) {
    std::array<unsigned char, sizeof(Field)> bytes{};
    image.read(offset, bytes.data(), bytes.size());
    std::uint64_t value = 0;
    for (std::size_t index = bytes.size(); index > 0; --index) {
        value = (value << 8U) | bytes[index - 1];
    }
    return static_cast<Field>(value);
}

// Why `what`, `count` bytes from `offset`, does not lie within the file, or empty.
std::string cutShort(const ImageBytes& image, const std::string& what, std::uint64_t offset,
                     std::uint64_t count) {
    if (offset <= image.size && count <= image.size - offset) {
        return "";
    }
    if (count > ~std::uint64_t{0} - offset) {
        return "it is cut short: " + what + " would end beyond the largest file there can be";
    }
    return "it is cut short: " + what + " ends at byte " + std::to_string(offset + count) +
           ", and the file has " + std::to_string(image.size);
}

std::string otherMachine(const char* format, std::uint16_t machine) {
    return std::string("it is built for another machine (") + format + " machine " +
           std::to_string(machine) + "; this host is " + kMachineName + ")";
}

bool startsWith(const ImageBytes& image, const char* magic, std::size_t length) {
    std::array<char, 4> bytes{};
    return image.size >= length && image.read(0, bytes.data(), length) &&
           std::memcmp(bytes.data(), magic, length) == 0;
}

}  // namespace

std::string whyNotAnElfModule(const ImageBytes& image) {
    if (!startsWith(image,
                    "\x7F"
                    "ELF",
                    4)) {
        return image.size < 64 ? "it is no module: it has " + std::to_string(image.size) + " bytes"
                               : "it is no ELF module";
    }
    if (std::string why = cutShort(image, "its ELF header", 0, 64); !why.empty()) {
        return why;
    }
    const auto elfClass = field<std::uint8_t>(image, 4);
    if (elfClass != 2) {
        return elfClass == 1 ? "it is a 32-bit module; this host loads 64-bit modules"
                             : "it is no ELF module: its class is " + std::to_string(elfClass) +
                                   ", neither 32 nor 64 bits";
    }
    if (field<std::uint8_t>(image, 5) != 1) {
        return "it is a big-endian module; this host loads little-endian modules";
    }
    if (const auto type = field<std::uint16_t>(image, 16); type != 3) {
        return "it is no shared object (ELF type " + std::to_string(type) + ")";
    }
    if (const auto machine = field<std::uint16_t>(image, 18); machine != kElfMachine) {
        return otherMachine("ELF", machine);
    }
    // The program headers, and each loadable segment's bytes: what the loader maps.
    constexpr std::uint64_t kHeader = 56;
    const auto table = field<std::uint64_t>(image, 32);
    const auto count = field<std::uint16_t>(image, 56);
    if (std::string why = cutShort(image, "its program header table", table, count * kHeader);
        !why.empty()) {
        return why;
    }
    for (std::uint16_t index = 0; index < count; ++index) {
        const std::uint64_t at = table + index * kHeader;
        if (field<std::uint32_t>(image, at) != 1) {
            continue;  // only PT_LOAD is mapped from the file
        }
        if (std::string why =
                cutShort(image, "its loadable segment " + std::to_string(index),
                         field<std::uint64_t>(image, at + 8), field<std::uint64_t>(image, at + 32));
            !why.empty()) {
            return why;
        }
    }
    return "";
}

std::string whyNotAPeModule(const ImageBytes& image) {
    if (!startsWith(image, "MZ", 2)) {
        return image.size < 64 ? "it is no module: it has " + std::to_string(image.size) + " bytes"
                               : "it is no Windows module";
    }
    if (std::string why = cutShort(image, "its DOS header", 0, 64); !why.empty()) {
        return why;
    }
    const auto pe = field<std::uint64_t>(image, 0x3C) & 0xFFFFFFFFU;
    if (std::string why = cutShort(image, "its PE header", pe, 24); !why.empty()) {
        return why;
    }
    if (field<std::uint32_t>(image, pe) != 0x4550U) {  // "PE" and two zero bytes
        return "it is no Windows module: it has no PE header";
    }
    if (const auto machine = field<std::uint16_t>(image, pe + 4); machine != kPeMachine) {
        return otherMachine("PE", machine);
    }
    if ((field<std::uint16_t>(image, pe + 22) & 0x2000U) == 0) {
        return "it is no DLL";
    }
    const std::uint64_t optional = pe + 24;
    const auto optionalSize = field<std::uint16_t>(image, pe + 20);
    if (std::string why = cutShort(image, "its optional header", optional, optionalSize);
        !why.empty()) {
        return why;
    }
    if (const auto magic = field<std::uint16_t>(image, optional); magic != 0x20B) {
        return magic == 0x10B ? "it is a 32-bit module; this host loads 64-bit modules"
                              : "its optional header's magic is " + std::to_string(magic) +
                                    ", neither PE32's nor PE32+'s";
    }
    // The section table follows the optional header, where its size says; each section's bytes
    // lie within the file.
    constexpr std::uint64_t kSection = 40;
    const std::uint64_t table = optional + optionalSize;
    const auto sections = field<std::uint16_t>(image, pe + 6);
    if (std::string why = cutShort(image, "its section table", table, sections * kSection);
        !why.empty()) {
        return why;
    }
    for (std::uint16_t index = 0; index < sections; ++index) {
        const std::uint64_t at = table + index * kSection;
        if (std::string why = cutShort(image, "its section " + std::to_string(index),
                                       field<std::uint32_t>(image, at + 20),
                                       field<std::uint32_t>(image, at + 16));
            !why.empty()) {
            return why;
        }
    }
    return "";
}

}  // namespace floorlock::loader
