// A module whose record is whole and right, but whose getPlugin gives no plug-in: a host that
// used the handle would go through a null pointer.
#include <cstdint>

#include "ModuleExport.h"

extern "C" {

TEST_MODULE_EXPORT void* getPlugin() {
    return nullptr;
}

TEST_MODULE_EXPORT void deleteMe() {}

struct Record {
    std::int32_t sdkVersion;
    std::uint32_t alignmentAfterVersion;
    const char* texts[4];
    std::int32_t typeFlags;
    std::uint32_t alignmentAfterFlags;
    void* (*createFn)();
    void (*deleteFn)();
};

TEST_MODULE_EXPORT extern const Record exports;
const Record exports = {95,         0,        {__FILE__, "NullPlugin", "no plug-in", "1.0"}, 1, 0,
                        &getPlugin, &deleteMe};

}  // extern "C"
