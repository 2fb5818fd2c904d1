#include "loader/PluginModule.h"

#include <cstring>
#include <utility>
#include <vector>

#include "ModulePlatform.h"
#include "loader/ModuleSegments.h"

namespace floorlock::loader {

namespace {

template <class Slot>
Slot slotAt(const void* record, std::size_t offset) {
    Slot value{};
    std::memcpy(&value, static_cast<const unsigned char*>(record) + offset, sizeof value);
    return value;
}

// Why the record cannot be read whole at that address, or empty if it can: it lies whole in a
// readable part of the mapped module, at least as long as a record, as the module says.
std::string whyRecordIsUnreadable(const std::vector<Segment>& segments, const void* record) {
    std::uint64_t size = kRecordSize;
    if (std::string why = detail::recordSize(record, size); !why.empty()) {
        return why;
    }
    if (size < kRecordSize) {
        return "is " + std::to_string(size) + " bytes, not the " + std::to_string(kRecordSize) +
               " of a record";
    }
    return whyNotReadable(segments, reinterpret_cast<std::uintptr_t>(record), kRecordSize);
}

// Why the record's numbers and entry functions are not those this host uses, as the words that
// follow the module's path, or empty.
std::string whyRecordIsRefused(const void* record, const std::vector<Segment>& segments) {
    if (const auto version = slotAt<std::int32_t>(record, 0); version != kSdkVersion) {
        return " was built for SDK version " + std::to_string(version) + ", this host speaks " +
               std::to_string(kSdkVersion);
    }
    if (const auto flags = slotAt<std::int32_t>(record, 40); flags != kPluginTypeFlags) {
        return " has plug-in type flags " + std::to_string(flags) + ", expected " +
               std::to_string(kPluginTypeFlags);
    }
    for (const auto& [name, offset] : {std::pair{"getPlugin", 48}, std::pair{"deleteMe", 56}}) {
        const auto slot = slotAt<std::uintptr_t>(record, static_cast<std::size_t>(offset));
        if (slot == 0) {
            return std::string(" has no ") + name + " in its record";
        }
        if (const std::string why = whyNotCode(segments, slot); !why.empty()) {
            return std::string(": the ") + name + " of its record " + why;
        }
    }
    return "";
}

// The platform's loader names the copy it was given; the reader knows the file.
std::string namingTheFile(std::string text, const std::string& copy, const std::string& file) {
    // An empty `copy` would match at every position, so the loop is skipped for it. The search
    // resumes after the inserted name: replacing "x" by "xx" would otherwise find its own result
    // again and never end.
    for (std::size_t at = copy.empty() ? std::string::npos : text.find(copy);
         at != std::string::npos; at = text.find(copy, at + file.size())) {
        text.replace(at, copy.size(), file);
    }
    return text;
}

}  // namespace

#if defined(__clang__)
// The entry functions are the module's, of a type the host declares alike, not the same.
#define LOADER_CROSS_MODULE_CALL __attribute__((no_sanitize("function")))
#else
#define LOADER_CROSS_MODULE_CALL
#endif

LOADER_CROSS_MODULE_CALL PluginHandle* callCreate(CreateFn create) {
    return create();
}

LOADER_CROSS_MODULE_CALL void callDelete(DeleteFn remove) {
    remove();
}

LoadedModule::LoadedModule(const std::string& path, Mapping mapping) {
    std::string why = detail::copyModule(path, mapping, copy_);
    if (why.empty()) {
        handle_ = detail::mapModule(copy_, why);
        why = namingTheFile(why, copy_.path, path);
    }
    if (handle_ == nullptr) {
        detail::releaseCopy(copy_);
        throw ModuleError("cannot load " + path + ": " + why);
    }
}

LoadedModule::~LoadedModule() {
    close();
}

void* LoadedModule::symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : detail::exportedSymbol(handle_, name);
}

void LoadedModule::close() {
    if (handle_ != nullptr) {
        detail::unmapModule(std::exchange(handle_, nullptr));
        detail::releaseCopy(copy_);
    }
}

PluginModule::PluginModule(const std::string& path, HostServices services, Mapping mapping)
    : module_(path, mapping), services_(std::move(services)) {
    const void* record = module_.symbol("exports");
    if (record == nullptr) {
        throw ModuleError(path + " exports no record named exports");
    }
    const std::vector<Segment> segments = segmentsOf(module_.address());
    if (const std::string why = whyRecordIsUnreadable(segments, record); !why.empty()) {
        throw ModuleError(path + ": its record exports " + why);
    }
    if (const std::string why = whyRecordIsRefused(record, segments); !why.empty()) {
        throw ModuleError(path + why);
    }
    create_ = reinterpret_cast<CreateFn>(slotAt<void*>(record, 48));
    delete_ = reinterpret_cast<DeleteFn>(slotAt<void*>(record, 56));
}

BakkesMod::Plugin::BakkesModPlugin& PluginModule::create() {
    std::shared_ptr<CVarManagerWrapper> settings = services_.makeSettingsService();
    std::shared_ptr<GameWrapper> game = services_.makeGameService();
    PluginHandle* handle = callCreate(create_);
    // The handle is tested before get() is called on it. On failure handle_ and plugin_ keep their
    // values, and both service shares are released as the exception leaves.
    if (handle == nullptr || handle->get() == nullptr) {
        throw ModuleError("the module's getPlugin gave no plug-in");
    }
    handle_ = handle;
    plugin_ = handle_->get();
    // The services are in place before the caller receives the plug-in, so it can use them from
    // its first call.
    plugin_->settingsService = std::move(settings);
    plugin_->gameService = std::move(game);
    return *plugin_;
}

void PluginModule::deleteMe() {
    if (module_.isOpen()) {
        callDelete(delete_);
        plugin_ = nullptr;
    }
}

void PluginModule::unload() {
    if (module_.isOpen()) {
        services_.forgetPlugin();
        plugin_ = nullptr;
        handle_ = nullptr;
        module_.close();
    }
}

}  // namespace floorlock::loader
