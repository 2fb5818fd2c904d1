// The unfinished files' paths, kept where a signal handler may read them: fixed storage, each
// slot written while no handler can run here (signals held) and marked in use last.
#include "Unfinished.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace floorlock::filewriter::detail {

namespace {

struct Slot {
    std::array<char, kLongestPath> path{};
    std::atomic<bool> used{false};
};

std::array<Slot, kSlots> slots;

std::string nameOf(int attempt, std::size_t atLeast) {
    std::string name = ".floorlock-";
    name += std::to_string(processId());
    name += '-';
    name += std::to_string(attempt);
    // Padded as long as a target's name, so that a folder that takes it takes the target.
    if (name.size() + 4 < atLeast) {
        name.append(atLeast - name.size() - 4, 'x');
    }
    name += ".new";
    return name;
}

std::error_code errorOf(int error) {
    return {error, std::generic_category()};
}

}  // namespace

std::error_code makeUnfinished(System& system, const std::filesystem::path& folder,
                               std::size_t atLeast, std::filesystem::path& path, File& file,
                               std::size_t& slot) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = folder / nameOf(attempt, atLeast);
        const std::string text = path.string();
        if (text.size() >= kLongestPath) {
            return errorOf(ENAMETOOLONG);
        }
        const SignalsHeld held;
        slot = 0;
        while (slot < kSlots && slots[slot].used.load()) {
            ++slot;
        }
        if (slot == kSlots) {
            return errorOf(EMFILE);
        }
        const std::error_code error = system.createNew(path, file);
        if (error == std::errc::file_exists) {
            continue;  // someone else's file, or a link planted there
        }
        if (error) {
            return error;
        }
        std::memcpy(slots[slot].path.data(), text.c_str(), text.size() + 1);
        slots[slot].used.store(true);
        return {};
    }
    return errorOf(EEXIST);
}

void forgetUnfinished(std::size_t slot) noexcept {
    if (slot < kSlots) {
        slots[slot].used.store(false);
    }
}

const char* unfinishedPath(std::size_t slot) noexcept {
    return slot < kSlots && slots[slot].used.load() ? slots[slot].path.data() : nullptr;
}

}  // namespace floorlock::filewriter::detail
