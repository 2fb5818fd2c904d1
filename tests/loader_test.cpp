// The host's module loader: it maps only a file it has read to be a whole module for this
// machine, uses only a module whose record and entry functions it can use, and says why it
// refuses any other, never reading past a file, a record or through a null handle.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#endif

#include "AllocationCounter.h"
#include "CaseLabel.h"
#include "EnvironmentVariable.h"
#include "FileContent.h"
#include "ModulePlatform.h"
#include "PluginSession.h"
#include "ScratchFolder.h"
#include "TestModules.h"
#include "loader/ModuleImage.h"
#include "loader/ModuleSegments.h"
#include "loader/PluginModule.h"
#include "standin/World.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

namespace fs = std::filesystem;

// Why the loader refused the module, or empty if it used it; and whether it refused it before
// the plug-in was made.
struct Refusal {
    std::string reason;
    bool atLoad = false;
};

Refusal refusalOf(const std::string& path) {
    std::optional<loader::PluginModule> module;
    try {
        module.emplace(path, loader::servicesOf(standin::world()));
    } catch (const loader::ModuleError& error) {
        return {error.what(), true};
    }
    try {
        module->create();
        module->deleteMe();
        module->unload();
    } catch (const loader::ModuleError& error) {
        module->unload();
        return {error.what(), false};
    }
    return {};
}

struct RefusedModule {
    const char* label;
    const char* path;
    const char* reason;  // found in the loader's message
    bool refusedAtLoad;  // or only when the plug-in is made
};

class RefusedModuleTest : public ::testing::TestWithParam<RefusedModule> {
protected:
    void SetUp() override { standin::world().reset(); }
    void TearDown() override { EXPECT_EQ(standin::world().calls().liveHandles(), 0); }
};

TEST_P(RefusedModuleTest, IsRefusedWithItsReason) {
    const RefusedModule& c = GetParam();
    const Refusal refusal = refusalOf(c.path);
    EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
    EXPECT_EQ(refusal.atLoad, c.refusedAtLoad) << refusal.reason;
}

#if defined(_WIN32)
// A PE export has no size: the record's section bounds it.
constexpr const char* kSixteenBytes =
    "runs past the end of the part of the module that holds it: 16 bytes there, not 64";
#if defined(_MSC_VER)
constexpr const char* kFiftySixBytes =
    "runs past the end of the part of the module that holds it: 56 bytes there, not 64";
#else
// mingw-w64's linker pads the section to 64 bytes: the record's eighth slot then reads as the
// padding's zeros, within the module, and a record without deleteMe is refused all the same.
constexpr const char* kFiftySixBytes = "has no deleteMe in its record";
#endif
#else
constexpr const char* kSixteenBytes = "its record exports is 16 bytes, not the 64 of a record";
constexpr const char* kFiftySixBytes = "its record exports is 56 bytes, not the 64 of a record";
#endif

std::vector<RefusedModule> refusedModules() {
    std::vector<RefusedModule> rows = {
        {"Missing", "/nonexistent/Floorlock.module", "cannot load /nonexistent/", true},
        {"NoRecord", FLOORLOCK_SDK_LIBRARY, "exports no record named exports", true},
        {"NullPlugin", modules::kNullPluginModule, "the module's getPlugin gave no plug-in", false},
        {"EmptyHandle", modules::kEmptyHandleModule, "the module's getPlugin gave no plug-in",
         false},
        {"ShortRecord", modules::kShortRecordModule, kSixteenBytes, true},
        {"SevenSlotRecord", modules::kSevenSlotRecordModule, kFiftySixBytes, true},
        {"NoDeleteMe", modules::kNoDeleteModule, "has no deleteMe in its record", true},
        {"NewerSdk", modules::kNewerSdkModule, "was built for SDK version 96, this host speaks 95",
         true},
        {"OtherTypeFlags", modules::kOtherTypeModule, "has plug-in type flags 2, expected 1", true},
        // The plug-in type, and no other bit beside it.
        {"ExtraTypeBits", modules::kExtraTypeBitsModule, "has plug-in type flags 3, expected 1",
         true},
    };
#if !defined(_WIN32)
    rows.push_back(
        {"UnsizedRecord", modules::kUnsizedRecordModule, "its record exports has no size", true});
    // Called only where its code is: a record whose slots are out of order would send the
    // host's call into the module's data.
    rows.push_back({"GetPluginAtTheRecord", modules::kDataGetPluginModule,
                    "the getPlugin of its record points at the module's data, not its code", true});
    rows.push_back({"DeleteMeAtTheRecord", modules::kDataDeleteMeModule,
                    "the deleteMe of its record points at the module's data, not its code", true});
    // Found when the module is mapped, not when getPlugin first calls it.
    rows.push_back({"UnresolvedSymbol", modules::kUnresolvedSymbolModule,
                    "floorlockNoLibraryDefinesThis", true});
#endif
    return rows;
}

