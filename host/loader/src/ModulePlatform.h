#pragma once

#include <cstdint>
#include <string>

#include "loader/ModuleImage.h"
#include "loader/PluginModule.h"

// What the loader asks of the platform it runs on, each platform in a file of its own
// (ModulePosix.cpp, ModuleWindows.cpp).
namespace floorlock::loader::detail {

// The module file judged by its headers, before anything is copied, then copied as the mapping
// asks and the copy judged again: its bytes are what runs. Why it cannot be, or empty.
std::string copyModule(const std::string& path, Mapping mapping, Copy& copy);
// Every byte of one open file into another, as a POSIX copy is made; why not, or empty.
std::string copyBytes(int from, int to);

// The copy mapped with every symbol bound at once, or null with the loader's reason.
void* mapModule(Copy& copy, std::string& why);
void unmapModule(void* handle);
// What stays open of the copy closed, and a file of it removed.
void releaseCopy(Copy& copy);
void* exportedSymbol(void* handle, const char* name);

// How many bytes of the record the module says it holds: an ELF symbol carries its size; a PE
// export has none, so a record's 64 must lie in its section. Why not known, or empty.
std::string recordSize(const void* record, std::uint64_t& size);

}  // namespace floorlock::loader::detail
