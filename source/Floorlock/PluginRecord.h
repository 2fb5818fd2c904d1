#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// What the module shows the host of its own: the record it exports under the name `exports`,
// laid out as the host reads it, and the marking of the three names the host looks up.
#if defined(_WIN32)
#define FLOORLOCK_EXPORT __declspec(dllexport)
#else
#define FLOORLOCK_EXPORT __attribute__((visibility("default")))
#endif

namespace floorlock {

// Eight 8-byte slots, filled in when the module is built, read by the host before it creates
// the plug-in.
template <class PluginClass>
struct PluginRecord {
    std::int32_t sdkVersion;
    std::uint32_t alignmentAfterVersion;
    const char* sourceFile;
    const char* classLabel;
    const char* displayText;
    const char* versionText;
    std::int32_t typeFlags;
    std::uint32_t alignmentAfterFlags;
    std::shared_ptr<PluginClass>* (*createFn)();
    void (*deleteFn)();
};

struct AnyPlugin;
static_assert(sizeof(PluginRecord<AnyPlugin>) == 64);
static_assert(offsetof(PluginRecord<AnyPlugin>, sourceFile) == 8);
static_assert(offsetof(PluginRecord<AnyPlugin>, typeFlags) == 40);
static_assert(offsetof(PluginRecord<AnyPlugin>, createFn) == 48);
static_assert(offsetof(PluginRecord<AnyPlugin>, deleteFn) == 56);

// The host's numbers for the SDK this module is built for and the kind of plug-in it is. The
// host holds its own copy of each and refuses a record that differs: the module and the host are
// built apart, each stating the side of the contract it speaks.
inline constexpr std::int32_t kSdkVersion = 95;
inline constexpr std::int32_t kPluginTypeFlags = 1;

}  // namespace floorlock
