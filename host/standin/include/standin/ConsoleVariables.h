#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bakkesmod/wrappers/CVarWrapper.h"
#include "bakkesmod/wrappers/sdk_export.h"
#include "standin/CallLog.h"

namespace floorlock::standin {

// One console variable as the host keeps it.
struct Setting {
    std::string name;
    std::string defaultValue;
    std::string description;
    bool searchable = false;
    bool hasMin = false;
    float min = 0.0F;
    bool hasMax = false;
    float max = 0.0F;
    bool saveToConfig = false;

    std::string text;    // the value as the console shows it
    float value = 0.0F;  // the value as bound floats hold it

    std::vector<std::shared_ptr<bool>> boolCells;
    std::vector<std::shared_ptr<float>> floatCells;
    std::vector<std::function<void(std::string, CVarWrapper)>> changeCallbacks;
};

// The outcome of a console line: what it printed, or why it changed nothing.
struct ConsoleResult {
    bool ok = false;
    std::string message;
};

// Parses a number as the host's console does: the whole text, '.' as the decimal point,
// "inf" and "nan" included; nothing for any other text.
PLUGINSDK_API std::optional<float> parseConsoleNumber(std::string_view text);

// How a bound bool reads a setting's value: as the value truncated to an integer, non-zero
// meaning true, so that "0.5" is false and NaN, which has no integer, is false too.
PLUGINSDK_API bool boolView(float value);

// The host's console variables: declared by plug-ins, set as a player types them, each keeping
// its bound values equal to it and calling its change callbacks.
class PLUGINSDK_API ConsoleVariables {
public:
    explicit ConsoleVariables(CallLog& calls) : calls_(calls) {}
    ConsoleVariables(const ConsoleVariables&) = delete;
    ConsoleVariables& operator=(const ConsoleVariables&) = delete;

    // Sets a variable from text as a player types it: parsed as the host's console parses
    // numbers, held to the registered bounds, every bound value written, then the change
    // callbacks called. An unknown name, a text that is no number, and nan for a variable with
    // bounds (it lies within none, and has no nearer bound) change nothing.
    ConsoleResult set(std::string_view name, std::string_view text);
    // The console's answer to a name it does not know.
    static std::string unknownVariable(std::string_view name);

    const Setting* find(std::string_view name) const;
    std::vector<std::string> names() const;
    // True while every bound value holds its setting's current value.
    bool boundValuesMatch() const;

    // A variable declared by a plug-in; one declared before keeps the value it has now.
    Setting& declare(Setting setting);
    // What the host does when a plug-in goes away: it drops the plug-in's change callbacks and
    // its shares of the bound values. Settings and their values stay.
    void forgetPlugin();
    // No variables at all.
    void clear();

private:
    // The text's number, read already, held to the setting's bounds and set.
    ConsoleResult setNumber(Setting& setting, float typed, std::string_view text);

    CallLog& calls_;
    std::map<std::string, std::unique_ptr<Setting>, std::less<>> settings_;
};

}  // namespace floorlock::standin
