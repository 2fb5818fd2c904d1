// The module as the host sees it: its record, its entry functions and the life of its one
// plug-in object, through the platform's loader.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#include <winver.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "CaseLabel.h"
#include "ModuleExportNames.h"
#include "PluginSession.h"
#include "loader/PluginModule.h"
#include "standin/Operations.h"
#include "standin/World.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

using BakkesMod::Plugin::BakkesModPlugin;
using standin::HandleKind;

// Each test gets a new fixture, so each one loads the module afresh and starts with no plug-in
// object made. The pointers found in SetUp lead into the loaded image and are good only until
// module_->close().
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        standin::world().reset();
        module_.emplace(kModulePath);
        // The symbol "exports" is data, so its address is the record itself. The other two symbols
        // are functions and need a cast to their types.
        record_ = module_->symbol("exports");
        ASSERT_NE(record_, nullptr);
        getPlugin_ = reinterpret_cast<loader::CreateFn>(module_->symbol("getPlugin"));
        deleteMe_ = reinterpret_cast<loader::DeleteFn>(module_->symbol("deleteMe"));
        ASSERT_NE(getPlugin_, nullptr);
        ASSERT_NE(deleteMe_, nullptr);
    }

    void TearDown() override {
        // The unload cases close the module themselves. Calling deleteMe_ after that would jump
        // into code that is no longer mapped, so the whole release is skipped then.
        if (module_->isOpen()) {
            // The order matters: deleteMe runs while its code is still loaded, then the host drops
            // what it holds of the plug-in, and only then is the module closed. Closing earlier
            // would take away code that these releases may still run.
            loader::callDelete(deleteMe_);
            standin::world().forgetPlugin();
            module_->close();
        }
        // Checked on both paths, whether the test or TearDown closed the module, so a service
        // handle that is never released fails the test that leaked it.
        EXPECT_EQ(standin::world().calls().liveHandles(), 0);
    }

    // The plug-in as the host fills it before onLoad.
    BakkesModPlugin& createFilled() {
        // getPlugin hands out the address of the module's own handle, not a new share. A test may
        // therefore call this after callCreate and fill the same object; the reference holds until
        // the last share of that object goes.
        BakkesModPlugin& plugin = *loader::callCreate(getPlugin_)->get();
        plugin.settingsService = standin::world().makeSettingsService();
        plugin.gameService = standin::world().makeGameService();
        return plugin;
    }

    // An optional, so that the module loads inside SetUp, after the world is reset, and not when
    // the fixture's members are constructed.
    std::optional<loader::LoadedModule> module_;
    const void* record_ = nullptr;
    loader::CreateFn getPlugin_ = nullptr;
    loader::DeleteFn deleteMe_ = nullptr;
};

// The base class as the compiler's C++ ABI names it.
#if defined(_MSC_VER)
constexpr exported::BaseClassNames kBase = exported::kMsvcBase;
#else
// This branch also serves a Windows build with a compiler that does not define _MSC_VER: the
// naming follows the compiler's ABI, not the operating system.
constexpr exported::BaseClassNames kBase = exported::kItaniumBase;
#endif

// The record names its source file from the checkout's root, as the build does: on Windows
// with backslashes between the folders.
bool isTheModulesSourceFile(const std::string& recorded) {
    std::string expected = FLOORLOCK_SOURCE_FILE;
#if defined(_WIN32)
    std::replace(expected.begin(), expected.end(), '/', '\\');
#endif
    return recorded == expected;
}

// Reads a value of the given type at a byte offset by copying its bytes, so the record needs no
// shared struct definition here. Nothing checks the range: offset plus the size of Slot must stay
// within the record, as with offset 56 and an 8-byte pointer, which ends at 64.
template <class Slot>
Slot slot(const void* record, std::size_t offset) {
    Slot value{};
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// Which loaded object an address belongs to.
std::string objectContaining(const void* address) {
#if defined(_WIN32)
    HMODULE image = nullptr;
    // The flags make the call take an address inside the image instead of a file name, and leave
    // the module's reference count alone. A counted reference would keep the DLL loaded after
    // module_->close(), and the unload tests would see no unload.
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(address), &image) == 0) {
        // Empty stands for an address in no known object. Two such addresses compare equal, so a
        // caller that compares results should first make sure one of them is not empty.
        return "";
    }
    char name[MAX_PATH] = {};
    GetModuleFileNameA(image, name, MAX_PATH);
    return name;
