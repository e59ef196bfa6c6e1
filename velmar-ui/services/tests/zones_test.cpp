/*
 * Checks that the layout words and Layout convert both ways, and where swipe_up_down draws the
 * line between a vertical stroke and none.
 */
#include "velmar_ui/services/zones.h"

#include <gtest/gtest.h>

using velmar_ui::zones::Layout;

TEST(ZonesLayout, ParsesTheFourWords) {
    EXPECT_EQ(Layout::parse(" stacked\n"), Layout(Layout::Stacked));
    EXPECT_EQ(Layout::parse("sides-swapped"), Layout(Layout::SidesSwapped));
    EXPECT_EQ(Layout::parse("Stacked"), std::nullopt);
    EXPECT_EQ(Layout::parse(""), std::nullopt);
    for (auto k : {Layout::Thirds, Layout::Sides, Layout::SidesSwapped, Layout::Stacked}) {
        EXPECT_EQ(Layout::parse(Layout(k).word()), Layout(k));
    }
}

TEST(ZonesSwipe, VerticalStrokesOfAtLeast97Pixels) {
    using velmar_ui::zones::Swipe;
    using velmar_ui::zones::swipe_up_down;
    // Every stroke starts at (500, 800). Ending at y 897 is 97 down and counts, 896 is 96 and does
    // not; (700, 600) goes as far sideways as up, so it is none.
    struct Case {
        int ex, ey;
        std::optional<Swipe> want;
    };
    for (const Case& c : {Case{520, 896, std::nullopt}, Case{520, 897, Swipe::Down}, Case{700, 600, std::nullopt},
                          Case{600, 600, Swipe::Up}, Case{500, 703, Swipe::Up}, Case{500, 704, std::nullopt}}) {
        EXPECT_EQ(swipe_up_down(500, 800, c.ex, c.ey), c.want) << c.ex << "," << c.ey;
    }
}
