#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"

// The host's side of a plug-in module: loading it with the platform's loader, reading its
// record and driving the plug-in through the base class, as the real host does.
namespace floorlock::loader {

// The numbers this host accepts in a module's record: the SDK version and the plug-in type.
inline constexpr std::int32_t kSdkVersion = 95;
inline constexpr std::int32_t kPluginTypeFlags = 1;

class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A module mapped by the platform's loader (dlopen, LoadLibrary), unmapped by the destructor.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    // The address of an exported name, or null.
    void* symbol(const char* name) const;
    bool isOpen() const { return handle_ != nullptr; }
    // Where the module is mapped (its HMODULE on Windows, its dlopen handle elsewhere).
    const void* address() const;
    // Unmaps now; the module's static destructors run.
    void close();

private:
    void* handle_ = nullptr;
};

// The record as the host reads it: eight 8-byte slots at fixed offsets.
inline constexpr std::size_t kRecordSize = 64;
struct RecordView {
    std::int32_t sdkVersion = 0;
    std::uint32_t alignmentAfterVersion = 0;
    const char* sourceFile = nullptr;
    const char* classLabel = nullptr;
    const char* displayText = nullptr;
    const char* versionText = nullptr;
    std::int32_t typeFlags = 0;
    std::uint32_t alignmentAfterFlags = 0;
    void* createFn = nullptr;
    void* deleteFn = nullptr;
};
RecordView readRecord(const void* record);

// The host sees the module's owning handle as a shared pointer to the base class: the plug-in
// is at the start of its object, and a shared pointer's layout does not depend on its type.
using PluginHandle = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>;
using CreateFn = PluginHandle* (*)();
using DeleteFn = void (*)();

CreateFn createFnOf(const RecordView& record);
DeleteFn deleteFnOf(const RecordView& record);

// Calls an entry function of a module. The host knows its signature only as the SDK lays it
// out, not the exact type the module declared it with (a shared pointer to the module's own
// class), which the platform's calling convention makes alike.
PluginHandle* callCreate(CreateFn create);
void callDelete(DeleteFn remove);

// One module and its plug-in, driven through the steps the host takes.
class PluginModule {
public:
    // Loads the module and checks its record (whole, with the numbers this host speaks) and its
    // entry points; throws ModuleError.
    explicit PluginModule(const std::string& path);

    // getPlugin, then the two service handles filled from the stand-in world. Throws
    // ModuleError when getPlugin gives no plug-in.
    BakkesMod::Plugin::BakkesModPlugin& create();
    // onLoad through the base class's vtable.
    void load();
    BakkesMod::Plugin::BakkesModPlugin* plugin() const { return plugin_; }
    PluginHandle* handle() const { return handle_; }
    void deleteMe();
    // What the host does before it unmaps a module: forget the plug-in's callbacks and bound
    // values, then unmap, which runs the module's static destructors.
    void unload();

private:
    LoadedModule module_;
    RecordView record_;
    CreateFn create_ = nullptr;
    DeleteFn delete_ = nullptr;
    PluginHandle* handle_ = nullptr;
    BakkesMod::Plugin::BakkesModPlugin* plugin_ = nullptr;
};

}  // namespace floorlock::loader