#else
    Dl_info info{};
    if (dladdr(address, &info) == 0 || info.dli_fname == nullptr) {
        return "";
    }
    return info.dli_fname;
#endif
}

#if !defined(_WIN32)
// The size of an exported vtable, as its ELF symbol gives it; PE symbols
// carry no size.
std::size_t baseTableSize(const void* table) {
    Dl_info info{};
    void* symbolEntry = nullptr;
    // Asks for the symbol entry as well as the object, since only the entry has the size. A failed
    // lookup gives 0, which can't equal the expected four words, so the check fails instead of
    // passing unnoticed.
    if (dladdr1(table, &info, &symbolEntry, RTLD_DL_SYMENT) == 0 || symbolEntry == nullptr) {
        return 0;
    }
    return static_cast<const ElfW(Sym)*>(symbolEntry)->st_size;
}
#endif

TEST_F(ModuleTest, RecordHoldsItsEightSlotsAtTheirOffsets) {
    // The offsets follow from the field sizes on a 64-bit platform: a 4-byte number and 4 bytes of
    // padding, four 8-byte text pointers at 8 to 39, the flags and their padding at 40 to 47, then
    // two function pointers, 64 bytes in all.
    EXPECT_EQ(slot<std::int32_t>(record_, 0), 95);
    EXPECT_EQ(slot<std::uint32_t>(record_, 4), 0U) << "alignment bytes after sdkVersion";
    EXPECT_TRUE(isTheModulesSourceFile(slot<const char*>(record_, 8)))
        << slot<const char*>(record_, 8) << " is not " << FLOORLOCK_SOURCE_FILE;
    EXPECT_STREQ(slot<const char*>(record_, 16), "Floorlock");
    EXPECT_STREQ(slot<const char*>(record_, 24), "Limit freeplay practice to the ground");
    EXPECT_STREQ(slot<const char*>(record_, 32), "1.1");
    EXPECT_EQ(slot<std::int32_t>(record_, 40), 1);
    EXPECT_EQ(slot<std::uint32_t>(record_, 44), 0U) << "alignment bytes after typeFlags";
    // The host can reach the entry functions through the record or by name; both ways have to lead
    // to the same address.
    EXPECT_EQ(slot<void*>(record_, 48), module_->symbol("getPlugin"));
    EXPECT_EQ(slot<void*>(record_, 56), module_->symbol("deleteMe"));
}

TEST_F(ModuleTest, RecordTextsAreStoredInTheModule) {
    // The module as the loader mapped it: the object that holds its entry functions.
    const std::string moduleFile = objectContaining(record_);
    ASSERT_FALSE(moduleFile.empty());
    ASSERT_EQ(moduleFile, objectContaining(module_->symbol("getPlugin")));
    // Shows that objectContaining can tell two objects apart. If it gave one name for everything,
    // the loop below would pass without proving anything.
    ASSERT_NE(moduleFile, objectContaining(reinterpret_cast<const void*>(&objectContaining)))
        << "the test program is another object";
    // These are the record's four text pointers. The addresses are looked up, not the characters,
    // because a text with the right content could still be stored elsewhere and not share the
    // module's lifetime.
    for (const std::size_t offset : {8U, 16U, 24U, 32U}) {
        EXPECT_EQ(objectContaining(slot<const char*>(record_, offset)), moduleFile)
            << "text at offset " << offset;
    }
}

