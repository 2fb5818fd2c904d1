#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "loader/ModuleImage.h"
#include "loader/ModuleSegments.h"
#include "loader/PluginModule.h"

// What the loader asks of the platform it runs on, each platform in a file of its own
// (ModulePosix.cpp, ModuleWindows.cpp): a private copy of a module file, mapping it, and
// reading what was mapped.
namespace floorlock::loader::detail {

// A copy of the file's bytes that no one else can change; why it could not be made, or empty.
std::string copyModule(const std::string& path, PrivateCopy& copy);
// The copy gone, once nothing maps it.
void removeCopy(PrivateCopy& copy);

// The copy mapped with every symbol bound at once, or null with the loader's reason.
void* mapModule(const PrivateCopy& copy, std::string& why);
void unmapModule(void* handle);
void* exportedSymbol(void* handle, const char* name);

// Why this platform's format (ELF, PE) does not describe a module for this machine.
std::string whyNotANativeModule(const ImageBytes& image);

// How many bytes of the record the module says it holds: an ELF symbol carries its size, which
// must be a record's at least; a PE export has none, so a record's 64 must fit. Why it cannot
// be read at all, or empty.
std::string recordSize(const void* record, std::uint64_t& size);

}  // namespace floorlock::loader::detail
