/*
 * Judges from a file's bytes alone whether it can be loaded as a module, and says in words why
 * not. whyNotALoadableModule wraps the file in an ImageBytes; the ELF and PE checks then go from
 * identification to headers to the table of segments or sections, each step relying on bounds the
 * earlier ones proved. An empty string means no objection, and the first objection ends the check.
 * Nothing is kept between calls.
 */
#include "loader/ModuleImage.h"

#include "ModulePlatform.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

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

constexpr unsigned char kElfMagic[] = {0x7F, 'E', 'L', 'F'};

// Little-endian fields, read where the format puts them.
template <class Field>
bool field(const ImageBytes& image, std::uint64_t offset, Field& out) {
    std::array<unsigned char, sizeof(Field)> bytes{};
    // On a failed read `out` keeps its previous value, which is why callers start their fields at
    // zero.
    if (!image.read(offset, bytes.data(), bytes.size())) {
        return false;
    }
    std::uint64_t value = 0;
    // Goes from the last byte to the first, so the result does not depend on the host's own byte
    // order: the bytes 3E 00 give 0x003E, which is 62.
    for (std::size_t index = bytes.size(); index > 0; --index) {
        value = (value << 8U) | bytes[index - 1];
    }
    out = static_cast<Field>(value);
    return true;
}

// Whether [offset, offset + count) lies within the file, without overflow.
bool within(const ImageBytes& image, std::uint64_t offset, std::uint64_t count) {
    // The subtraction is reached only when offset is at most the size, so it cannot wrap, as
    // offset + count could. In a file of 100 bytes, offset 90 with count 10 passes and with count
    // 11 fails; offset 100 passes only with count 0.
    return offset <= image.size && count <= image.size - offset;
}

// What of the file is missing: `what` spans `count` bytes from `offset`.
std::string cutShort(const std::string& what, std::uint64_t offset, std::uint64_t count,
                     std::uint64_t size) {
    // Header fields of 64 bits can add up past the largest 64-bit number, and the end printed
    // below would then wrap to a small, misleading one.
    if (count > ~std::uint64_t{0} - offset) {
        return "it is cut short: " + what + " would end beyond the largest file there can be";
    }
    return "it is cut short: " + what + " ends at byte " + std::to_string(offset + count) +
           ", and the file has " + std::to_string(size);
}

}  // namespace

namespace {

// The ELF identification: magic, class, byte order; why they are not a 64-bit little-endian
// file's, or empty.
std::string whyNotElfIdentified(const ImageBytes& image) {
    std::array<unsigned char, 16> ident{};
    if (image.size < 64 || !image.read(0, ident.data(), ident.size())) {
        // A file below 64 bytes is told apart by its magic: 40 bytes that begin with it are an ELF
        // file cut short, 40 others are no module.
        if (image.size >= 4 && image.read(0, ident.data(), 4) &&
            std::memcmp(ident.data(), kElfMagic, 4) == 0) {
            return cutShort("its ELF header", 0, 64, image.size);
        }
        return "it is no module: it has " + std::to_string(image.size) + " bytes";
    }
    if (std::memcmp(ident.data(), kElfMagic, 4) != 0) {
        return "it is no ELF module";
    }
    // The class is settled before any later field is read, because a 32-bit header keeps several
    // of them at other offsets.
    if (ident[4] == 1) {
        return "it is a 32-bit module; this host loads 64-bit modules";
    }
    if (ident[4] != 2) {
        return "it is no ELF module: its class is " + std::to_string(ident[4]) +
               ", neither 32 nor 64 bits";
    }
    // field() assembles little-endian values only, so byte order must be settled before the first
    // field of several bytes is read.
    if (ident[5] != 1) {
        return "it is a big-endian module; this host loads little-endian modules";
    }
    return "";
}

// One program header: why the segment it describes does not lie within the file, or empty.
// `loadable` is set for a loadable segment.
std::string whyNotWithinTheFile(const ImageBytes& image, std::uint64_t at, std::uint16_t index,
                                bool& loadable) {
    std::uint32_t kind = 0;
    std::uint64_t offset = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t memorySize = 0;
    // Within a program header the kind is at 0, the file offset at 8, the size in the file at 32
    // and the size in memory at 40. The caller has already shown that the whole table lies in the
    // file.
    if (!field(image, at, kind) || !field(image, at + 8, offset) ||
        !field(image, at + 32, fileSize) || !field(image, at + 40, memorySize)) {
        return cutShort("its program header " + std::to_string(index), at, 56, image.size);
    }
    constexpr std::uint32_t kLoad = 1;
    constexpr std::uint32_t kDynamic = 2;
    loadable = kind == kLoad;
    // Headers of other kinds, such as the one for stack permissions, raise no objection and leave
    // `loadable` false.
    if (kind != kLoad && kind != kDynamic) {
        return "";
    }
    if (!within(image, offset, fileSize)) {
        const std::string what =
            (kind == kLoad ? "its loadable segment " : "its dynamic segment ") +
            std::to_string(index);
        return cutShort(what, offset, fileSize, image.size);
    }
    // Memory beyond the file's part is filled with zeros, so a segment may be larger in memory but
    // not smaller: 0x200 bytes in the file and 0x1000 in memory pass, the reverse does not.
    if (kind == kLoad && fileSize > memorySize) {
        return "its loadable segment " + std::to_string(index) +
               " holds more of the file than it maps";
    }
    return "";
}

}  // namespace

