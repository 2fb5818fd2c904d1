/*
 * Writes calls down as text such as `name(arguments)`, and passes the count of live handles to
 * handles_ and planned faults and actions to reactions_. Entries made here go through append,
 * which drops them while logging is off; readers copy the texts out under the same lock_. Each
 * entry carries a lifecycle flag, so that handle releases can be told apart from other operations.
 * complete_ turns false when an entry was lost to a lack of memory.
 */
#include "standin/CallLog.h"

#include <new>

namespace floorlock::standin {

// The handle counts are left alone: a handle that outlives the reset is still counted, and its
// later release balances.
void CallLog::reset() {
    reactions_.clear();
    const std::lock_guard lock(lock_);
    // Storage is given back too, so that a fresh host holds no memory of an earlier one.
    entries_ = {};
    complete_ = true;
    logging_ = true;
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

// Leaves out lifecycle entries, such as the releases logged by handleReleased; entries() has them
// all.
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

// Unlike reset, keeps armed faults and actions and the logging switch as they are.
void CallLog::clear() {
    const std::lock_guard lock(lock_);
    entries_.clear();
    complete_ = true;
}

long CallLog::liveHandles(HandleKind kind) const {
    return handles_.live(kind);
}

long CallLog::liveHandles() const {
    return handles_.live();
}

bool CallLog::faultArmed() const {
    return reactions_.faultArmed();
}

void CallLog::failNext(std::string_view operation, int count) {
    reactions_.failNext(operation, count);
}

void CallLog::clearFaults() {
    reactions_.clearFaults();
}

void CallLog::whenCalled(std::string_view operation, std::function<void()> action) {
    reactions_.whenCalled(operation, std::move(action));
}

void CallLog::clearActions() {
    reactions_.clearActions();
}

void CallLog::enter(std::string_view operation) {
    enter(operation, [] { return std::string(); });
}

void CallLog::note(std::string_view event, std::string_view arguments) {
    append(event, arguments, false);
}

void CallLog::handleMade(HandleKind kind) {
    handles_.made(kind);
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
    // Reached after a failed append too. The count falls last, so an action that asks for
    // liveHandles still finds this handle among them.
    reactions_.runAction(operation);
    handles_.released(kind);
}

void CallLog::append(std::string_view operation, std::string_view arguments, bool isLifecycle) {
    if (!logging()) {
        return;
    }
    std::string text;
    // The 2 is for the parentheses: a name of 8 characters with 4 of arguments takes 14. The text
    // is built before the lock is taken, which keeps the locked part down to the push_back.
    text.reserve(operation.size() + arguments.size() + 2);
    text += operation;
    text += '(';
    text += arguments;
    text += ')';
    const std::lock_guard lock(lock_);
    entries_.push_back(Entry{std::move(text), isLifecycle});
}

}  // namespace floorlock::standin
