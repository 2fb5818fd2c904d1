#include "standin/HandleCounts.h"

namespace floorlock::standin {

// Relaxed throughout: counting must not order the threads it counts for, or a race between two
// plug-in threads would hide behind the host's own synchronisation.
void HandleCounts::made(HandleKind kind) {
    live_.at(static_cast<std::size_t>(kind)).fetch_add(1, std::memory_order_relaxed);
}

void HandleCounts::released(HandleKind kind) {
    live_.at(static_cast<std::size_t>(kind)).fetch_sub(1, std::memory_order_relaxed);
}

long HandleCounts::live(HandleKind kind) const {
    return live_.at(static_cast<std::size_t>(kind)).load(std::memory_order_relaxed);
}

long HandleCounts::live() const {
    long total = 0;
    for (const std::atomic<long>& count : live_) {
        total += count.load(std::memory_order_relaxed);
    }
    return total;
}

}  // namespace floorlock::standin
