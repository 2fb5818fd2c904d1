// A module whose record is 16 bytes: a host that read the 64 of a record would read past it.
#include <cstdint>

#include "ModuleExport.h"

extern "C" {

struct ShortRecord {
    std::int32_t sdkVersion;
    std::uint32_t alignmentAfterVersion;
    const char* sourceFile;
};

TEST_MODULE_EXPORT extern const ShortRecord exports;
const ShortRecord exports = {95, 0, __FILE__};

}  // extern "C"
