#include "loader/ModuleSegments.h"

#include <algorithm>

namespace floorlock::loader {

namespace {

bool holds(const Segment& segment, std::uintptr_t address) {
    return address >= segment.start && address - segment.start < segment.size;
}

}  // namespace

// A module's segments may overlap, and where they do, the later mapping decides what the page
// allows: so every segment that holds an address must allow its use, not only the first.
std::string whyNotReadable(const std::vector<Segment>& segments, std::uintptr_t address,
                           std::uint64_t size) {
    bool held = false;
    std::uint64_t room = 0;  // the most that one segment holding it holds from there
    for (const Segment& segment : segments) {
        if (!holds(segment, address)) {
            continue;
        }
        if (!segment.readable) {
            return "lies in a part of the module that cannot be read";
        }
        held = true;
        room = std::max<std::uint64_t>(room, segment.size - (address - segment.start));
    }
    if (!held) {
        return "lies outside every part of the module the loader mapped";
    }
    if (size > room) {
        return "runs past the end of the part of the module that holds it: " +
               std::to_string(room) + " bytes there, not " + std::to_string(size);
    }
    // Nor may a part that cannot be read lie over any of its bytes.
    for (const Segment& segment : segments) {
        if (!segment.readable && segment.start < address + size &&
            address < segment.start + segment.size) {
            return "lies in part in a part of the module that cannot be read";
        }
    }
    return "";
}

std::string whyNotCode(const std::vector<Segment>& segments, std::uintptr_t address) {
    bool held = false;
    for (const Segment& segment : segments) {
        if (!holds(segment, address)) {
            continue;
        }
        if (!segment.executable) {
            return "points at the module's data, not its code";
        }
        held = true;
    }
    return held ? "" : "points outside the module";
}

}  // namespace floorlock::loader