INSTANTIATE_TEST_SUITE_P(Modules, RefusedModuleTest, ::testing::ValuesIn(refusedModules()),
                         caseLabel<RefusedModule>);

// Each bound of what the loader reads and calls, from both sides: one byte in, one byte out.
struct SegmentCase {
    const char* label;
    std::uintptr_t address;
    std::uint64_t size;  // 0: the address is called, not read
    const char* reason;  // empty when it may be
};

class SegmentCheckTest : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(SegmentCheckTest, ReadsAndCallsOnlyWhatTheModuleMapped) {
    const SegmentCase& c = GetParam();
    const std::vector<loader::Segment> segments = {
        {0x1000, 0x100, true, false}, {0x2000, 0x100, false, false}, {0x3000, 0x10, true, true}};
    const std::string why = c.size == 0 ? loader::whyNotCode(segments, c.address)
                                        : loader::whyNotReadable(segments, c.address, c.size);
    EXPECT_EQ(why.substr(0, std::string(c.reason).size()), c.reason) << why;
    EXPECT_EQ(why.empty(), *c.reason == '\0') << why;
}

INSTANTIATE_TEST_SUITE_P(
    Bounds, SegmentCheckTest,
    ::testing::Values(
        SegmentCase{"AtTheStart", 0x1000, 64, ""}, SegmentCase{"EndingAtTheEnd", 0x10C0, 64, ""},
        SegmentCase{"OneBytePastTheEnd", 0x10C1, 64,
                    "runs past the end of the part of the module that holds it: 63 bytes there"},
        SegmentCase{"OneByteBefore", 0x0FFF, 1, "lies outside every part"},
        SegmentCase{"JustAfter", 0x1100, 1, "lies outside every part"},
        SegmentCase{"Unreadable", 0x2000, 1, "lies in a part of the module that cannot be read"},
        SegmentCase{"TwoToThe63Bytes", 0x1000, std::uint64_t{1} << 63U,
                    "runs past the end of the part of the module that holds it: 256 bytes"},
        SegmentCase{"CodeAtItsStart", 0x3000, 0, ""},
        SegmentCase{"CodeAtItsLastByte", 0x300F, 0, ""},
        SegmentCase{"CodeOneBytePast", 0x3010, 0, "points outside the module"},
        SegmentCase{"Data", 0x1000, 0, "points at the module's data, not its code"},
        SegmentCase{"DataOneBytePast", 0x1100, 0, "points outside the module"}),
    caseLabel<SegmentCase>);

#if !defined(_WIN32)
// A record longer than the 64 bytes a host knows is a record all the same. (The test module's
// plug-in is no plug-in, so only its loading is tried.)
TEST(LoaderUseTest, TakesARecordLongerThanItKnows) {
    standin::world().reset();
    try {
        loader::PluginModule module(modules::kLongerRecordModule,
                                    loader::servicesOf(standin::world()));
        module.unload();
    } catch (const loader::ModuleError& error) {
        ADD_FAILURE() << error.what();
    }
}
#endif

TEST(LoaderUseTest, UsesTheBuiltModule) {
    standin::world().reset();
    EXPECT_EQ(refusalOf(kModulePath).reason, "");
    EXPECT_EQ(standin::world().calls().liveHandles(), 0);
}