std::string whyNotAnElfModule(const ImageBytes& image) {
    if (std::string why = whyNotElfIdentified(image); !why.empty()) {
        return why;
    }
    std::uint16_t type = 0;
    std::uint16_t machine = 0;
    std::uint64_t headersAt = 0;
    std::uint16_t headerSize = 0;
    std::uint16_t headers = 0;
    // All these fields lie in the 64 bytes that whyNotElfIdentified has required.
    if (!field(image, 16, type) || !field(image, 18, machine) || !field(image, 32, headersAt) ||
        !field(image, 54, headerSize) || !field(image, 56, headers)) {
        return cutShort("its ELF header", 0, 64, image.size);
    }
    // 3 is ET_DYN; an object file (1) or a fixed-address executable (2) stops here.
    if (type != 3) {
        return "it is no shared object (ELF type " + std::to_string(type) + ")";
    }
    if (machine != kElfMachine) {
        return "it is built for another machine (ELF machine " + std::to_string(machine) +
               "; this host is " + kMachineName + ")";
    }
    constexpr std::uint16_t kProgramHeaderSize = 56;
    // The loop below steps by 56 bytes, so with any other entry size it would read the headers
    // after the first from the wrong places.
    if (headerSize != kProgramHeaderSize || headers == 0) {
        return "its program headers are not those of a module";
    }
    // Widened before multiplying; the most it can be is 65535 * 56 = 3669960.
    const std::uint64_t tableSize = std::uint64_t{headers} * kProgramHeaderSize;
    if (!within(image, headersAt, tableSize)) {
        return cutShort("its program header table", headersAt, tableSize, image.size);
    }
    bool anyLoadable = false;
    for (std::uint16_t index = 0; index < headers; ++index) {
        bool loadable = false;
        // Cannot overflow once the table is known to lie in the file. With the table at 64, header
        // 2 is at 64 + 2 * 56 = 176.
        const std::uint64_t at = headersAt + std::uint64_t{index} * kProgramHeaderSize;
        if (std::string why = whyNotWithinTheFile(image, at, index, loadable); !why.empty()) {
            return why;
        }
        anyLoadable = anyLoadable || loadable;
    }
    return anyLoadable ? "" : "it has no loadable segment";
}

namespace {

// The DOS header and the PE signature; where the file header starts, or why there is none.
std::string whyNoPeHeader(const ImageBytes& image, std::uint64_t& fileHeader) {
    std::array<unsigned char, 2> magic{};
    if (image.size < 2 || !image.read(0, magic.data(), magic.size())) {
        return "it is no module: it has " + std::to_string(image.size) + " bytes";
    }
    if (magic[0] != 'M' || magic[1] != 'Z') {
        return "it is no Windows module";
    }
    // The DOS header holds the PE signature's file offset at 0x3C, in the last four of its 64
    // bytes.
    std::uint32_t peAt = 0;
    if (image.size < 64 || !field(image, 0x3C, peAt)) {
        return cutShort("its DOS header", 0, 64, image.size);
    }
    constexpr std::uint64_t kFileHeaderSize = 20;
    // Covers the signature and the whole file header, since whyNotAPeModule reads that header's
    // fields without looking at what field() returns.
    if (!within(image, peAt, 4 + kFileHeaderSize)) {
        return cutShort("its PE header", peAt, 4 + kFileHeaderSize, image.size);
    }
    // "PE" and two zero bytes, all four of them.
    std::array<unsigned char, 4> signature{};
    image.read(peAt, signature.data(), signature.size());
    if (std::memcmp(signature.data(), "PE\0\0", 4) != 0) {
        return "it is no Windows module: it has no PE header";
    }
    // Steps over the signature: with peAt 128, the file header starts at 132.
    fileHeader = std::uint64_t{peAt} + 4;
    return "";
}

// The optional header, which must be PE32+'s; why not, or empty.
std::string whyNotAPe32PlusHeader(const ImageBytes& image, std::uint64_t optionalHeader,
                                  std::uint16_t optionalSize) {
    // A 64-bit optional header without its data directories; they follow, as many as it says.
    constexpr std::uint16_t kShortestOptionalHeader = 112;
    // A 32-bit module's optional header usually has 224 bytes, so it gets past this test and is
    // named as 32-bit by its magic below.
    if (optionalSize < kShortestOptionalHeader) {
        return "its optional header is " + std::to_string(optionalSize) +
               " bytes, shorter than a 64-bit module's " + std::to_string(kShortestOptionalHeader);
    }
    std::uint16_t optionalMagic = 0;
    if (!within(image, optionalHeader, optionalSize) ||
        !field(image, optionalHeader, optionalMagic)) {
        return cutShort("its optional header", optionalHeader, optionalSize, image.size);
    }
    constexpr std::uint16_t kPe32 = 0x10B;
    constexpr std::uint16_t kPe32Plus = 0x20B;
    if (optionalMagic == kPe32) {
        return "it is a 32-bit module; this host loads 64-bit modules";
    }
    if (optionalMagic != kPe32Plus) {
        return "its optional header's magic is " + std::to_string(optionalMagic) +
               ", neither PE32's nor PE32+'s";
    }
    return "";
}

}  // namespace

