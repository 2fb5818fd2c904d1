// The seam's own state, the same on every platform: the faults a test armed and the count of
// each kind of call.
#include <array>
#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

#include "hostprogram/files/SystemCalls.h"

namespace floorlock::hostprogram::system {

namespace {

// An armed fault: the call it fails, how many calls of that kind until it does, and how; a
// short write when `error` is 0.
struct Fault {
    Call call;
    int countdown;
    int error;
    std::size_t bytes;
};

std::mutex faultLock;
std::vector<Fault> faults;
std::vector<std::pair<Call, std::function<void()>>> actions;
std::atomic<bool> anyFault{false};
// A short write that fell due, for the write that asks next.
std::size_t shortWrite = 0;
bool shortWriteDue = false;
std::array<std::atomic<std::uint64_t>, kCallKinds> counts{};

void arm(const Fault& fault) {
    const std::lock_guard lock(faultLock);
    faults.push_back(fault);
    anyFault = true;
}

// Whether anything waits; the lock is held.
bool armed() {
    return !faults.empty() || !actions.empty() || shortWriteDue;
}

// The action waiting for this call, taken out; outside the lock it may call the seam itself.
std::function<void()> takeAction(Call call) {
    const std::lock_guard lock(faultLock);
    for (auto action = actions.begin(); action != actions.end(); ++action) {
        if (action->first == call) {
            std::function<void()> taken = std::move(action->second);
            actions.erase(action);
            anyFault = armed();
            return taken;
        }
    }
    return {};
}

}  // namespace

namespace detail {

// Every fault armed for the call counts it; the first to reach it fires.
int injected(Call call) {
    counts.at(static_cast<std::size_t>(call)).fetch_add(1, std::memory_order_relaxed);
    if (!anyFault.load(std::memory_order_relaxed)) {
        return 0;
    }
    if (const std::function<void()> action = takeAction(call)) {
        action();
    }
    const std::lock_guard lock(faultLock);
    int error = 0;
    bool fired = false;
    for (auto fault = faults.begin(); fault != faults.end();) {
        if (fault->call == call && --fault->countdown == 0) {
            if (!fired) {
                fired = true;
                error = fault->error;
                shortWriteDue = fault->error == 0;
                shortWrite = fault->bytes;
            }
            fault = faults.erase(fault);
        } else {
            ++fault;
        }
    }
    anyFault = armed();
    return error;
}

std::size_t allowedWrite(std::size_t size) {
    if (!anyFault.load(std::memory_order_relaxed)) {
        return size;
    }
    const std::lock_guard lock(faultLock);
    if (!shortWriteDue) {
        return size;
    }
    shortWriteDue = false;
    anyFault = armed();
    return shortWrite < size ? shortWrite : size;
}

}  // namespace detail

void failNext(Call call, int occurrence, int error) {
    arm(Fault{call, occurrence < 1 ? 1 : occurrence, error, 0});
}

void shortenNextWrite(int occurrence, std::size_t bytes) {
    arm(Fault{Call::Write, occurrence < 1 ? 1 : occurrence, 0, bytes});
}

void whenCalled(Call call, std::function<void()> action) {
    const std::lock_guard lock(faultLock);
    actions.emplace_back(call, std::move(action));
    anyFault = true;
}

void clearFaults() {
    const std::lock_guard lock(faultLock);
    faults.clear();
    actions.clear();
    shortWriteDue = false;
    anyFault = false;
}

bool faultArmed() {
    return anyFault.load();
}

std::uint64_t callsMade(Call call) {
    return counts.at(static_cast<std::size_t>(call)).load();
}

}  // namespace floorlock::hostprogram::system
