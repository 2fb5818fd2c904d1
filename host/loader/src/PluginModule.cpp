/*
 * Loads a plug-in module, checks the record it exports, and carries the plug-in through creation,
 * deletion and unloading. LoadedModule owns the mapping and the copy behind it; PluginModule looks
 * up the record there, tests its address against the mapped segments, and only then reads it and
 * keeps its two entry functions. Callers go from create to deleteMe to unload, because deleteMe
 * does nothing once the module is closed. A module that is refused ends in a ModuleError from the
 * constructor.
 */
#include "loader/PluginModule.h"

#include <cstring>
#include <utility>
#include <vector>

#include "ModulePlatform.h"
#include "loader/ModuleImage.h"
#include "loader/ModuleSegments.h"

namespace floorlock::loader {

namespace {

// Copies the bytes instead of casting the pointer, so the read needs no alignment and no object of
// type Slot at that address.
template <class Slot>
Slot slotAt(const unsigned char* bytes, std::size_t offset) {
    Slot value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

// Why the record cannot be read whole at that address, or empty if it can: it lies whole in a
// readable part of the mapped module, as long as the module says it is.
std::string whyRecordIsUnreadable(const std::vector<Segment>& segments, const void* record) {
    const auto address = reinterpret_cast<std::uintptr_t>(record);
    // One byte is tested first, so that the size is looked up only for an address inside the
    // module. With 40 bytes left in the segment and a size of 64, this test passes and the last
    // one refuses.
    if (std::string why = whyNotReadable(segments, address, 1); !why.empty()) {
        return why;
    }
    std::uint64_t size = kRecordSize;
    if (std::string why = detail::recordSize(record, size); !why.empty()) {
        return why;
    }
    return whyNotReadable(segments, address, size);
}

// Why the record's numbers and entry functions are not those this host uses, as the words that
// follow the module's path, or empty.
std::string whyRecordIsRefused(const RecordView& record, const std::vector<Segment>& segments) {
    if (record.sdkVersion != kSdkVersion) {
        return " was built for SDK version " + std::to_string(record.sdkVersion) +
               ", this host speaks " + std::to_string(kSdkVersion);
    }
    if (record.typeFlags != kPluginTypeFlags) {
        return " has plug-in type flags " + std::to_string(record.typeFlags) + ", expected " +
               std::to_string(kPluginTypeFlags);
    }
    for (const auto& [name, slot] :
         {std::pair{"getPlugin", record.createFn}, std::pair{"deleteMe", record.deleteFn}}) {
        // Tested before whyNotCode, which would report a null slot as pointing outside the module.
        if (slot == nullptr) {
            return std::string(" has no ") + name + " in its record";
        }
        if (const std::string why = whyNotCode(segments, reinterpret_cast<std::uintptr_t>(slot));
            !why.empty()) {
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
    // The copy is what is checked and what is mapped: the file itself may change meanwhile.
    if (mapping == Mapping::InPlace) {
        copy_.path = path;
    } else if (const std::string why = detail::copyModule(path, copy_); !why.empty()) {
        throw ModuleError("cannot load " + path + ": " + why);
    }
    // Checked before mapping, because mapping already runs the module's initialisers. If a reason
    // is found, mapModule is not called.
    std::string why = whyNotALoadableModule(copy_.path);
    if (why.empty()) {
        handle_ = detail::mapModule(copy_, why);
    }
    if (handle_ == nullptr) {
        detail::removeCopy(copy_);
        throw ModuleError("cannot load " + path + ": " + namingTheFile(why, copy_.path, path));
    }
}

LoadedModule::~LoadedModule() {
    close();
}

void* LoadedModule::symbol(const char* name) const {
    return handle_ == nullptr ? nullptr : detail::exportedSymbol(handle_, name);
}

// What this points at depends on the platform: the image's base on Windows, the dynamic linker's
// own handle on ELF. Pass it to segmentsOf rather than computing addresses from it.
const void* LoadedModule::address() const {
    return handle_;
}

void LoadedModule::close() {
    if (handle_ == nullptr) {
        return;
    }
    // handle_ is cleared before the unmapping, so a second close, such as the destructor's after
    // unload, returns early. The copy goes last because the mapping still depends on it.
    detail::unmapModule(std::exchange(handle_, nullptr));
    detail::removeCopy(copy_);
}

// Reads 64 bytes without checking them, so whyRecordIsUnreadable must have passed first. Two
// 4-byte slots, four pointers, two more 4-byte slots and two pointers put the entry functions at
// 48 and 56. Pointers are copied, not followed, and what they point at lasts only while the module
// is mapped.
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

// If a check below throws, module_ is already built and its destructor unmaps the module and
// removes the copy.
PluginModule::PluginModule(const std::string& path, HostServices services, Mapping mapping)
    : module_(path, mapping), services_(std::move(services)) {
    const void* exports = module_.symbol("exports");
    if (exports == nullptr) {
        throw ModuleError(path + " exports no record named exports");
    }
    const std::vector<Segment> segments = segmentsOf(module_.address());
    if (const std::string why = whyRecordIsUnreadable(segments, exports); !why.empty()) {
        throw ModuleError(path + ": its record exports " + why);
    }
    record_ = readRecord(exports);
    if (const std::string why = whyRecordIsRefused(record_, segments); !why.empty()) {
        throw ModuleError(path + why);
    }
    create_ = createFnOf(record_);
    delete_ = deleteFnOf(record_);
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
    if (!module_.isOpen()) {
        return;
    }
    // The module's own function destroys the plug-in, so the host only drops its pointer and never
    // deletes the object itself.
    callDelete(delete_);
    plugin_ = nullptr;
}

void PluginModule::unload() {
    if (!module_.isOpen()) {
        return;
    }
    // Must precede close: the host's callbacks lead into the module's code, and calling or
    // destroying them after the unmapping would run code that is gone. unload does not call
    // deleteMe, so that has to happen earlier.
    services_.forgetPlugin();
    plugin_ = nullptr;
    handle_ = nullptr;
    module_.close();
}

}  // namespace floorlock::loader
