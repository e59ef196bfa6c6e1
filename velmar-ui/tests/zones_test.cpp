/*
 * Checks that layout words parse with outer blanks trimmed and case respected, and that unknown or
 * empty text gives no layout.
 */
#include "velmar_ui/zones.h"

#include <gtest/gtest.h>

using velmar_ui::zones::Layout;

TEST(ZonesLayout, ParsesTheFourWords) {
    EXPECT_EQ(Layout::parse(" stacked\n"), Layout(Layout::Stacked));
    EXPECT_EQ(Layout::parse("sides-swapped"), Layout(Layout::SidesSwapped));
    EXPECT_EQ(Layout::parse("Stacked"), std::nullopt);
    EXPECT_EQ(Layout::parse(""), std::nullopt);
    // Each word a layout writes must parse back to it.
    for (auto k : {Layout::Thirds, Layout::Sides, Layout::SidesSwapped, Layout::Stacked}) {
        EXPECT_EQ(Layout::parse(Layout(k).word()), Layout(k));
    }
}