// The host calls the hooks through the object's vtable, laid out as the platform's C++ ABI lays
// it out: onLoad, then onUnload, and no destructor.
TEST_F(ModuleTest, TheVtableHoldsTheTwoHooksAndNoDestructor) {
    void* const baseTable = module_->symbol(kBase.vtable);
    void* const baseOnLoad = module_->symbol(kBase.onLoad);
    void* const baseOnUnload = module_->symbol(kBase.onUnload);
    ASSERT_NE(baseTable, nullptr);
    ASSERT_NE(baseOnLoad, nullptr);
    ASSERT_NE(baseOnUnload, nullptr);

#if !defined(_WIN32)
    // Four words are 32 bytes with 8-byte pointers. A virtual destructor would add two entries
    // under the Itanium ABI, making 48, so the size alone shows that there is none.
    EXPECT_EQ(baseTableSize(baseTable), 4 * sizeof(void*)) << "offset, type, onLoad, onUnload";
#endif
    // The table's symbol need not point at the first function: firstSlotWord counts the words
    // before it. In the four-word ELF table, offset and type come first, so the hooks are words 2
    // and 3.
    void* baseSlots[2] = {};
    std::memcpy(baseSlots,
                static_cast<const char*>(baseTable) + kBase.firstSlotWord * sizeof(void*),
                sizeof baseSlots);
    EXPECT_EQ(baseSlots[0], baseOnLoad);
    EXPECT_EQ(baseSlots[1], baseOnUnload);

    // The plug-in's own table, where its first word points: its onLoad in the first slot, the
    // base's empty onUnload after.
    const BakkesModPlugin& plugin = *loader::callCreate(getPlugin_)->get();
    // An object's table pointer already points at the first function slot, so firstSlotWord is not
    // added here, unlike for the exported symbol above.
    void* const* table = nullptr;
    std::memcpy(&table, static_cast<const void*>(&plugin), sizeof table);
    EXPECT_NE(table[0], baseOnLoad) << "Floorlock overrides onLoad";
    // Differing from the base is not enough: the override also has to lie in the module's own
    // image.
    EXPECT_EQ(objectContaining(table[0]), objectContaining(record_));
    EXPECT_EQ(table[1], baseOnUnload) << "and keeps the base's onUnload";
}

#if defined(_WIN32)
// The names in the export directory of the loaded image, as the Windows loader reads them.
std::vector<std::string> exportedNames(const void* insideModule, std::string& moduleName) {
    HMODULE image = nullptr;
    if (GetModuleHandleExA(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCSTR>(insideModule), &image) == 0) {
        return {};
    }
    // A module handle is the address where the image is mapped, and the offsets in its headers
    // count from there. That is why base is added at each step: to the NT headers, the export
    // directory, the name table and each name.
    const auto* base = reinterpret_cast<const unsigned char*>(image);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* directory =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    moduleName = reinterpret_cast<const char*>(base + directory->Name);
    const auto* names = reinterpret_cast<const DWORD*>(base + directory->AddressOfNames);
    std::vector<std::string> exported;
    for (DWORD index = 0; index < directory->NumberOfNames; ++index) {
        exported.emplace_back(reinterpret_cast<const char*>(base + names[index]));
    }
    return exported;
}

// What a player sees in the DLL's properties, read as Windows reads it.
TEST_F(ModuleTest, TheDllCarriesItsVersionAndNameInItsVersionResource) {
    const std::string path = objectContaining(record_);
    DWORD unused = 0;
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &unused);
    ASSERT_NE(size, 0U) << "no version resource in " << path;
    std::vector<char> data(size);
    ASSERT_NE(GetFileVersionInfoA(path.c_str(), 0, size, data.data()), 0);

    // Gives a marker text for a missing entry, so that a comparison fails with a readable message.
    // The value found points into data, hence the copy into a string.
    const auto text = [&data](const std::string& name) {
        void* value = nullptr;
        UINT length = 0;
        const std::string key = "\\StringFileInfo\\040904b0\\" + name;
        if (VerQueryValueA(data.data(), key.c_str(), &value, &length) == 0 || length == 0) {
            return std::string("(none)");
        }
        return std::string(static_cast<const char*>(value));
    };
    // The expected version is taken from the record, not written out again, so the check fails as
    // soon as the record and the resource differ.
    const std::string version = slot<const char*>(record_, 32);
    EXPECT_EQ(text("FileVersion"), version) << "one version for the record and the resource";
    EXPECT_EQ(text("ProductVersion"), version);
    EXPECT_EQ(text("ProductName"), "Floorlock");
    EXPECT_EQ(text("FileDescription"), slot<const char*>(record_, 24));
    EXPECT_EQ(text("OriginalFilename"), "Floorlock.dll");

    void* fixed = nullptr;
    UINT length = 0;
    ASSERT_NE(VerQueryValueA(data.data(), "\\", &fixed, &length), 0);
    const auto* numbers = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    // The upper half of this number is the major version and the lower half the minor: 1.1 is
    // stored as 0x00010001.
    EXPECT_EQ(HIWORD(numbers->dwFileVersionMS), 1U);
    EXPECT_EQ(LOWORD(numbers->dwFileVersionMS), 1U);
}

