#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bakkesmod/plugin/bakkesmodplugin.h"

// The host's side of a plug-in module: loading it with the platform's loader, reading its
// record and driving the plug-in through the base class, as the real host does.
namespace floorlock::loader {

// The numbers this host accepts in a module's record: the SDK version and the plug-in type.
// The module writes the same two numbers into its record (source/Floorlock/PluginRecord.h):
// the host and the module are built apart, each against its own side of the contract, and
// module_test reads the record the host sees to hold the two sides to one another.
inline constexpr std::int32_t kSdkVersion = 95;
inline constexpr std::int32_t kPluginTypeFlags = 1;
inline constexpr std::uint64_t kRecordSize = 64;

class ModuleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the host gives a plug-in and takes back, which the loader hands on and never makes
// itself: the two services, and what the host does when a plug-in goes away (it stops calling
// the plug-in's callbacks and drops its bound values).
struct HostServices {
    std::function<std::shared_ptr<CVarManagerWrapper>()> makeSettingsService;
    std::function<std::shared_ptr<GameWrapper>()> makeGameService;
    std::function<void()> forgetPlugin;
};

// The services of a host whose world makes them: the stand-in's, or any with the same three.
template <class World>
HostServices servicesOf(World& world) {
    return {[&world] { return world.makeSettingsService(); },
            [&world] { return world.makeGameService(); }, [&world] { world.forgetPlugin(); }};
}

// How a module file is mapped. A host maps a private copy, so that the file may be rebuilt
// while the module runs and the bytes checked are the bytes that run: in memory where the
// system can map a file from there, or else in a file of its own in the temporary folder
// (FileCopy, which the first falls back to). A fuzzer maps it in place, keeping one mapping of
// the file for its whole run, where the module's coverage counters are.
enum class Mapping { PrivateCopy, FileCopy, InPlace };

namespace detail {
// What the platform's loader maps: the copy's path, where it stays open while it is mapped (a
// copy in memory), and whether it is a file of the temporary folder, removed once mapped.
struct Copy {
    std::string path;
    std::intptr_t descriptor = -1;
    bool file = false;
};
}  // namespace detail

// A module mapped by the platform's loader (dlopen, LoadLibrary), unmapped by the destructor.
class LoadedModule {
public:
    // Throws ModuleError for a file that is no module for this machine, or that cannot be
    // copied or mapped, naming the file.
    explicit LoadedModule(const std::string& path, Mapping mapping = Mapping::PrivateCopy);
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    ~LoadedModule();

    // The address of an exported name, or null.
    void* symbol(const char* name) const;
    bool isOpen() const { return handle_ != nullptr; }
    // Where the module is mapped (its HMODULE on Windows, its dlopen handle elsewhere).
    const void* address() const { return handle_; }
    // Unmaps now; the module's static destructors run.
    void close();

private:
    void* handle_ = nullptr;
    detail::Copy copy_;
};

// The host sees the module's owning handle as a shared pointer to the base class: the plug-in
// is at the start of its object, and a shared pointer's layout does not depend on its type.
using PluginHandle = std::shared_ptr<BakkesMod::Plugin::BakkesModPlugin>;
using CreateFn = PluginHandle* (*)();
using DeleteFn = void (*)();

// Calls an entry function of a module. The host knows its signature only as the SDK lays it
// out, not the exact type the module declared it with (a shared pointer to the module's own
// class), which the platform's calling convention makes alike.
PluginHandle* callCreate(CreateFn create);
void callDelete(DeleteFn remove);

// One module and its plug-in, driven through the steps the host takes.
class PluginModule {
public:
    // Loads the module and checks its record (whole, with the numbers this host speaks) and its
    // entry points; throws ModuleError. The services are the host's, handed to each plug-in.
    PluginModule(const std::string& path, HostServices services,
                 Mapping mapping = Mapping::PrivateCopy);

    // getPlugin, then the two service handles filled from the host's services, made before the
    // plug-in so that a host short of memory makes it with both or not at all. The plug-in it
    // gives, whose onLoad the host calls next. Throws ModuleError when getPlugin gives none.
    BakkesMod::Plugin::BakkesModPlugin& create();
    BakkesMod::Plugin::BakkesModPlugin* plugin() const { return plugin_; }
    PluginHandle* handle() const { return handle_; }
    void deleteMe();
    // What the host does before it unmaps a module: forget the plug-in's callbacks and bound
    // values, then unmap, which runs the module's static destructors.
    void unload();

private:
    LoadedModule module_;
    HostServices services_;
    CreateFn create_ = nullptr;
    DeleteFn delete_ = nullptr;
    PluginHandle* handle_ = nullptr;
    BakkesMod::Plugin::BakkesModPlugin* plugin_ = nullptr;
};

}  // namespace floorlock::loader
