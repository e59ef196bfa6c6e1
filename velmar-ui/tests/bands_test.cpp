/*
 * Checks that a band setting is trimmed and matched to a known word, and that an unknown word
 * gives the caller's fallback and one message.
 */
#include "velmar_ui/bands.h"

#include <gtest/gtest.h>

#include "store_tools.h"

using velmar_ui::bands::Value;

TEST(BandValue, ParsesTrimmedWordsAndFallsBackWithOneLine) {
    EXPECT_EQ(Value::parse(" percent ", "header", Value::Off), Value::Percent);
    EXPECT_EQ(Value::parse("off", "footer", Value::Pages), Value::Off);
    Value got;
    // Only the capital P differs from a known word, so matching is case-sensitive.
    auto lines = store_tools::said([&] { got = Value::parse("Percent", "footer", Value::Time); });
    EXPECT_EQ(got, Value::Time);
    EXPECT_EQ(lines, std::vector<std::string>{
                         R"(velmar-reader: reader.conf: footer="Percent" is not one of pages, percent, time, off - using time)"});
}
