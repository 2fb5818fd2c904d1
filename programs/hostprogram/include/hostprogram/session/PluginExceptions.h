#pragma once

#include <exception>
#include <stdexcept>
#include <string>

// What the host does with an exception out of the module's code (getPlugin, onLoad, onUnload,
// the drawable, a change callback): it is caught where the call crosses back into the host,
// described, and the host goes on with the plug-in released or unloaded as the call left it.
namespace floorlock::hostprogram {

// An exception described: "std::runtime_error: "its what() text"" for a standard one, with
// the platform's name of its type, or "an exception that is no std::exception".
std::string describeException(const std::exception_ptr& exception);

// A call into the plug-in that threw: what was called, and what it threw.
class PluginThrew : public std::runtime_error {
public:
    PluginThrew(const std::string& call, const std::exception_ptr& thrown)
        : std::runtime_error("the plug-in's " + call + " threw " + describeException(thrown)) {}
};

// Runs a call into the plug-in; anything it throws leaves as PluginThrew, naming the call.
template <class Call>
void callPlugin(const std::string& call, Call&& run) {
    try {
        run();
    } catch (...) {
        throw PluginThrew(call, std::current_exception());
    }
}

}  // namespace floorlock::hostprogram
