#include "standin/ConsoleVariables.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

#if !defined(__cpp_lib_to_chars)
#include <locale.h>
#include <stdlib.h>
#endif

#include "standin/LogText.h"

namespace floorlock::standin {

namespace {

// Equal to the bit, so that a bound float holding -0 for a setting of 0 counts as different;
// any two NaNs count as the same value.
bool sameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b));
}

}  // namespace

bool boolView(float value) {
    return std::fabs(value) >= 1.0F;
}

#if defined(__cpp_lib_to_chars)

std::optional<float> parseConsoleNumber(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    float value = 0.0F;
    const char* const end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range && result.ptr == end) {
        // Beyond a float, the console rounds as a float does: a number too large saturates
        // to an infinity, one too small goes to zero, both keeping their sign.
        long double wide = 0.0L;
        const auto wider = std::from_chars(text.data(), end, wide, std::chars_format::general);
        const bool negative = text.front() == '-';
        if (wider.ec == std::errc{}) {
            return static_cast<float>(wide);
        }
        // Beyond even the widest type: the exponent's sign says which end.
        const std::size_t exponent = text.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < text.size() &&
                          text[exponent + 1] == '-';
        if (tiny) {
            return negative ? -0.0F : 0.0F;
        }
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    if (result.ec != std::errc{} || result.ptr != end) {
        return std::nullopt;
    }
    return value;
}

#else

namespace {

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t index = 0; index < prefix.size(); ++index) {
        const auto c = static_cast<unsigned char>(text[index]);
        if (std::tolower(c) != prefix[index]) {
            return false;
        }
    }
    return true;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// from_chars's grammar in its general form: digits with at most one point (a digit at least),
// an optional exponent; or inf, infinity, nan or nan(letters, digits and _), in any case.
bool isNumberText(std::string_view text) {
    for (const std::string_view word : {"infinity", "inf", "nan"}) {
        if (text.size() == word.size() && startsWithNoCase(text, word)) {
            return true;
        }
    }
    if (startsWithNoCase(text, "nan(") && text.back() == ')') {
        const std::string_view inside = text.substr(4, text.size() - 5);
        return std::all_of(inside.begin(), inside.end(), [](char c) {
            return c == '_' || isDigit(c) || std::isalpha(static_cast<unsigned char>(c)) != 0;
        });
    }
    std::size_t at = 0;
    std::size_t digits = 0;
    while (at < text.size() && isDigit(text[at])) {
        ++at;
        ++digits;
    }
    if (at < text.size() && text[at] == '.') {
        ++at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
            ++at;
        }
        const std::size_t exponent = at;
        while (at < text.size() && isDigit(text[at])) {
            ++at;
        }
        if (at == exponent) {
            return false;
        }
    }
    return at == text.size();
}

}  // namespace

// This standard library has no from_chars for floating point (libc++ before 17): the text is
// checked against from_chars's grammar and read by POSIX strtof_l in the C locale, which rounds
// alike and, beyond a float, saturates to an infinity or goes to zero as the console does.
std::optional<float> parseConsoleNumber(std::string_view text) {
    const std::string_view unsignedText = text.substr(text.empty() || text.front() != '-' ? 0 : 1);
    if (!isNumberText(unsignedText)) {
        return std::nullopt;
    }
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string copy(text);
    return strtof_l(copy.c_str(), nullptr, cLocale);
}

#endif

std::string ConsoleVariables::unknownVariable(std::string_view name) {
    return "Unknown console variable " + quote(name);
}

ConsoleResult ConsoleVariables::set(std::string_view name, std::string_view text) {
    const auto found = settings_.find(name);
    if (found == settings_.end()) {
        return {false, unknownVariable(name)};
    }
    Setting& setting = *found->second;
    const std::optional<float> parsed = parseConsoleNumber(text);
    if (!parsed) {
        return {false,
                quote(text) + " is not a number; " + setting.name + " is still " + setting.text};
    }
    return setNumber(setting, *parsed, text);
}

ConsoleResult ConsoleVariables::setNumber(Setting& setting, float typed, std::string_view text) {
    if (std::isnan(typed) && (setting.hasMin || setting.hasMax)) {
        return {false, quote(text) + " lies within no bounds; " + setting.name + " is still " +
                           setting.text};
    }
    float value = typed;
    bool clamped = false;
    if (setting.hasMin && value < setting.min) {
        value = setting.min;
        clamped = true;
    }
    if (setting.hasMax && value > setting.max) {
        value = setting.max;
        clamped = true;
    }
    // Everything that allocates comes before the setting changes, so that a console short of
    // memory leaves the setting, its text and its bound values as they were.
    std::string newText = clamped ? formatFloat(value) : std::string(text);
    std::string message = setting.name + " = " + quote(newText);
    if (clamped) {
        message += " (held to its bounds)";
    }
    // A callback may subscribe further callbacks; those wait for the next change.
    const std::vector<std::function<void(std::string, CVarWrapper)>> callbacks =
        setting.changeCallbacks;
    calls_.note("host.setCvar", setting.name + ", " + quote(newText));

    std::string previousText = std::exchange(setting.text, std::move(newText));
    setting.value = value;
    // Every bound value first, then the callbacks: a callback reads its bound value, never its
    // arguments.
    for (const auto& cell : setting.boolCells) {
        *cell = boolView(value);
    }
    for (const auto& cell : setting.floatCells) {
        *cell = value;
    }
    for (const auto& callback : callbacks) {
        callback(previousText, CVarWrapper(reinterpret_cast<std::uintptr_t>(&setting)));
    }
    return {true, message};
}

const Setting* ConsoleVariables::find(std::string_view name) const {
    const auto found = settings_.find(name);
    return found == settings_.end() ? nullptr : found->second.get();
}

std::vector<std::string> ConsoleVariables::names() const {
    std::vector<std::string> names;
    names.reserve(settings_.size());
    for (const auto& [name, setting] : settings_) {
        names.push_back(name);
    }
    return names;
}

bool ConsoleVariables::boundValuesMatch() const {
    for (const auto& [name, setting] : settings_) {
        for (const auto& cell : setting->boolCells) {
            if (*cell != boolView(setting->value)) {
                return false;
            }
        }
        for (const auto& cell : setting->floatCells) {
            if (!sameFloat(*cell, setting->value)) {
                return false;
            }
        }
    }
    return true;
}

Setting& ConsoleVariables::declare(Setting setting) {
    const auto found = settings_.find(setting.name);
    if (found != settings_.end()) {
        return *found->second;
    }
    const std::optional<float> parsed = parseConsoleNumber(setting.defaultValue);
    setting.text = setting.defaultValue;
    setting.value = parsed.value_or(0.0F);
    std::string name = setting.name;
    auto [inserted, ok] =
        settings_.emplace(std::move(name), std::make_unique<Setting>(std::move(setting)));
    return *inserted->second;
}

void ConsoleVariables::forgetPlugin() {
    for (auto& [name, setting] : settings_) {
        // Moved out first: destroying a callback may release the last share of a bound value,
        // whose release must not find the host half-way through its own lists.
        auto callbacks = std::move(setting->changeCallbacks);
        auto boolCells = std::move(setting->boolCells);
        auto floatCells = std::move(setting->floatCells);
        setting->changeCallbacks.clear();
        setting->boolCells.clear();
        setting->floatCells.clear();
    }
}

void ConsoleVariables::clear() {
    settings_.clear();
}

}  // namespace floorlock::standin