// Little-endian fields of a module file, for the tests to read and write its headers
// themselves (the machines here are little-endian).
template <class Field>
Field fieldAt(const std::string& bytes, std::size_t at) {
    Field value{};
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

template <class Field>
void putAt(std::string& bytes, std::size_t at, Field value) {
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The parts of a module file as its own headers describe them, each at its offset from where
// the first is mapped: ELF's loadable segments, or PE's sections.
std::vector<loader::Segment> partsInTheFile(const std::string& bytes) {
    std::vector<loader::Segment> parts;
    if (bytes.rfind("\x7f"
                    "ELF",
                    0) == 0) {
        const auto table = fieldAt<std::uint64_t>(bytes, 32);
        const auto count = fieldAt<std::uint16_t>(bytes, 56);
        for (std::uint16_t index = 0; index < count; ++index) {
            const std::size_t at = table + std::size_t{index} * 56;
            if (fieldAt<std::uint32_t>(bytes, at) != 1) {  // PT_LOAD
                continue;
            }
            const auto flags = fieldAt<std::uint32_t>(bytes, at + 4);
            parts.push_back({fieldAt<std::uint64_t>(bytes, at + 16),
                             fieldAt<std::uint64_t>(bytes, at + 40), (flags & 4U) != 0,
                             (flags & 1U) != 0});
        }
    } else {
        const auto pe = fieldAt<std::uint32_t>(bytes, 0x3C);
        const auto count = fieldAt<std::uint16_t>(bytes, pe + 6);
        const std::size_t table = pe + 24 + fieldAt<std::uint16_t>(bytes, pe + 20);
        for (std::uint16_t index = 0; index < count; ++index) {
            const std::size_t at = table + std::size_t{index} * 40;
            const auto characteristics = fieldAt<std::uint32_t>(bytes, at + 36);
            parts.push_back(
                {fieldAt<std::uint32_t>(bytes, at + 12), fieldAt<std::uint32_t>(bytes, at + 8),
                 (characteristics & 0x40000000U) != 0, (characteristics & 0x20000000U) != 0});
        }
    }
    return parts;
}

#if !defined(_WIN32)
// The built module with one part more that no one may read or run: its first note made a
// loadable segment of one page without any access, past the module's last.
std::string withAPartNoOneMayUse(std::string bytes) {
    const auto table = fieldAt<std::uint64_t>(bytes, 32);
    const auto count = fieldAt<std::uint16_t>(bytes, 56);
    std::uint64_t end = 0;
    std::size_t note = 0;
    for (std::uint16_t index = 0; index < count; ++index) {
        const std::size_t at = table + std::size_t{index} * 56;
        const auto kind = fieldAt<std::uint32_t>(bytes, at);
        if (kind == 1) {
            end = std::max(end, fieldAt<std::uint64_t>(bytes, at + 16) +
                                    fieldAt<std::uint64_t>(bytes, at + 40));
        } else if (kind == 4 && note == 0) {  // PT_NOTE
            note = at;
        }
    }
    if (note == 0) {
        return "";
    }
    const std::uint64_t page = (end + 0xFFFFU) & ~std::uint64_t{0xFFFFU};
    putAt<std::uint32_t>(bytes, note, 1);
    putAt<std::uint32_t>(bytes, note + 4, 0);  // no access at all
    putAt<std::uint64_t>(bytes, note + 8, 0);
    putAt<std::uint64_t>(bytes, note + 16, page);
    putAt<std::uint64_t>(bytes, note + 24, page);
    putAt<std::uint64_t>(bytes, note + 32, 0);
    putAt<std::uint64_t>(bytes, note + 40, 0x1000);
    putAt<std::uint64_t>(bytes, note + 48, 0x1000);
    return bytes;
}
#endif

// What the loader reads of a mapped module's parts is what its file says of each, flag by flag:
// the parts of the built module, and on ELF one more that may be neither read nor run.
TEST(LoaderUseTest, EachPartIsReadAsTheModuleFileSays) {
    ScratchFolder folder;
    std::vector<std::string> files = {kModulePath};
#if !defined(_WIN32)
    const std::string patched = withAPartNoOneMayUse(contentOf(kModulePath));
    ASSERT_FALSE(patched.empty()) << "the built module has a note to turn into a segment";
    files.push_back(folder.file("unusable-part.so", patched).string());
#endif
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const std::vector<loader::Segment> expected = partsInTheFile(contentOf(file));
        loader::LoadedModule module(file);
        const std::vector<loader::Segment> mapped = loader::segmentsOf(module.address());
        ASSERT_EQ(mapped.size(), expected.size());
        // ELF places the first segment at the module's base; PE its headers before the first.
        const std::uintptr_t base = expected.front().start == 0
                                        ? mapped.front().start
                                        : reinterpret_cast<std::uintptr_t>(module.address());
        for (std::size_t index = 0; index < mapped.size(); ++index) {
            EXPECT_EQ(mapped[index].start - base, expected[index].start) << "part " << index;
            EXPECT_EQ(mapped[index].size, expected[index].size) << "part " << index;
            EXPECT_EQ(mapped[index].readable, expected[index].readable) << "part " << index;
            EXPECT_EQ(mapped[index].executable, expected[index].executable) << "part " << index;
        }
    }
}

// A host short of memory makes the plug-in whole or not at all: whichever allocation fails,
// either the plug-in holds both its services or no service is alive.
TEST(LoaderUseTest, APlugInIsMadeWithBothServicesOrNone) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    standin::World& world = standin::world();
    for (std::size_t nth = 1;; ++nth) {
        SCOPED_TRACE(::testing::Message() << "allocation " << nth << " failing");
        world.reset();
        loader::PluginModule module(kModulePath, loader::servicesOf(world));
        bool failed = false;
        bool made = false;
        {
            instrumentation::AllocationCounter counter;
            counter.failAllocation(nth);
            try {
                module.create();
                made = true;
            } catch (const std::bad_alloc&) {
            }
            failed = counter.failed();
        }
        const long services = made ? 1 : 0;
        EXPECT_EQ(world.calls().liveHandles(standin::HandleKind::SettingsService), services);
        EXPECT_EQ(world.calls().liveHandles(standin::HandleKind::GameService), services);
        EXPECT_EQ(module.plugin() != nullptr, made) << "no half-made plug-in is kept";
        module.unload();
        if (!failed) {
            EXPECT_TRUE(made);
            break;
        }
    }
    expectNoHandleAlive();
}

