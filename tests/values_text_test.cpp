// The values line's number format, reached directly: the same table the readout tests run
// through the module, and no locale of the process reaching it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CaseLabel.h"
#include "CommaLocales.h"
#include "NumberFormatCases.h"
#include "ValuesText.h"

namespace floorlock::test {
namespace {

class ValuesTextTest : public ::testing::TestWithParam<NumberFormatCase> {};

TEST_P(ValuesTextTest, IsFixedPointWithTwoDecimals) {
    const NumberFormatCase& c = GetParam();
    const std::string text = floorlock::formatValuesText(c.threshold, c.force);
    EXPECT_EQ(text, c.values);
    EXPECT_EQ(text.capacity(), text.size()) << "made at its final length";
}

INSTANTIATE_TEST_SUITE_P(Numbers, ValuesTextTest, ::testing::ValuesIn(numberFormatCases()),
                         caseLabel<NumberFormatCase>);

TEST(ValuesTextLocaleTest, TheProcessLocalesDoNotReachTheNumbers) {
    const CommaLocales locales;
    if (locales.cLocale().empty()) {
        GTEST_SKIP() << "this machine has no C locale with a decimal comma (Debian: locales-all)";
    }
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.2f", 1.5);
    ASSERT_STREQ(probe, "1,50") << "the C locale " << locales.cLocale() << " is in force";
    EXPECT_EQ(floorlock::formatValuesText(1234.5678F, 3500.0F),
              "Height Threshold: 1234.57, Downward Force: 3500.00");
}

}  // namespace
}  // namespace floorlock::test
