#include "orvell_platform_linux/log.h"

#include <gtest/gtest.h>

namespace log = orvell_platform_linux::log;

TEST(LogLine, StampIsPaddedToSixColumnsWithThreeDigitMillis) {
    EXPECT_EQ(log::line_at(0, 0), "[     0.000]");
    EXPECT_EQ(log::line_at(12, 5), "[    12.005]");
    EXPECT_EQ(log::line_at(1234567, 89), "[1234567.089]");
}

TEST(LogLine, LiveStampHasTheSameShape) {
    std::string s = log::line();
    ASSERT_GE(s.size(), 12u);
    EXPECT_EQ(s.front(), '[');
    EXPECT_EQ(s.back(), ']');
    EXPECT_EQ(s[s.size() - 5], '.');
}
