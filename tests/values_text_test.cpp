// The values line's number format, reached directly: the same table the readout tests run
// through the module, the line made in one allocation, and no locale of the process reaching it.
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

#include "AllocationCounter.h"
#include "Capability.h"
#include "CaseLabel.h"
#include "CommaLocales.h"
#include "NumberFormatCases.h"
#include "PlatformFixed.h"
#include "ValuesText.h"

namespace floorlock::test {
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
    // Every library here rounds a value halfway between two hundredths to the even one.
    EXPECT_EQ(platformFixed(0.125F), "0.12");
    EXPECT_EQ(platformFixed(-0.375F), "-0.38");
    EXPECT_EQ(platformFixed(1048575.875F), "1048575.88");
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