// What the host finds in the module's export directory, exactly.
TEST_F(ModuleTest, TheExportDirectoryNamesTheModuleItsThreeNamesAndTheBaseClassOnly) {
    std::string moduleName;
    std::vector<std::string> names = exportedNames(record_, moduleName);
    EXPECT_EQ(moduleName, "Floorlock.dll");
    std::sort(names.begin(), names.end());
#if defined(_MSC_VER)
    std::vector<std::string> expected = {"deleteMe", "exports", "getPlugin"};
    expected.insert(expected.end(), exported::kMsvcBaseMembers.begin(),
                    exported::kMsvcBaseMembers.end());
#if !defined(__clang__)
    expected.emplace_back(exported::kMsvcSdlMember);  // cl's /sdl makes it
#endif
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
#else
    std::vector<std::string> plain;
    for (const std::string& name : names) {
        if (name == "exports" || name == "getPlugin" || name == "deleteMe") {
            plain.push_back(name);
        } else {
            // rfind with position 0 can match only at the start, so this tests for a prefix. Names
            // beyond the three entry names are allowed only if they belong to the base class.
            EXPECT_TRUE(name.rfind(exported::kItaniumBasePrefix, 0) == 0 || name == kBase.vtable ||
                        name == exported::kItaniumBaseTypeInfo)
                << "exported, though the host never looks it up: " << name;
        }
    }
    EXPECT_EQ(plain, (std::vector<std::string>{"deleteMe", "exports", "getPlugin"}));
    // The loop above only allows base class names and would accept a module that exports none, so
    // the three the tests look up are required here.
    for (const char* member : {kBase.onLoad, kBase.onUnload, kBase.vtable}) {
        EXPECT_NE(std::find(names.begin(), names.end(), member), names.end()) << member;
    }
#endif
}
#endif

TEST_F(ModuleTest, GetPluginMakesOneObjectAndAlwaysHandsOutTheSameHandle) {
    loader::PluginHandle* first = loader::callCreate(getPlugin_);
    ASSERT_NE(first->get(), nullptr);
    EXPECT_EQ(first->use_count(), 1);
    BakkesModPlugin& plugin = createFilled();
    plugin.onLoad();

    const instrumentation::AllocationCounter counter;
    loader::PluginHandle* second = loader::callCreate(getPlugin_);
    // Read straight after the call, because the checks that follow may allocate and would be
    // counted too.
    const std::size_t allocations = counter.allocations();
    EXPECT_EQ(second, first);
    EXPECT_EQ(second->get(), &plugin);
    EXPECT_NE(plugin.settingsService, nullptr) << "the host's handles are kept";
    EXPECT_NE(plugin.gameService, nullptr);
    EXPECT_EQ(standin::world().drawing().drawableCount(), 1U) << "nothing registered twice";
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    EXPECT_EQ(allocations, 0U) << "the second call must make nothing";
}

TEST_F(ModuleTest, DeleteMeWithoutAPluginDoesNothing) {
    loader::callDelete(deleteMe_);
    loader::PluginHandle* handle = loader::callCreate(getPlugin_);
    loader::callDelete(deleteMe_);
    // deleteMe empties the handle but leaves the handle object in place inside the module, so the
    // pointer from the earlier getPlugin can still be read, and the next getPlugin fills the same
    // handle again.
    EXPECT_EQ(handle->get(), nullptr);
    EXPECT_EQ(handle->use_count(), 0);
    loader::callDelete(deleteMe_);
    EXPECT_EQ(handle->get(), nullptr);
    EXPECT_EQ(loader::callCreate(getPlugin_), handle);
    EXPECT_NE(handle->get(), nullptr);
}

