#include "loader/ModuleSegments.h"

namespace floorlock::loader {

namespace {

const Segment* holding(const std::vector<Segment>& segments, std::uintptr_t address) {
    for (const Segment& segment : segments) {
        if (address >= segment.start && address - segment.start < segment.size) {
            return &segment;
        }
    }
    return nullptr;
}

}  // namespace

std::string whyNotReadable(const std::vector<Segment>& segments, std::uintptr_t address,
                           std::uint64_t size) {
    const Segment* segment = holding(segments, address);
    if (segment == nullptr) {
        return "lies outside every part of the module the loader mapped";
    }
    if (!segment->readable) {
        return "lies in a part of the module that cannot be read";
    }
    const std::uint64_t room = segment->size - (address - segment->start);
    if (size > room) {
        return "runs past the end of the part of the module that holds it: " +
               std::to_string(room) + " bytes there, not " + std::to_string(size);
    }
    return "";
}

std::string whyNotCode(const std::vector<Segment>& segments, std::uintptr_t address) {
    const Segment* segment = holding(segments, address);
    if (segment == nullptr) {
        return "points outside the module";
    }
    return segment->executable ? "" : "points at the module's data, not its code";
}

}  // namespace floorlock::loader
