#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/sdk_export.h"
#include "standin/ArmedReactions.h"
#include "standin/HandleCounts.h"

namespace floorlock::standin {

// What tests observe of the host's calls: every host operation in order with its arguments.
// It owns the handle counts and the armed reactions, which are the library's own: a handle or an
// operation reaches all three through this one door, and whatever links the library reaches the
// counts and reactions only through the functions below.
class PLUGINSDK_API CallLog {
public:
    // `lock` is the world's one lock: plug-ins may draw on several threads.
    explicit CallLog(std::mutex& lock) : lock_(lock), reactions_(lock) {}
    CallLog(const CallLog&) = delete;
    CallLog& operator=(const CallLog&) = delete;

    // An empty log, logging, no armed faults or actions, its storage given back. Live handle
    // counts are not touched: handles still alive stay counted.
    void reset();

    // Every host operation in order, with its arguments, e.g. `ActorWrapper::GetLocation()`.
    std::vector<std::string> entries() const;
    // The same without the making, copying and releasing of handles.
    std::vector<std::string> operations() const;
    void clear();
    // False once a release could not be logged for want of memory, until the log is cleared.
    bool complete() const { return complete_.load(); }

    long liveHandles(HandleKind kind) const;
    long liveHandles() const;

    // The next `count`-th call of the operation (one of op's names, as logged before the
    // parenthesis) throws HostFault. `count` 1 is the very next call. A name the stand-in does
    // not know, or a count below 1, throws std::invalid_argument.
    void failNext(std::string_view operation, int count = 1);
    void clearFaults();
    // True while a fault armed with failNext has not fired yet.
    bool faultArmed() const;
    // Runs the action once, as the host might between two of its own steps, when the operation
    // is next called: after it is logged, before it does its work. Releases of handles take
    // actions too, but never faults.
    void whenCalled(std::string_view operation, std::function<void()> action);
    // Every action armed with whenCalled that has not run yet, gone.
    void clearActions();

    // While off, nothing is logged and no log text is made, so that a benchmark measures the
    // host's own work; faults and actions still fire. On after reset().
    void setLogging(bool logging) { logging_.store(logging); }
    bool logging() const { return logging_.load(std::memory_order_relaxed); }

    // --- used by the host's handles and its own parts ---
    // Logs the call with the arguments `formatArguments()` gives, then throws if a fault is
    // armed for it and runs an action waiting for it.
    template <class Format>
    void enter(std::string_view operation, Format&& formatArguments) {
        if (logging()) {
            append(operation, formatArguments(), false);
        }
        reactions_.react(operation);
    }
    void enter(std::string_view operation);
    // Something the host itself did (`host.setCvar`, `host.drawFrame`), in the log.
    void note(std::string_view event, std::string_view arguments);

    // A handle made from nothing: counted.
    void handleMade(HandleKind kind);
    // A handle copied: the copy logged, a fault armed for it thrown, and only then counted, so
    // that a failed copy leaves no handle behind.
    template <class Format>
    void handleCopied(HandleKind kind, std::string_view operation, Format&& formatArguments) {
        if (logging()) {
            append(operation, formatArguments(), true);
        }
        reactions_.react(operation);
        handleMade(kind);
    }
    // A handle released: logged, an action waiting for it run, and no longer counted. No fault
    // fires here, since a release cannot fail.
    void handleReleased(HandleKind kind, std::string_view operation, std::string_view arguments);

private:
    struct Entry {
        std::string text;
        bool lifecycle = false;
    };
    void append(std::string_view operation, std::string_view arguments, bool isLifecycle);

    std::mutex& lock_;
    std::vector<Entry> entries_;
    std::atomic<bool> logging_{true};
    std::atomic<bool> complete_{true};
    ArmedReactions reactions_;
    HandleCounts handles_;
};

}  // namespace floorlock::standin
