/*
 * Turns a held exception into one line for a message, with the type's readable name and its what()
 * text where it has one. The text goes through shown, so whatever bytes a plug-in put there come
 * out quoted and printable.
 */
#include "hostprogram/session/PluginExceptions.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "hostprogram/session/MessageText.h"

#if defined(__GNUC__)
#include <cxxabi.h>
#endif

namespace floorlock::hostprogram {

namespace {

// The type's name as a reader writes it: demangled where the ABI mangles it, without MSVC's
// "class " or "struct ".
std::string typeName(const std::type_info& type) {
#if defined(__GNUC__)
    int status = 0;
    // __cxa_demangle hands over a buffer from malloc, so it must go back through free and not
    // delete.
    const std::unique_ptr<char, void (*)(void*)> readable(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    if (status == 0 && readable) {
        return readable.get();
    }
    return type.name();
#else
    std::string name = type.name();
    for (const char* prefix : {"class ", "struct "}) {
        if (name.rfind(prefix, 0) == 0) {
            name.erase(0, std::char_traits<char>::length(prefix));
        }
    }
    return name;
#endif
}

}  // namespace

std::string describeException(const std::exception_ptr& exception) {
    if (!exception) {
        return "nothing";
    }
    try {
        // An exception_ptr cannot be looked into directly; throwing it again lets the handlers
        // sort it by type.
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        // typeid on the reference names the type that was thrown, not std::exception, as that
        // class is polymorphic.
        return typeName(typeid(error)) + ": " + shown(error.what());
    } catch (...) {
        return "an exception that is no std::exception";
    }
}

}  // namespace floorlock::hostprogram
