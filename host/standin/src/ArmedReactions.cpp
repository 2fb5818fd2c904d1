/*
 * Keeps one countdown and one action per operation name and fires them from the calls the log
 * passes on. Arming and clearing change the two maps under the shared lock and keep an atomic flag
 * in step with them. A call reads that flag first, so it takes no lock while nothing is armed.
 */
#include "standin/ArmedReactions.h"

#include "standin/LogText.h"
#include "standin/Operations.h"

namespace floorlock::standin {

namespace {

// A misspelt name would arm a fault or an action that never fires: refuse it.
void requireKnown(std::string_view operation) {
    if (!op::known(operation)) {
        throw std::invalid_argument("the stand-in has no host operation named " + quote(operation));
    }
}

}  // namespace

void ArmedReactions::failNext(std::string_view operation, int count) {
    requireKnown(operation);
    if (count < 1) {
        throw std::invalid_argument("a fault fires on a call from the first on, not " +
                                    std::to_string(count));
    }
    const std::lock_guard lock(lock_);
    // Arming the same operation again replaces the count still running instead of adding a second
    // fault.
    faults_[std::string(operation)] = count;
    armed_ = true;
}

void ArmedReactions::clearFaults() {
    const std::lock_guard lock(lock_);
    faults_.clear();
    rearm();
}

bool ArmedReactions::faultArmed() const {
    const std::lock_guard lock(lock_);
    return !faults_.empty();
}

void ArmedReactions::whenCalled(std::string_view operation, std::function<void()> action) {
    requireKnown(operation);
    const std::lock_guard lock(lock_);
    actions_[std::string(operation)] = std::move(action);
    armed_ = true;
}

void ArmedReactions::clearActions() {
    const std::lock_guard lock(lock_);
    actions_.clear();
    rearm();
}

void ArmedReactions::clear() {
    const std::lock_guard lock(lock_);
    faults_.clear();
    actions_.clear();
    armed_ = false;
}

void ArmedReactions::react(std::string_view operation) {
    if (!armed_.load(std::memory_order_relaxed)) {
        return;
    }
    {
        const std::lock_guard lock(lock_);
        const auto fault = faults_.find(operation);
        // Each call of the operation takes one off: armed with 3, the count goes to 2, then 1, and
        // the third call reaches 0 and throws. That call leaves an action waiting for the same
        // operation in place for a later one.
        if (fault != faults_.end() && --fault->second == 0) {
            faults_.erase(fault);
            rearm();
            throw HostFault("injected fault in " + std::string(operation));
        }
    }
    // The block above has ended, and with it the lock: runAction takes the same mutex, which is
    // not recursive.
    runAction(operation);
}

void ArmedReactions::runAction(std::string_view operation) {
    if (!armed_.load(std::memory_order_relaxed)) {
        return;
    }
    std::function<void()> action;
    {
        const std::lock_guard lock(lock_);
        const auto found = actions_.find(operation);
        if (found == actions_.end()) {
            return;
        }
        // Taken out of the map before it runs, so that it fires once and may arm a new action for
        // the same operation.
        action = std::move(found->second);
        actions_.erase(found);
        rearm();
    }
    // Outside the lock: the action may call the host, which logs and takes the lock.
    action();
}

void ArmedReactions::rearm() {
    armed_ = !faults_.empty() || !actions_.empty();
}

}  // namespace floorlock::standin
