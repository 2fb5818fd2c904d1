#pragma once

// The marking of the names a test module shows the loader, and the section its record goes
// in: a section of its own.
#if defined(_WIN32)
#define TEST_MODULE_EXPORT __declspec(dllexport)
#else
#define TEST_MODULE_EXPORT __attribute__((visibility("default")))
#endif

#if defined(_MSC_VER)
#pragma section(".record", read)
#define TEST_MODULE_RECORD_SECTION __declspec(allocate(".record"))
#elif defined(_WIN32)
#define TEST_MODULE_RECORD_SECTION __attribute__((section(".record")))
#else
#define TEST_MODULE_RECORD_SECTION
#endif
