#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bakkesmod/wrappers/sdk_export.h"

namespace floorlock::standin {

// Thrown by a host operation that a test armed with CallLog::failNext.
class PLUGINSDK_API HostFault : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The faults and actions a test arms by operation name, each fired by the operation's next
// call. Names are checked when armed, so that a misspelt one cannot wait for ever.
class ArmedReactions {
public:
    // `lock` is the world's one lock.
    explicit ArmedReactions(std::mutex& lock) : lock_(lock) {}

    void failNext(std::string_view operation, int count);
    void clearFaults();
    bool faultArmed() const;
    void whenCalled(std::string_view operation, std::function<void()> action);
    void clearActions();
    void clear();

    // The operation is being called: throws the fault that falls due, else runs the action
    // waiting for it.
    void react(std::string_view operation);
    // The same for a release, which cannot fail: the action only.
    void runAction(std::string_view operation);

private:
    // Whether anything is still armed; the lock is held.
    void rearm();

    std::mutex& lock_;
    std::map<std::string, int, std::less<>> faults_;
    std::map<std::string, std::function<void()>, std::less<>> actions_;
    std::atomic<bool> armed_{false};  // a fault or an action waits: only then look them up
};

}  // namespace floorlock::standin
