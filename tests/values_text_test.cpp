// The values line's number format, reached directly: the same table the readout tests run
// through the module, the line made in one allocation, and no locale of the process reaching it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <iomanip>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <type_traits>

#include "AllocationCounter.h"
#include "Capability.h"
#include "CaseLabel.h"
#include "CommaLocales.h"
#include "NumberFormatCases.h"
#include "PlatformFixed.h"
#include "ValuesText.h"

namespace floorlock::test {

using namespace floorlock::support;
namespace {

class ValuesTextTest : public ::testing::TestWithParam<NumberFormatCase> {};

TEST_P(ValuesTextTest, IsFixedPointWithTwoDecimals) {
    const NumberFormatCase& c = GetParam();
    EXPECT_EQ(floorlock::formatValuesText(c.threshold, c.force), c.values);
}

TEST_P(ValuesTextTest, IsMadeInOneAllocation) {
    FLOORLOCK_REQUIRE_ALLOCATION_COUNTING();
    const NumberFormatCase& c = GetParam();
    std::string text;
    {
        const instrumentation::AllocationCounter counter;
        text = floorlock::formatValuesText(c.threshold, c.force);
        EXPECT_EQ(counter.allocations(), 1U) << "the line is made at its final length";
    }
    EXPECT_EQ(text, c.values);
}

INSTANTIATE_TEST_SUITE_P(Numbers, ValuesTextTest, ::testing::ValuesIn(numberFormatCases()),
                         caseLabel<NumberFormatCase>);

// The platform's own texts where the rules leave them to it, as each standard library the module
// is built with writes them: the rows above take their expectations from the platform, and this
// says what that is (HACKING.md has the same table).
TEST(PlatformFixedTest, IsWhatThisStandardLibraryWrites) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
#if defined(_MSC_VER)
    // MSVC's C runtime calls the default NaN, whose sign bit is set, "indeterminate".
    const std::string negativeNaN = "-nan(ind)";
#else
    // glibc's printf, under libstdc++'s stream and libc++'s (whose to_chars writes "-nan(ind)"
    // instead), and mingw-w64's, which drops the sign the rules then put back.
    const std::string negativeNaN = "-nan";
#endif
    EXPECT_EQ(platformFixed(-kNaN), negativeNaN);
    EXPECT_EQ(platformFixed(kNaN), "nan");
#if defined(_MSC_VER)
    // The UCRT of Windows 10 2004 and later rounds a tie to even, earlier ones and Wine's away
    // from zero.
    EXPECT_THAT(platformFixed(0.125F), ::testing::AnyOf("0.12", "0.13"));
    EXPECT_THAT(platformFixed(0.625F), ::testing::AnyOf("0.62", "0.63"));
#else
    // glibc's printf and mingw-w64's own (which its libstdc++ takes) round a tie to even.
    EXPECT_EQ(platformFixed(0.125F), "0.12");
    EXPECT_EQ(platformFixed(0.625F), "0.62");
#endif
    // Ties on which both rules agree.
    EXPECT_EQ(platformFixed(-0.375F), "-0.38");
    EXPECT_EQ(platformFixed(1048575.875F), "1048575.88");
}

// What the module makes of what the platform's printf writes, shown with runtimes of other
// rules: a tie's digits and a NaN's suffix are the printer's, in the classic locale's form,
// and no other value asks it.
struct PrinterCase {
    const char* label;
    detail::FixedPrinter printer;
    float threshold;
    float force;
    std::string values;
};

// A C runtime that rounds a tie away from zero (the UCRT before Windows 10 2004, Wine's).
int roundsHalvesAway(char* buffer, std::size_t size, double value) {
    return std::snprintf(buffer, size, "%.2f", std::round(value * 100.0) / 100.0);
}

// The same, in a locale with a decimal comma.
int roundsHalvesAwayWithAComma(char* buffer, std::size_t size, double value) {
    const int length = roundsHalvesAway(buffer, size, value);
    std::replace(buffer, buffer + std::max(length, 0), '.', ',');
    return length;
}

// One that cannot write: a tie falls back to rounding to even, a NaN to "nan".
int failsToWrite(char*, std::size_t, double) {
    return -1;
}

// One that writes a NaN's text with a suffix and drops its sign, as mingw-w64's does.
int namesItsNaN(char* buffer, std::size_t size, double value) {
    return std::snprintf(buffer, size, "%s", std::isnan(value) ? "nan(snan)" : "0.99");
}

class ValuesTextPrinterTest : public ::testing::TestWithParam<PrinterCase> {};

TEST_P(ValuesTextPrinterTest, TakesTheTiesAndNaNsOfThePrinter) {
    const PrinterCase& c = GetParam();
    EXPECT_EQ(detail::formatValuesText(c.threshold, c.force, c.printer), c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Runtimes, ValuesTextPrinterTest,
    ::testing::Values(PrinterCase{"HalvesAway", roundsHalvesAway, 0.125F, -0.375F,
                                  "Height Threshold: 0.13, Downward Force: -0.38"},
                      PrinterCase{"HalvesAwayOfLargerNumbers", roundsHalvesAway, 1048575.625F,
                                  -0.625F, "Height Threshold: 1048575.63, Downward Force: -0.63"},
                      PrinterCase{"NoTieAsksThePrinter", namesItsNaN, 2.675F, 12.345F,
                                  "Height Threshold: 2.67, Downward Force: 12.35"},
                      PrinterCase{"DecimalCommaPutBack", roundsHalvesAwayWithAComma, 0.125F, 0.875F,
                                  "Height Threshold: 0.13, Downward Force: 0.88"},
                      PrinterCase{"PrinterFails", failsToWrite, 0.125F,
                                  -std::numeric_limits<float>::quiet_NaN(),
                                  "Height Threshold: 0.12, Downward Force: -nan"},
                      PrinterCase{"NaNSuffixWithTheRulesSign", namesItsNaN, kNegativeNaN,
                                  std::numeric_limits<float>::quiet_NaN(),
                                  "Height Threshold: -nan(snan), Downward Force: nan(snan)"}),
    caseLabel<PrinterCase>);

#if defined(_WIN32)
// Windows's own C runtime, the UCRT, loaded as the game's process has it: under Wine its
// ucrtbase rounds a tie away from zero, on Windows 10 2004 and later to even. Its printf through
// the module writes what it writes itself, which is what MSVC's stream writes there.
using CommonPrintf = int(__cdecl*)(unsigned long long, char*, std::size_t, const char*, void*,
                                   va_list);
CommonPrintf ucrtPrintf = nullptr;

int callUcrt(char* buffer, std::size_t size, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // 2: _CRT_INTERNAL_PRINTF_STANDARD_SNPRINTF_BEHAVIOR, as the UCRT's own snprintf asks.
    const int length = ucrtPrintf(2, buffer, size, format, nullptr, arguments);
    va_end(arguments);
    return length;
}

int ucrtPrinter(char* buffer, std::size_t size, double value) {
    return callUcrt(buffer, size, "%.2f", value);
}

TEST(ValuesTextUcrtTest, TiesAreWhatTheUcrtWrites) {
    const std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> ucrt(
        LoadLibraryA("ucrtbase.dll"), &FreeLibrary);
    FLOORLOCK_REQUIRE_CAPABILITY(ucrt != nullptr, "this Windows has no ucrtbase.dll",
                                 "Windows 10, or Wine 5 or later");
    ucrtPrintf = reinterpret_cast<CommonPrintf>(
        reinterpret_cast<void*>(GetProcAddress(ucrt.get(), "__stdio_common_vsprintf")));
    ASSERT_NE(ucrtPrintf, nullptr);
    for (const float value : {0.125F, -0.375F, 2.675F, 0.625F}) {
        char own[32];
        ASSERT_GT(ucrtPrinter(own, sizeof own, static_cast<double>(value)), 0);
        EXPECT_EQ(detail::formatValuesText(value, 350.0F, ucrtPrinter), valuesLine(own, "350.00"));
        ::testing::Test::RecordProperty("ucrt_" + std::to_string(value), own);
    }
}
#endif

// The locales the test below sets are what it says they are: a stream in the global C++
// locale writes a decimal comma and groups of three, so that a number that came through it
// would be seen.
TEST(ValuesTextLocaleTest, TheTestLocalesGroupAndUseADecimalComma) {
    const CommaLocales locales;
    std::ostringstream stream;
    stream << std::fixed << std::setprecision(2) << 1234567.5;
    EXPECT_EQ(stream.str(), "1.234.567,50");
}

TEST(ValuesTextLocaleTest, TheProcessLocalesDoNotReachTheNumbers) {
    const CommaLocales locales;
    FLOORLOCK_REQUIRE_CAPABILITY(!locales.cLocale().empty(),
                                 "this machine has no C locale with a decimal comma",
                                 "Debian: apt-get install locales-all");
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50") << "the C locale " << locales.cLocale() << " is in force";
    EXPECT_EQ(floorlock::formatValuesText(1234.5678F, 3500.0F),
              "Height Threshold: 1234.57, Downward Force: 3500.00");
    EXPECT_EQ(
        floorlock::formatValuesText(0.125F, -std::numeric_limits<float>::quiet_NaN()),
        valuesLine(platformFixed(0.125F), platformFixed(-std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace floorlock::test
