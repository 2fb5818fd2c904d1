/*
 * Keeps a log of host calls, counts live handles, and fires the faults and actions armed for named
 * operations. Calls and releases reach append, which stores one text per entry, while react lets
 * an armed fault throw or passes on to runAction. Entries, faults and actions share lock_; the
 * handle counts are atomics outside it. armed_ is a shortcut that must be true whenever a fault or
 * an action is waiting, so the code that changes either map sets it again under the lock. A reset
 * leaves the handle counts alone, because handles may outlive it.
 */
#include "standin/CallLog.h"

#include <new>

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

void CallLog::reset() {
    const std::lock_guard lock(lock_);
    // Storage is given back too, so that a fresh host holds no memory of an earlier one.
    entries_ = {};
    complete_ = true;
    faults_.clear();
    actions_.clear();
    armed_ = false;
    recording_ = true;
}

std::vector<std::string> CallLog::entries() const {
    const std::lock_guard lock(lock_);
    std::vector<std::string> texts;
    texts.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        texts.push_back(entry.text);
    }
    return texts;
}

// Handle releases are left out, so the result does not depend on when destructors run.
std::vector<std::string> CallLog::operations() const {
    const std::lock_guard lock(lock_);
    std::vector<std::string> texts;
    for (const Entry& entry : entries_) {
        if (!entry.lifecycle) {
            texts.push_back(entry.text);
        }
    }
    return texts;
}

void CallLog::clear() {
    const std::lock_guard lock(lock_);
    entries_.clear();
    complete_ = true;
}

long CallLog::liveHandles(HandleKind kind) const {
    return live_.at(static_cast<std::size_t>(kind)).load(std::memory_order_relaxed);
}

long CallLog::liveHandles() const {
    long total = 0;
    for (const std::atomic<long>& count : live_) {
        total += count.load(std::memory_order_relaxed);
    }
    return total;
}

// The count names the call that fails: with 3, two calls pass and the third throws. Arming the
// same operation again replaces the count still left.
void CallLog::failNext(std::string_view operation, int count) {
    requireKnown(operation);
    if (count < 1) {
        throw std::invalid_argument("a fault fires on a call from the first on, not " +
                                    std::to_string(count));
    }
    const std::lock_guard lock(lock_);
    faults_[std::string(operation)] = count;
    armed_ = true;
}

bool CallLog::faultArmed() const {
    const std::lock_guard lock(lock_);
    return !faults_.empty();
}

void CallLog::clearFaults() {
    const std::lock_guard lock(lock_);
    faults_.clear();
    // Actions share this flag, so it may drop to false only when none of them is waiting.
    armed_ = !actions_.empty();
}

void CallLog::whenCalled(std::string_view operation, std::function<void()> action) {
    requireKnown(operation);
    const std::lock_guard lock(lock_);
    actions_[std::string(operation)] = std::move(action);
    armed_ = true;
}

void CallLog::clearActions() {
    const std::lock_guard lock(lock_);
    actions_.clear();
    armed_ = !faults_.empty();
}

void CallLog::enter(std::string_view operation) {
    enter(operation, [] { return std::string(); });
}

// Only appends to the log: no fault or action is looked up for an event noted here.
void CallLog::note(std::string_view event, std::string_view arguments) {
    append(event, arguments, false);
}

void CallLog::handleMade(HandleKind kind) {
    // Relaxed: counting must not order the threads it counts for, or a race between two
    // plug-in threads would hide behind the host's own synchronisation.
    live_.at(static_cast<std::size_t>(kind)).fetch_add(1, std::memory_order_relaxed);
}

void CallLog::handleReleased(HandleKind kind, std::string_view operation,
                             std::string_view arguments) {
    // Handles are released in destructors, which must not throw: when memory runs out, the
    // release goes unlogged rather than ending the program.
    try {
        append(operation, arguments, true);
    } catch (const std::bad_alloc&) {
        complete_.store(false);
    }
    // The action runs before the count drops, so it still finds this handle counted. It sits
    // outside the try block and is reached from destructors, so it must not throw.
    runAction(operation);
    live_.at(static_cast<std::size_t>(kind)).fetch_sub(1, std::memory_order_relaxed);
}

void CallLog::append(std::string_view operation, std::string_view arguments, bool isLifecycle) {
    if (!recording()) {
        return;
    }
    std::string text;
    text.reserve(operation.size() + arguments.size() + 2);
    text += operation;
    text += '(';
    text += arguments;
    text += ')';
    const std::lock_guard lock(lock_);
    entries_.push_back(Entry{std::move(text), isLifecycle});
}

void CallLog::react(std::string_view operation) {
    if (!armed_.load(std::memory_order_relaxed)) {
        return;
    }
    {
        const std::lock_guard lock(lock_);
        const auto fault = faults_.find(operation);
        // A count of 2 becomes 1 and the call passes; the next call brings it to 0, and the fault
        // is erased before it throws. An action armed for the same operation is then not run and
        // stays armed.
        if (fault != faults_.end() && --fault->second == 0) {
            faults_.erase(fault);
            armed_ = !faults_.empty() || !actions_.empty();
            throw HostFault("injected fault in " + std::string(operation));
        }
    }
    runAction(operation);
}

void CallLog::runAction(std::string_view operation) {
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
        // Moved out and erased first, so an action fires once. It is called after the lock is
        // released, which lets it use the log or arm itself again.
        action = std::move(found->second);
        actions_.erase(found);
        armed_ = !faults_.empty() || !actions_.empty();
    }
    action();
}

}  // namespace floorlock::standin