TEST_F(ModuleTest, OutOfMemoryInGetPluginPassesOutAndLeavesTheHandleEmpty) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    // The first exception a Windows DLL throws sets up its C++ runtime's exception handling for
    // good, allocations included: one thrown before counting keeps those out of the counts.
    {
        instrumentation::AllocationCounter counter;
        counter.failAllocation(1);
        EXPECT_THROW(loader::callCreate(getPlugin_), std::bad_alloc);
    }
    // The first allocation is the object, the second its control block.
    for (const std::size_t nth : {1U, 2U}) {
        SCOPED_TRACE("allocation " + std::to_string(nth) + " fails");
        {
            // The inner scope ends the counting and the planned failure before the next getPlugin,
            // which has to succeed.
            instrumentation::AllocationCounter counter;
            counter.failAllocation(nth);
            EXPECT_THROW(loader::callCreate(getPlugin_), std::bad_alloc);
            EXPECT_TRUE(counter.failed());
            // With nth 2 the object already exists when its control block can't be allocated, so
            // it has to be freed on the way out; otherwise there would be one allocation more than
            // frees.
            EXPECT_EQ(counter.freed().size(), counter.allocations()) << "nothing left behind";
        }
        loader::PluginHandle* handle = loader::callCreate(getPlugin_);
        ASSERT_NE(handle->get(), nullptr) << "the handle was empty, so a new object is made";
        EXPECT_EQ(handle->use_count(), 1);
        // Empties the handle for the next round. With an object still in it, getPlugin would
        // allocate nothing, and the planned failure would never happen.
        loader::callDelete(deleteMe_);
    }
}

TEST_F(ModuleTest, DeleteMeEmptiesTheHandleBeforeThePluginIsDestroyed) {
    loader::PluginHandle* handle = loader::callCreate(getPlugin_);
    createFilled().onLoad();
    standin::world().forgetPlugin();
    bool emptyWhileReleasing = false;
    // The moment to observe lies in the middle of deleteMe, so the handle is read from a callback
    // that runs as the game service is released. The flag starts false, so a release that never
    // comes fails the test as well.
    standin::world().calls().whenCalled(standin::op::kGameServiceRelease, [&] {
        emptyWhileReleasing = handle->get() == nullptr && handle->use_count() == 0;
    });
    loader::callDelete(deleteMe_);
    EXPECT_TRUE(emptyWhileReleasing);
    EXPECT_EQ(standin::world().calls().liveHandles(HandleKind::GameService), 0);
}

TEST_F(ModuleTest, GetPluginAfterDeleteMeMakesANewObjectWhileTheOldOneLivesOn) {
    loader::PluginHandle* handle = loader::callCreate(getPlugin_);
    BakkesModPlugin& old = createFilled();
    // This copy raises the count to 2. deleteMe then gives up only the module's share, which
    // leaves outside as the sole owner of the old object.
    loader::PluginHandle outside = *handle;  // a share held by someone else

    loader::callDelete(deleteMe_);
    EXPECT_EQ(handle->get(), nullptr) << "the handle reads empty at once";
    EXPECT_EQ(handle->use_count(), 0);
    EXPECT_EQ(outside.use_count(), 1);
    EXPECT_EQ(standin::world().calls().liveHandles(HandleKind::GameService), 1)
        << "old object alive";

    EXPECT_EQ(loader::callCreate(getPlugin_), handle);
    BakkesModPlugin* fresh = handle->get();
    ASSERT_NE(fresh, nullptr);
    // The old object is still alive, so its address can't have been used again and the comparison
    // is reliable.
    EXPECT_NE(fresh, &old);
    EXPECT_EQ(fresh->settingsService, nullptr);
    EXPECT_EQ(fresh->gameService, nullptr);
    EXPECT_NE(old.gameService, nullptr) << "the two objects share nothing";

    standin::world().calls().clear();
    // Drops the last share, which destroys the old object while the module is still loaded. The
    // new object has no services yet, so the two log entries can only come from the old one.
    outside.reset();
    EXPECT_EQ(standin::world().calls().entries(),
              (std::vector<std::string>{"GameWrapper::~GameWrapper()",
                                        "CVarManagerWrapper::~CVarManagerWrapper()"}));
    EXPECT_NE(handle->get(), nullptr) << "the new object is untouched";
}

// The addresses freed, each named by the object that lies in the block; others are dropped.
std::vector<std::string> namedFrees(const std::vector<const void*>& freed,
                                    const std::map<std::string, const void*>& objects) {
    std::vector<std::string> names;
    // Follows the order of the frees, so the result shows the order of destruction. The addresses
    // are only compared, never read through, since the blocks are already gone.
    for (const void* block : freed) {
        for (const auto& [name, object] : objects) {
            const auto* start = static_cast<const unsigned char*>(block);
            const auto* inside = static_cast<const unsigned char*>(object);
            // A bound value lives a few words into the control block that also holds its counts.
            if (inside >= start && inside < start + 48) {
                // Only the start of a freed block is known, not its size, so a fixed window of 48
                // bytes decides: for a block at 1000, an object at 1016 is named and one at 1048
                // is not.
                names.push_back(name);
            }
        }
    }
    return names;
}