// Files made from the built module, or beside it, that must never reach the platform's loader.
struct DamagedFile {
    const char* label;
    std::function<std::string(std::string)> damage;  // the module's bytes to the file's
    const char* reason;                              // found in the loader's message
};

class DamagedFileTest : public ::testing::TestWithParam<DamagedFile> {
protected:
    void SetUp() override { standin::world().reset(); }
};

TEST_P(DamagedFileTest, IsRefusedBeforeItIsMapped) {
    const DamagedFile& c = GetParam();
    const ScratchFolder folder;
    const fs::path file = folder.file("Damaged.module", c.damage(contentOf(kModulePath)));
    const Refusal refusal = refusalOf(file.string());
    EXPECT_TRUE(refusal.atLoad);
    EXPECT_EQ(refusal.reason.rfind("cannot load " + file.string() + ": ", 0), 0U) << refusal.reason;
    EXPECT_NE(refusal.reason.find(c.reason), std::string::npos) << refusal.reason;
}

std::string cutAt(const std::string& bytes, std::size_t size) {
    return bytes.substr(0, size);
}

// The field of the platform's own format that names the machine, or says 64 bits.
std::string patched(std::string bytes, bool machine) {
#if defined(_WIN32)
    std::uint32_t pe = 0;
    std::memcpy(&pe, bytes.data() + 0x3C, sizeof pe);
    if (machine) {
        bytes[pe + 4] = '\x64';
        bytes[pe + 5] = '\xAA';  // ARM64
    } else {
        bytes[pe + 24] = '\x0B';
        bytes[pe + 25] = '\x01';  // PE32
    }
#else
    if (machine) {
        bytes[18] = static_cast<char>(bytes[18] == 62 ? 183 : 62);  // aarch64 or x86-64
    } else {
        bytes[4] = 1;  // ELFCLASS32
    }
#endif
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(
        DamagedFile{"Empty", [](const std::string&) { return std::string(); },
                    "it is no module: it has 0 bytes"},
        DamagedFile{"TwentyBytes", [](const std::string& b) { return cutAt(b, 20); },
                    "it is cut short"},
        DamagedFile{"SixtyThreeBytes", [](const std::string& b) { return cutAt(b, 63); },
                    "it is cut short"},
        DamagedFile{"HeadersOnly", [](const std::string& b) { return cutAt(b, 200); },
                    "it is cut short"},
        DamagedFile{"TwentyThousandBytes", [](const std::string& b) { return cutAt(b, 20000); },
                    "it is cut short"},
        DamagedFile{"Text",
                    [](const std::string&) {
                        std::string text;
                        for (int line = 0; line < 100; ++line) {
                            text += "not a module, a text file\n";
                        }
                        return text;
                    },
                    "it is no "},
        DamagedFile{"OtherMachine", [](const std::string& b) { return patched(b, true); },
                    "it is built for another machine"},
        DamagedFile{"ThirtyTwoBits", [](const std::string& b) { return patched(b, false); },
                    "it is a 32-bit module; this host loads 64-bit modules"}),
    caseLabel<DamagedFile>);

