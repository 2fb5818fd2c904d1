#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the platform's loader mapped of a module, for the host to read the record only where
// the module holds it whole and to call the entry functions only where its code is: a record
// whose slots a module's source put out of order would send a call into its data.
namespace floorlock::loader {

struct Segment {
    std::uintptr_t start = 0;
    std::uintptr_t size = 0;
    bool readable = false;
    bool executable = false;
};

// The parts of the mapped module at `handle` (a dlopen handle, an HMODULE).
std::vector<Segment> segmentsOf(const void* handle);

// Why `size` bytes from `address` do not lie whole in a readable segment, or empty.
std::string whyNotReadable(const std::vector<Segment>& segments, std::uintptr_t address,
                           std::uint64_t size);
// Why `address` lies in no executable segment, or empty.
std::string whyNotCode(const std::vector<Segment>& segments, std::uintptr_t address);

}  // namespace floorlock::loader
