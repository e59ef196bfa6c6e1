#include "velmar_ui/panel/frame.h"

#include <vector>

#include <gtest/gtest.h>

namespace velmar_ui::frame {
namespace {

TEST(GreyOf, WhiteBlackAndDarkMode) {
    EXPECT_EQ(grey_of(0xFFFF), 255);
    EXPECT_EQ(grey_of(0x0000), 0);
    EXPECT_EQ(grey_of(0xFFFF, true), 0);
    EXPECT_EQ(grey_of(0x0000, true), 255);
}

TEST(GreyOf, WeightsTheChannels) {
    // Pure channels at full strength: 77, 150 and 29 of 256.
    EXPECT_EQ(grey_of(0xF800), 76);  // red: 77 * 255 >> 8
    EXPECT_EQ(grey_of(0x07E0), 149);
    EXPECT_EQ(grey_of(0x001F), 28);
    // A mid grey of RGB565 (16, 32, 16) widens to 131, 129, 131.
    EXPECT_EQ(grey_of(rgb565(132, 130, 132)), (77 * 131 + 150 * 129 + 29 * 131) >> 8);
}

struct Frames {
    static constexpr int W = 40, H = 30, S = 48;  // stride wider than the row
    std::vector<std::uint16_t> prev = std::vector<std::uint16_t>(S * H, 0xFFFF);
    std::vector<std::uint16_t> cur = std::vector<std::uint16_t>(S * H, 0xFFFF);
    void put(int x, int y, std::uint16_t v) { cur[y * S + x] = v; }
};

TEST(ChangedRegion, NothingChanged) {
    Frames f;
    const Damage d = changed_region(f.prev.data(), f.cur.data(), Frames::W, Frames::H, Frames::S, true);
    EXPECT_TRUE(d.empty());
    EXPECT_TRUE(d.bounds.empty());
}

TEST(ChangedRegion, BandsAreJoinedAcrossSmallGapsOnly) {
    Frames f;
    f.put(5, 2, 0);
    f.put(9, 4, 0);    // 2 rows below: same band
    f.put(30, 25, 0);  // 21 rows below: a band of its own
    // Beyond the row width, inside the stride: not part of the picture.
    f.cur[10 * Frames::S + 45] = 0;
    const Damage d = changed_region(f.prev.data(), f.cur.data(), Frames::W, Frames::H, Frames::S, true, 16);
    ASSERT_EQ(d.rects.size(), 2u);
    EXPECT_EQ(d.rects[0], (Rect{5, 2, 5, 3}));
    EXPECT_EQ(d.rects[1], (Rect{30, 25, 1, 1}));
    EXPECT_EQ(d.bounds, (Rect{5, 2, 26, 24}));
}

TEST(ChangedRegion, UpdatesThePreviousFrameOnlyWhenAsked) {
    Frames f;
    f.put(0, 0, 0x1234);
    f.put(39, 29, 0x4321);
    auto kept = changed_region(f.prev.data(), f.cur.data(), Frames::W, Frames::H, Frames::S, false);
    EXPECT_EQ(kept.bounds, (Rect{0, 0, 40, 30}));
    EXPECT_EQ(f.prev[0], 0xFFFF);
    changed_region(f.prev.data(), f.cur.data(), Frames::W, Frames::H, Frames::S, true);
    EXPECT_EQ(f.prev[0], 0x1234);
    EXPECT_EQ(f.prev[29 * Frames::S + 39], 0x4321);
    EXPECT_TRUE(changed_region(f.prev.data(), f.cur.data(), Frames::W, Frames::H, Frames::S, true).empty());
}

// A changed row's span is found from both ends a few pixels at a time: for
// every width up to a few steps of that and every pair of outermost changed
// pixels (the pixels between them the same as before), the span is exactly
// theirs, in a row that starts at an odd pixel of its stride.
TEST(ChangedRegion, ARowsSpanIsItsOutermostChangedPixels) {
    for (const int width : {1, 2, 3, 7, 8, 9, 15, 16, 17, 25}) {
        for (int first = 0; first < width; ++first) {
            for (int last = first + 1; last <= width; ++last) {
                std::vector<std::uint16_t> prev(width + 1, 0xFFFF), cur(width + 1, 0xFFFF);
                cur[1 + first] = 0x0000;
                cur[1 + last - 1] = 0x1234;
                const Damage d = changed_region(prev.data() + 1, cur.data() + 1, width, 1, width, true);
                ASSERT_EQ(d.rects.size(), 1u) << width << " " << first << " " << last;
                EXPECT_EQ(d.rects[0], (Rect{first, 0, last - first, 1})) << "width " << width;
                EXPECT_EQ(prev, cur) << "width " << width << ": the previous row was not brought up to date";
            }
        }
    }
}

TEST(Rects, UnitedIgnoresEmpty) {
    EXPECT_EQ(united(Rect{}, Rect{1, 2, 3, 4}), (Rect{1, 2, 3, 4}));
    EXPECT_EQ(united(Rect{0, 0, 2, 2}, Rect{5, 5, 1, 1}), (Rect{0, 0, 6, 6}));
}

}  // namespace
}  // namespace velmar_ui::frame