TEST(DamagedFileTest, AFolderIsRefusedBeforeItIsMapped) {
    const ScratchFolder folder;
    const Refusal refusal = refusalOf(folder.path().string());
    EXPECT_TRUE(refusal.atLoad);
    EXPECT_NE(refusal.reason.find("it is no regular file"), std::string::npos) << refusal.reason;
}

// Both formats' checks, on images made byte by byte, wherever the tests run.
struct Image {
    std::string bytes;
    void put16(std::size_t at, std::uint16_t value) {
        bytes[at] = static_cast<char>(value & 0xFFU);
        bytes[at + 1] = static_cast<char>(value >> 8U);
    }
    void put32(std::size_t at, std::uint32_t value) {
        put16(at, static_cast<std::uint16_t>(value & 0xFFFFU));
        put16(at + 2, static_cast<std::uint16_t>(value >> 16U));
    }
    void put64(std::size_t at, std::uint64_t value) {
        put32(at, static_cast<std::uint32_t>(value & 0xFFFFFFFFU));
        put32(at + 4, static_cast<std::uint32_t>(value >> 32U));
    }
    loader::ImageBytes view() const {
        return {bytes.size(), [this](std::uint64_t offset, void* out, std::size_t count) {
                    if (offset > bytes.size() || count > bytes.size() - offset) {
                        return false;
                    }
                    std::memcpy(out, bytes.data() + offset, count);
                    return true;
                }};
    }
};

#if defined(__aarch64__) || defined(_M_ARM64)
constexpr std::uint16_t kElfMachine = 183;
constexpr std::uint16_t kPeMachine = 0xAA64;
#define FLOORLOCK_HOST_MACHINE_NAME "arm64"
#else
constexpr std::uint16_t kElfMachine = 62;
constexpr std::uint16_t kPeMachine = 0x8664;
#define FLOORLOCK_HOST_MACHINE_NAME "x86-64"
#endif

// An ELF shared object of 4096 bytes: its header, two program headers (a loadable segment of
// the whole file and the dynamic segment within it).
Image elfImage() {
    Image image{std::string(4096, '\0')};
    std::memcpy(image.bytes.data(),
                "\x7f"
                "ELF\x02\x01\x01",
                7);
    image.put16(16, 3);  // ET_DYN
    image.put16(18, kElfMachine);
    image.put64(32, 64);  // e_phoff
    image.put16(54, 56);
    image.put16(56, 2);
    image.put32(64, 1);  // PT_LOAD
    image.put64(64 + 8, 0);
    image.put64(64 + 32, 4096);
    image.put64(64 + 40, 8192);
    image.put32(120, 2);  // PT_DYNAMIC
    image.put64(120 + 8, 1024);
    image.put64(120 + 32, 512);
    image.put64(120 + 40, 512);
    return image;
}

// A PE32+ DLL of 2048 bytes: its DOS and PE headers and two sections.
Image peImage() {
    Image image{std::string(2048, '\0')};
    image.bytes[0] = 'M';
    image.bytes[1] = 'Z';
    image.put32(0x3C, 128);
    std::memcpy(image.bytes.data() + 128, "PE\0\0", 4);
    image.put16(132, kPeMachine);
    image.put16(134, 2);    // sections
    image.put16(148, 240);  // the optional header's size
    image.put16(150, 0x2022);
    image.put16(152, 0x20B);
    const std::size_t sections = 152 + 240;
    for (std::size_t index = 0; index < 2; ++index) {
        image.put32(sections + index * 40 + 16, 512);
        image.put32(sections + index * 40 + 20, static_cast<std::uint32_t>(1024 + index * 512));
    }
    return image;
}

struct ImageCase {
    const char* label;
    bool elf;
    std::function<void(Image&)> damage;
    const char* reason;  // empty: the image is a module
};

class ImageCheckTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageCheckTest, FindsWhatIsWrongFromTheHeaders) {
    const ImageCase& c = GetParam();
    Image image = c.elf ? elfImage() : peImage();
    c.damage(image);
    const std::string why =
        c.elf ? loader::whyNotAnElfModule(image.view()) : loader::whyNotAPeModule(image.view());
    if (std::string(c.reason).empty()) {
        EXPECT_EQ(why, "");
    } else {
        EXPECT_EQ(why, c.reason);
    }
}

