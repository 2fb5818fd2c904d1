// A module with one fault in its record or its entry functions, chosen when it is built, for
// the host's loader to refuse:
//   RECORD_SLOTS 2 or 7   a record of 16 or 56 bytes, not 64
//   RECORD_SDK_VERSION    a version other than 95       RECORD_TYPE_FLAGS   flags other than 1
//   RECORD_NO_DELETE      no deleteMe in the record
//   PLUGIN_NONE           getPlugin gives no handle     PLUGIN_EMPTY        an empty handle
//   RECORD_UNSIZED        a record whose symbol gives no size (ELF only)
//   RECORD_DATA_GET_PLUGIN  a getPlugin slot that points at the record itself (ELF only)
//   RECORD_DATA_DELETE_ME   a deleteMe slot that points at the record itself (ELF only)
//   RECORD_LONGER         a whole record with 8 bytes more after it, in its symbol's size: no
//                         fault, a host reads the 64 it knows (ELF only)
//   UNRESOLVED_SYMBOL     a call into a function no library defines (ELF only)
#include <cstdint>
#include <memory>

#include "ModuleExport.h"

#ifndef RECORD_SLOTS
#define RECORD_SLOTS 8
#endif
#ifndef RECORD_SDK_VERSION
#define RECORD_SDK_VERSION 95
#endif
#ifndef RECORD_TYPE_FLAGS
#define RECORD_TYPE_FLAGS 1
#endif

namespace {

// A plug-in the host never gets to call: only its handle matters here.
struct Plugin {
    void* vtable = nullptr;
};

std::shared_ptr<Plugin> handle;

}  // namespace

#if defined(UNRESOLVED_SYMBOL)
extern "C" void floorlockNoLibraryDefinesThis();
#endif

extern "C" {

TEST_MODULE_EXPORT void* getPlugin() {
#if defined(UNRESOLVED_SYMBOL)
    floorlockNoLibraryDefinesThis();
#endif
#if defined(PLUGIN_NONE)
    return nullptr;
#else
#if !defined(PLUGIN_EMPTY)
    if (!handle) {
        handle = std::make_shared<Plugin>();
    }
#endif
    return &handle;
#endif
}

TEST_MODULE_EXPORT void deleteMe() {
    handle.reset();
}

#if defined(RECORD_UNSIZED) || defined(RECORD_DATA_GET_PLUGIN) || \
    defined(RECORD_DATA_DELETE_ME) || defined(RECORD_LONGER)
// The record written out in the assembler, where its symbol can lie: no .size (its size is 0),
// or a getPlugin slot holding the record's own address.
#if defined(RECORD_UNSIZED)
#define RECORD_SIZE ""
#elif defined(RECORD_LONGER)
#define RECORD_SIZE ".quad 0\n.size exports, 72\n"
#else
#define RECORD_SIZE ".size exports, 64\n"
#endif
#if defined(RECORD_DATA_GET_PLUGIN)
#define RECORD_GET_PLUGIN "exports"
#else
#define RECORD_GET_PLUGIN "getPlugin"
#endif
#if defined(RECORD_DATA_DELETE_ME)
#define RECORD_DELETE_ME "exports"
#else
#define RECORD_DELETE_ME "deleteMe"
#endif
asm(".section .data.rel.ro,\"aw\"\n"
    ".globl exports\n"
    ".type exports, @object\n"
    ".p2align 3\n"
    "exports:\n"
    ".long 95, 0\n"
    ".quad record_source, record_name, record_name, record_version\n"
    ".long 1, 0\n"
    ".quad " RECORD_GET_PLUGIN ", " RECORD_DELETE_ME "\n" RECORD_SIZE
    ".section .rodata\n"
    "record_source: .asciz \"RecordModule.cpp\"\n"
    "record_name: .asciz \"Unusual\"\n"
    "record_version: .asciz \"1.0\"\n"
    ".text\n");
#else
struct Record {
    std::int32_t sdkVersion;
    std::uint32_t alignmentAfterVersion;
#if RECORD_SLOTS == 2
    const char* sourceFile;
#else
    const char* texts[4];
    std::int32_t typeFlags;
    std::uint32_t alignmentAfterFlags;
    void* (*createFn)();
#if RECORD_SLOTS == 8
    void (*deleteFn)();
#endif
#endif
};
static_assert(sizeof(Record) == RECORD_SLOTS * 8);

TEST_MODULE_EXPORT extern const Record exports;
// In a section of its own, so that on Windows, where an export has no size, the section's
// bounds are the record's.
TEST_MODULE_RECORD_SECTION const Record exports = {
    RECORD_SDK_VERSION,
    0,
#if RECORD_SLOTS == 2
    __FILE__,
#else
    {__FILE__, "RecordModule", "a module for the loader's tests", "1.0"},
    RECORD_TYPE_FLAGS,
    0,
    &getPlugin,
#if RECORD_SLOTS == 8
#if defined(RECORD_NO_DELETE)
    nullptr,
#else
    &deleteMe,
#endif
#endif
#endif
};
#endif

}  // extern "C"
