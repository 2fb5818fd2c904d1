#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the platform's loader mapped of a module, for the host to read only what it has checked:
// the record must lie whole in a readable part of the module, and the entry functions in its
// code, before the record is read or a function called.
namespace floorlock::loader {

struct Segment {
    std::uintptr_t start = 0;
    std::uintptr_t size = 0;
    bool readable = false;
    bool executable = false;
};

// The parts of the mapped module at `handle` (a dlopen handle, an HMODULE).
std::vector<Segment> segmentsOf(const void* handle);

// Why `size` bytes from `address` do not lie whole in one readable segment, with no segment
// that cannot be read over any of them, or empty.
std::string whyNotReadable(const std::vector<Segment>& segments, std::uintptr_t address,
                           std::uint64_t size);

// Why `address` lies in no executable segment, or in one that is not, or empty.
std::string whyNotCode(const std::vector<Segment>& segments, std::uintptr_t address);

}  // namespace floorlock::loader