std::vector<ImageCase> imageCases() {
    const auto cut = [](std::size_t size) { return [size](Image& i) { i.bytes.resize(size); }; };
    return {
        {"ElfWhole", true, [](Image&) {}, ""},
        {"ElfCutInItsSegment", true, cut(4000),
         "it is cut short: its loadable segment 0 ends at byte 4096, and the file has 4000"},
        {"ElfSegmentBeyondAnyFile", true, [](Image& i) { i.put64(64 + 8, ~std::uint64_t{0} - 8); },
         "it is cut short: its loadable segment 0 would end beyond the largest file there can be"},
        {"ElfSegmentOneBytePastTheEnd", true, [](Image& i) { i.put64(64 + 32, 4097); },
         "it is cut short: its loadable segment 0 ends at byte 4097, and the file has 4096"},
        // Only what is mapped from the file counts: the dynamic segment lies in the loadable one.
        {"ElfDynamicSegmentNotMappedApart", true, [](Image& i) { i.put64(120 + 8, 3800); }, ""},
        {"ElfHeaderTableCut", true, cut(150),
         "it is cut short: its program header table ends at byte 176, and the file has 150"},
        {"ElfTooManyHeaders", true, [](Image& i) { i.put16(56, 0xFFFF); },
         "it is cut short: its program header table ends at byte 3670024, and the file has 4096"},
        {"ElfHeaderCut", true, cut(40),
         "it is cut short: its ELF header ends at byte 64, and the file has 40"},
        // Cut short within its header, whatever its class says.
        {"ElfHeaderOfSixteenBytesSayingThirtyTwoBits", true,
         [](Image& i) {
             i.bytes[4] = 1;
             i.bytes.resize(16);
         },
         "it is cut short: its ELF header ends at byte 64, and the file has 16"},
        {"ElfHeaderOneByteShort", true,
         [](Image& i) {
             i.bytes[4] = 1;
             i.bytes.resize(63);
         },
         "it is cut short: its ELF header ends at byte 64, and the file has 63"},
        {"ElfExecutable", true, [](Image& i) { i.put16(16, 2); },
         "it is no shared object (ELF type 2)"},
        {"ElfBigEndian", true, [](Image& i) { i.bytes[5] = 2; },
         "it is a big-endian module; this host loads little-endian modules"},
        {"NotElf", true, [](Image& i) { i.bytes[1] = 'X'; }, "it is no ELF module"},
        // Each bound from both sides.
        {"ElfClassNone", true, [](Image& i) { i.bytes[4] = 0; },
         "it is no ELF module: its class is 0, neither 32 nor 64 bits"},
        {"ElfClassThree", true, [](Image& i) { i.bytes[4] = 3; },
         "it is no ELF module: its class is 3, neither 32 nor 64 bits"},
        {"ElfForI386", true, [](Image& i) { i.put16(18, 3); },
         "it is built for another machine (ELF machine 3; this host is " FLOORLOCK_HOST_MACHINE_NAME
         ")"},
        {"PeWhole", false, [](Image&) {}, ""},
        {"PeCutInASection", false, cut(1800),
         "it is cut short: its section 1 ends at byte 2048, and the file has 1800"},
        {"PeSectionTableCut", false, cut(420),
         "it is cut short: its section table ends at byte 472, and the file has 420"},
        {"PeHeaderBeyondTheFile", false, [](Image& i) { i.put32(0x3C, 0xFFFFFFF0U); },
         "it is cut short: its PE header ends at byte 4294967304, and the file has 2048"},
        {"PeNoDll", false, [](Image& i) { i.put16(150, 0x0022); }, "it is no DLL"},
        {"PeThirtyTwoBits", false, [](Image& i) { i.put16(152, 0x10B); },
         "it is a 32-bit module; this host loads 64-bit modules"},
        {"PeNoSignature", false, [](Image& i) { i.bytes[129] = 'X'; },
         "it is no Windows module: it has no PE header"},
        // "PE" and then two zero bytes, no other.
        {"PeSignatureWithAByteAfter", false, [](Image& i) { i.bytes[130] = 1; },
         "it is no Windows module: it has no PE header"},
        {"PeSignatureWithTheLastByteSet", false, [](Image& i) { i.bytes[131] = 1; },
         "it is no Windows module: it has no PE header"},
        // Only PE32+ is a 64-bit module; a ROM image's magic is neither.
        {"PeOptionalMagicOfARom", false, [](Image& i) { i.put16(152, 0x107); },
         "its optional header's magic is 263, neither PE32's nor PE32+'s"},
        {"PeOptionalMagicOneAbovePe32Plus", false, [](Image& i) { i.put16(152, 0x20C); },
         "its optional header's magic is 524, neither PE32's nor PE32+'s"},
        {"NotPe", false, [](Image& i) { i.bytes[0] = 'X'; }, "it is no Windows module"},
        {"PeTooShort", false, cut(10),
         "it is cut short: its DOS header ends at byte 64, and the file has 10"},
        {"PeOneByteShortOfItsLastSection", false, cut(2047),
         "it is cut short: its section 1 ends at byte 2048, and the file has 2047"},
        // An optional header that says it runs past the file is cut short there, not read.
        {"PeOptionalHeaderPastTheEnd", false, [](Image& i) { i.put16(148, 0xFFFF); },
         "it is cut short: its optional header ends at byte 65687, and the file has 2048"},
        // Fewer data directories: the section table follows the header where its size says.
        {"PeOptionalHeaderOfFourteenDirectories", false,
         [](Image& i) {
             i.put16(148, 224);
             i.bytes.erase(152 + 224, 16);
             i.bytes.append(16, '\0');
         },
         ""},
        {"PeSectionTableReadWhereTheSizeSays", false,
         [](Image& i) {
             i.put16(148, 224);
             i.put32(152 + 224 + 16, 4096);  // the first section, as the size places it
         },
         "it is cut short: its section 0 ends at byte 4096, and the file has 2048"},
    };
}

