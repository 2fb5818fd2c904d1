#include "loader/PluginModule.h"

#include "loader/ModuleImage.h"
#include "loader/ModuleSegments.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "standin/World.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace floorlock::loader {

namespace {

template <class Slot>
Slot slotAt(const unsigned char* bytes, std::size_t offset) {
    Slot value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

std::string lastLoaderError() {
#if defined(_WIN32)
    return "Windows error " + std::to_string(GetLastError());
#else
    const char* error = dlerror();
    return error != nullptr ? error : "unknown loader error";
#endif
}

// Why the record cannot be read whole at that address, or empty if it can: it lies whole in a
// readable part of the mapped module. An ELF symbol carries its size, which must be a record's
// at least and must fit there too; a PE export has none, so a record's 64 bytes must.
std::string whyRecordIsUnreadable(const std::vector<Segment>& segments, const void* record) {
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    if (std::string why = whyNotReadable(segments, address, 1); !why.empty()) {
        return why;
    }
    std::uint64_t size = kRecordSize;
#if !defined(_WIN32)
    Dl_info info{};
    void* entry = nullptr;
    if (dladdr1(record, &info, &entry, RTLD_DL_SYMENT) == 0 || entry == nullptr) {
        return "has no symbol that gives its size";
    }
    size = static_cast<const ElfW(Sym)*>(entry)->st_size;
    if (size == 0) {
        return "has no size: its symbol does not say how long it is";
    }
    if (size < kRecordSize) {
        return "is " + std::to_string(size) + " bytes, not the " + std::to_string(kRecordSize) +
               " of a record";
    }
#endif
    return whyNotReadable(segments, address, size);
}

}  // namespace

#if defined(__clang__)
#define STANDIN_CROSS_MODULE_CALL __attribute__((no_sanitize("function")))
#else
#define STANDIN_CROSS_MODULE_CALL
#endif

STANDIN_CROSS_MODULE_CALL PluginHandle* callCreate(CreateFn create) {
    return create();
}

STANDIN_CROSS_MODULE_CALL void callDelete(DeleteFn remove) {
    remove();
}

LoadedModule::LoadedModule(const std::string& path) {
    if (const std::string why = whyNotALoadableModule(path); !why.empty()) {
        throw ModuleError("cannot load " + path + ": " + why);
    }
#if defined(_WIN32)
    // The loader takes a path in its own form: backslashes between the folders.
    const std::string native = std::filesystem::path(path).make_preferred().string();
    handle_ = reinterpret_cast<void*>(LoadLibraryA(native.c_str()));
#else
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (handle_ == nullptr) {
        throw ModuleError("cannot load " + path + ": " + lastLoaderError());
    }
}

LoadedModule::~LoadedModule() {
    close();
}

void* LoadedModule::symbol(const char* name) const {
    if (handle_ == nullptr) {
        return nullptr;
    }
#if defined(_WIN32)
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
#else
    return dlsym(handle_, name);
#endif
}

const void* LoadedModule::address() const {
    return handle_;
}

void LoadedModule::close() {
    if (handle_ == nullptr) {
        return;
    }
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
}

RecordView readRecord(const void* record) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    RecordView view;
    view.sdkVersion = slotAt<std::int32_t>(bytes, 0);
    view.alignmentAfterVersion = slotAt<std::uint32_t>(bytes, 4);
    view.sourceFile = slotAt<const char*>(bytes, 8);
    view.classLabel = slotAt<const char*>(bytes, 16);
    view.displayText = slotAt<const char*>(bytes, 24);
    view.versionText = slotAt<const char*>(bytes, 32);
    view.typeFlags = slotAt<std::int32_t>(bytes, 40);
    view.alignmentAfterFlags = slotAt<std::uint32_t>(bytes, 44);
    view.createFn = slotAt<void*>(bytes, 48);
    view.deleteFn = slotAt<void*>(bytes, 56);
    return view;
}

CreateFn createFnOf(const RecordView& record) {
    return reinterpret_cast<CreateFn>(record.createFn);
}

DeleteFn deleteFnOf(const RecordView& record) {
    return reinterpret_cast<DeleteFn>(record.deleteFn);
}

PluginModule::PluginModule(const std::string& path) : module_(path) {
    const void* exports = module_.symbol("exports");
    if (exports == nullptr) {
        throw ModuleError(path + " exports no record named exports");
    }
    const std::vector<Segment> segments = segmentsOf(module_.address());
    if (const std::string why = whyRecordIsUnreadable(segments, exports); !why.empty()) {
        throw ModuleError(path + ": its record exports " + why);
    }
    record_ = readRecord(exports);
    if (record_.sdkVersion != kSdkVersion) {
        throw ModuleError(path + " was built for SDK version " +
                          std::to_string(record_.sdkVersion) + ", this host speaks " +
                          std::to_string(kSdkVersion));
    }
    if (record_.typeFlags != kPluginTypeFlags) {
        throw ModuleError(path + " has plug-in type flags " + std::to_string(record_.typeFlags) +
                          ", expected " + std::to_string(kPluginTypeFlags));
    }
    if (record_.createFn == nullptr) {
        throw ModuleError(path + " has no getPlugin in its record");
    }
    if (record_.deleteFn == nullptr) {
        throw ModuleError(path + " has no deleteMe in its record");
    }
    for (const auto& [name, slot] :
         {std::pair{"getPlugin", record_.createFn}, std::pair{"deleteMe", record_.deleteFn}}) {
        if (const std::string why = whyNotCode(segments, reinterpret_cast<std::uintptr_t>(slot));
            !why.empty()) {
            throw ModuleError(path + ": the " + name + " of its record " + why);
        }
    }
    create_ = createFnOf(record_);
    delete_ = deleteFnOf(record_);
}

BakkesMod::Plugin::BakkesModPlugin& PluginModule::create() {
    // The services first, so that a host short of memory fails before the plug-in has any.
    std::shared_ptr<CVarManagerWrapper> settings = standin::world().makeSettingsService();
    std::shared_ptr<GameWrapper> game = standin::world().makeGameService();
    PluginHandle* handle = callCreate(create_);
    if (handle == nullptr || handle->get() == nullptr) {
        throw ModuleError("the module's getPlugin gave no plug-in");
    }
    handle_ = handle;
    plugin_ = handle_->get();
    plugin_->settingsService = std::move(settings);
    plugin_->gameService = std::move(game);
    return *plugin_;
}

void PluginModule::load() {
    if (plugin_ == nullptr) {
        throw ModuleError("no plug-in to load: create it first");
    }
    plugin_->onLoad();
}

void PluginModule::deleteMe() {
    if (!module_.isOpen()) {
        return;
    }
    callDelete(delete_);
    plugin_ = nullptr;
}

void PluginModule::unload() {
    if (!module_.isOpen()) {
        return;
    }
    standin::world().forgetPlugin();
    plugin_ = nullptr;
    handle_ = nullptr;
    module_.close();
}

}  // namespace floorlock::loader