// Needs a plug-in that is filled and has run onLoad, and a host that still holds its variables:
// the lookups are dereferenced without a check. The map holds bare addresses and keeps nothing
// alive.
std::map<std::string, const void*> pluginObjects(const BakkesModPlugin& plugin) {
    const standin::World& host = standin::world();
    return {
        {"enabled", host.variables().find("Floorlock_Enabled")->boolCells.at(0).get()},
        {"render", host.variables().find("Floorlock_Render")->boolCells.at(0).get()},
        {"heightThreshold",
         host.variables().find("Floorlock_HeightThreshold")->floatCells.at(0).get()},
        {"downwardForce", host.variables().find("Floorlock_DownwardForce")->floatCells.at(0).get()},
        {"gameService", plugin.gameService.get()},
        {"settingsService", plugin.settingsService.get()},
        {"plugin", &plugin},
    };
}

// The plug-in comes last because its members are destroyed before the block that holds them is
// freed.
const std::vector<std::string> kDestructionOrder = {
    "downwardForce", "heightThreshold", "render", "enabled",
    "gameService",   "settingsService", "plugin",
};

// How the plug-in is released, and what that releases: deleteMe, or the module's unload with or
// without deleteMe before it (the static destructors then give up the handle's share).
struct Release {
    const char* label;
    bool deleteMeFirst;  // deleteMe before what is watched
    bool unload;         // what is watched: the module's unload, else deleteMe
    // The host calls expected during the watched step alone; the log is cleared just before it.
    std::vector<std::string> log;
    std::vector<std::string> frees;  // of the plug-in's objects, in order
};

class ModuleReleaseTest : public ModuleTest, public ::testing::WithParamInterface<Release> {};

TEST_P(ModuleReleaseTest, ReleasesCellsInReverseThenGameThenSettings) {
    const Release& c = GetParam();
    BakkesModPlugin& plugin = createFilled();
    plugin.onLoad();
    // Taken while everything is alive, because after the release there is no way left to ask for
    // these addresses.
    const auto objects = pluginObjects(plugin);
    EXPECT_EQ(standin::world().variables().find("Floorlock_Enabled")->boolCells.at(0).use_count(),
              2)
        << "one share for the plug-in, one for the host";
    standin::world().forgetPlugin();  // the host lets go of its shares first
    if (c.deleteMeFirst) {
        // Here the object is gone before the watching starts, so the unload that follows must
        // release nothing a second time.
        loader::callDelete(deleteMe_);
    }
    standin::world().calls().clear();

    std::vector<const void*> freed;
    {
        // What the release freed, before anything the test does could reuse those blocks.
        const instrumentation::AllocationCounter counter;
        if (c.unload) {
            // Unloading runs the module's static destructors. It also leaves the module closed,
            // which makes TearDown skip its own release.
            module_->close();
        } else {
            loader::callDelete(deleteMe_);
        }
        // Copied out before the counter goes out of scope, since the comparison comes after the
        // block.
        freed = counter.freed();
    }
    // The call log needs no allocation counting, so it is compared before the macro that requires
    // it.
    EXPECT_EQ(standin::world().calls().entries(), c.log);
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    EXPECT_EQ(namedFrees(freed, objects), c.frees);
}

const std::vector<std::string> kServicesReleased = {"GameWrapper::~GameWrapper()",
                                                    "CVarManagerWrapper::~CVarManagerWrapper()"};

// The first two cases expect the same log and frees, so a host that only unloads gets the same
// clean-up as one that calls deleteMe. The third expects both lists empty.
INSTANTIATE_TEST_SUITE_P(Releases, ModuleReleaseTest,
                         ::testing::Values(Release{"DeleteMe", false, false, kServicesReleased,
                                                   kDestructionOrder},
                                           Release{"UnloadWithoutDeleteMe", false, true,
                                                   kServicesReleased, kDestructionOrder},
                                           Release{"UnloadAfterDeleteMe", true, true, {}, {}}),
                         caseLabel<Release>);

}  // namespace
}  // namespace floorlock::test