INSTANTIATE_TEST_SUITE_P(Images, ImageCheckTest, ::testing::ValuesIn(imageCases()),
                         caseLabel<ImageCase>);

#if !defined(_WIN32)
// The descriptors open in this process, each with where it leads.
std::vector<std::pair<int, std::string>> openDescriptors() {
    std::vector<std::pair<int, std::string>> open;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        const int descriptor = std::stoi(entry.path().filename().string());
        if (!error && target != "/proc/" + std::to_string(::getpid()) + "/fd") {
            open.emplace_back(descriptor, target.string());
        }
    }
    std::sort(open.begin(), open.end());
    return open;
}

// What the loader keeps open, and for how long: a copy in memory while the module is mapped,
// closed when a program is started, and nothing once it is unmapped or refused; a copy in a
// file of the temporary folder, gone as soon as it is mapped. Either way a module of any name
// the folder takes is loaded, and the loader's messages name the module, never its copy.
struct CopyCase {
    const char* label;
    loader::Mapping mapping;
    std::size_t keptOpen;  // while the module is mapped
};

class ModuleCopyTest : public ::testing::TestWithParam<CopyCase> {
protected:
    void SetUp() override { standin::world().reset(); }
    ScratchFolder folder_;
};

TEST_P(ModuleCopyTest, KeepsNothingOpenOrOnTheDiskBeyondWhatItMaps) {
    const CopyCase& c = GetParam();
    const ScopedEnvironmentVariable temporary("TMPDIR", folder_.path().string());
    fs::create_directory(folder_.path() / "modules");
    const fs::path module = folder_.path() / "modules" / (std::string(252, 'm') + ".so");
    fs::copy_file(kModulePath, module);
    const auto before = openDescriptors();
    {
        loader::LoadedModule loaded(module.string(), c.mapping);
        const auto mapped = openDescriptors();
        EXPECT_EQ(mapped.size(), before.size() + c.keptOpen);
        for (const auto& [descriptor, target] : mapped) {
            if (std::find(before.begin(), before.end(), std::pair{descriptor, target}) ==
                before.end()) {
                EXPECT_NE(::fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << target;
            }
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 1)
            << "no copy left in the temporary folder while the module is mapped";
    }
    EXPECT_EQ(openDescriptors(), before) << "after the unload";
    for (const char* refused : {modules::kUnresolvedSymbolModule, modules::kNoDeleteModule}) {
        const fs::path named = folder_.path() / "modules" / (std::string(250, 'r') + ".so");
        fs::copy_file(refused, named, fs::copy_options::overwrite_existing);
        try {
            loader::PluginModule refusedModule(named.string(), loader::servicesOf(standin::world()),
                                               c.mapping);
            ADD_FAILURE() << refused << " was taken";
        } catch (const loader::ModuleError& error) {
            const std::string what = error.what();
            EXPECT_EQ(what.find("/proc/"), std::string::npos) << what;
            EXPECT_EQ(what.find("floorlock-module"), std::string::npos) << what;
            EXPECT_NE(what.find(named.string()), std::string::npos) << what;
        }
        EXPECT_EQ(openDescriptors(), before) << "after " << refused << " was refused";
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), {}), 1)
        << "the temporary folder holds nothing of the loader's";
}

