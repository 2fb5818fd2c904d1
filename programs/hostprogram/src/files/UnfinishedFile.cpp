// The unfinished copy's path, kept where a signal handler can read it, the same on every
// platform.
#include <array>
#include <atomic>
#include <cstring>
#include <stdexcept>
#include <string>

#include "UnfinishedFile.h"

namespace floorlock::hostprogram::detail {

namespace {

// Fixed storage as long as the longest path a system here takes, written only while no handler
// can run (signals held) and marked ready last.
std::array<char, 4096> unfinishedPath{};
std::atomic<bool> unfinishedReady{false};

}  // namespace

const char* unfinishedPathToRemove() noexcept {
    return unfinishedReady.load() ? unfinishedPath.data() : nullptr;
}

UnfinishedFile::UnfinishedFile(const std::filesystem::path& path) {
    const std::string text = path.string();
    if (text.size() >= unfinishedPath.size()) {
        throw std::length_error("its path is longer than the system takes");
    }
    std::memcpy(unfinishedPath.data(), text.c_str(), text.size() + 1);
    unfinishedReady = true;
}

UnfinishedFile::~UnfinishedFile() {
    done();
}

void UnfinishedFile::done() noexcept {
    if (active_) {
        unfinishedReady = false;
        active_ = false;
    }
}

}  // namespace floorlock::hostprogram::detail