std::string whyNotAPeModule(const ImageBytes& image) {
    std::uint64_t fileHeader = 0;
    if (std::string why = whyNoPeHeader(image, fileHeader); !why.empty()) {
        return why;
    }
    std::uint16_t machine = 0;
    std::uint16_t sections = 0;
    std::uint16_t optionalSize = 0;
    std::uint16_t characteristics = 0;
    field(image, fileHeader, machine);
    field(image, fileHeader + 2, sections);
    field(image, fileHeader + 16, optionalSize);
    field(image, fileHeader + 18, characteristics);
    if (machine != kPeMachine) {
        return "it is built for another machine (PE machine " + std::to_string(machine) +
               "; this host is " + kMachineName + ")";
    }
    // The flag that tells a DLL from a program, which has the same format.
    constexpr std::uint16_t kDll = 0x2000;
    if ((characteristics & kDll) == 0) {
        return "it is no DLL";
    }
    const std::uint64_t optionalHeader = fileHeader + 20;
    if (std::string why = whyNotAPe32PlusHeader(image, optionalHeader, optionalSize);
        !why.empty()) {
        return why;
    }
    constexpr std::uint64_t kSectionHeaderSize = 40;
    // The table starts where the optional header ends by the file's own figure, as that header's
    // length varies. A file header at 132 and an optional header of 240 bytes put it at 132 + 20 +
    // 240 = 392.
    const std::uint64_t table = optionalHeader + optionalSize;
    const std::uint64_t tableSize = std::uint64_t{sections} * kSectionHeaderSize;
    if (!within(image, table, tableSize)) {
        return cutShort("its section table", table, tableSize, image.size);
    }
    for (std::uint16_t index = 0; index < sections; ++index) {
        const std::uint64_t at = table + std::uint64_t{index} * kSectionHeaderSize;
        std::uint32_t rawSize = 0;
        std::uint32_t rawAt = 0;
        field(image, at + 16, rawSize);
        field(image, at + 20, rawAt);
        // A section of uninitialised data has no bytes in the file, so with size 0 its offset does
        // not matter.
        if (rawSize != 0 && !within(image, rawAt, rawSize)) {
            return cutShort("its section " + std::to_string(index), rawAt, rawSize, image.size);
        }
    }
    return "";
}

std::string whyNotALoadableModule(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error) {
        return error.message();
    }
    // Settled before the file is opened: opening a pipe could wait for a writer, and a folder has
    // no bytes to check.
    if (status.type() != std::filesystem::file_type::regular) {
        return "it is no regular file";
    }
    std::ifstream file(path, std::ios::binary);
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (!file || error) {
        return "it cannot be read";
    }
    ImageBytes image;
    image.size = size;
    // The function holds `file` by reference, so `image` must not be used after this call ends.
    image.read = [&file, size](std::uint64_t offset, void* out, std::size_t count) {
        if (offset > size || count > size - offset) {
            return false;
        }
        // A read that came up short leaves the stream failed, and every later seek and read would
        // fail with it.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(static_cast<char*>(out), static_cast<std::streamsize>(count));
        // Catches a file that has shrunk since its size was taken.
        return static_cast<std::size_t>(file.gcount()) == count;
    };
    return detail::whyNotANativeModule(image);
}

}  // namespace floorlock::loader