INSTANTIATE_TEST_SUITE_P(Copies, ModuleCopyTest,
                         ::testing::Values(CopyCase{"InMemory", loader::Mapping::PrivateCopy, 1},
                                           CopyCase{"InTheTemporaryFolder",
                                                    loader::Mapping::FileCopy, 0}),
                         caseLabel<CopyCase>);

// A file that is no regular file is refused unread: a pipe would block the host and a device
// feed it for ever.
TEST(ModuleFileTest, APipeOrADeviceIsRefusedUnread) {
    const ScratchFolder folder;
    const fs::path pipe = folder.path() / "module.so";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {pipe.string(), std::string("/dev/zero")}) {
        try {
            loader::LoadedModule module(path);
            ADD_FAILURE() << path << " was taken";
        } catch (const loader::ModuleError& error) {
            EXPECT_EQ(std::string(error.what()), "cannot load " + path + ": it is no regular file");
        }
    }
}

// Its headers are read before any of it is copied: a file of 2 GiB of zeros is no module at
// once, with no copy made, which a file size limit of 1 MiB would have stopped.
TEST(ModuleFileTest, TheHeadersAreReadBeforeAnythingIsCopied) {
    const ScratchFolder folder;
    const fs::path zeros = folder.path() / "zeros.so";
    { std::ofstream{zeros}; }
    fs::resize_file(zeros, std::uint64_t{2} << 30U);
    const auto run = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit small { 1U << 20U, 1U << 20U };
        ::setrlimit(RLIMIT_FSIZE, &small);
        try {
            loader::LoadedModule module(zeros.string());
        } catch (const loader::ModuleError& error) {
            std::_Exit(std::string(error.what()) ==
                               "cannot load " + zeros.string() + ": it is no ELF module"
                           ? 0
                           : 1);
        }
        std::_Exit(2);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

// A read that a signal interrupts is made again: the copy gets every byte.
TEST(ModuleFileTest, AnInterruptedReadOfTheModuleIsMadeAgain) {
    int ends[2] = {-1, -1};
    ASSERT_EQ(::pipe(ends), 0);
    const ScratchFolder folder;
    const int copy = ::open((folder.path() / "copy").c_str(), O_WRONLY | O_CREAT, 0600);
    struct sigaction interrupting {};
    interrupting.sa_handler = [](int) {};
    sigemptyset(&interrupting.sa_mask);
    struct sigaction before {};
    ::sigaction(SIGUSR1, &interrupting, &before);
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(::write(ends[1], "module", 6), 6);
        ::close(ends[1]);
    });
    const std::string why = loader::detail::copyBytes(ends[0], copy);
    writer.join();
    ::sigaction(SIGUSR1, &before, nullptr);
    ::close(ends[0]);
    ::close(copy);
    EXPECT_EQ(why, "");
    EXPECT_EQ(contentOf(folder.path() / "copy"), "module");
}

// A program started while the module is copied inherits none of the loader's descriptors: the
// module file's is closed when a program starts, as the copy's is.
TEST(ModuleFileTest, NoDescriptorOfTheLoadersIsInherited) {
    const ScratchFolder folder;
    // Long enough that the copy is seen being made.
    const fs::path module = folder.file(
        "padded.so", contentOf(kModulePath) + std::string(std::size_t{64} << 20U, '\0'));
    std::atomic<bool> copying{true};
    std::atomic<int> seen{0};
    std::atomic<int> inherited{0};
    std::thread watcher([&] {
        while (copying) {
            for (const auto& [descriptor, target] : openDescriptors()) {
                if (target == module.string() ||
                    target.find("floorlock-module") != std::string::npos) {
                    const int flags = ::fcntl(descriptor, F_GETFD);
                    seen += 1;
                    inherited += flags >= 0 && (flags & FD_CLOEXEC) == 0 ? 1 : 0;
                }
            }
        }
    });
    { loader::LoadedModule loaded(module.string()); }
    copying = false;
    watcher.join();
    EXPECT_GT(seen, 0) << "the copy was too quick to be seen";
    EXPECT_EQ(inherited, 0);
}
#endif

}  // namespace
}  // namespace floorlock::test
