// The pad's layout on the supported surfaces and at its limits, the key
// model the window draws, the snapshot and the two-tone zone.
#include "layout/calcview.h"

#include <gtest/gtest.h>

#include <string>

namespace velmar_calculator::calcview {
namespace {

using calcengine::KeyTag;

// The figures follow from the margins: the key width is (w - 2 × 52) / 4, so 1264 gives 290, and
// the pad's top is h - 40 - 6 × row, so 1680 with rows of 150 gives 740. Rows grow with (h - 509)
// / 6 up to 150: a height of 1404 gives 149.
TEST(PadLayout, SupportedSurfaces) {
    struct Case {
        int w, h, row, kw, pad_top;
    };
    for (const Case c : {Case{1264, 1680, 150, 290, 740}, Case{1680, 1264, 125, 394, 474},
                         Case{1404, 1872, 150, 325, 932}, Case{1872, 1404, 149, 442, 470}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto pad = layout(c.w, c.h);
        ASSERT_TRUE(pad) << pad.error();
        EXPECT_EQ(pad->row, c.row);
        EXPECT_EQ(pad->pad_top, c.pad_top);
        // Fatal, because the fixed indexes below need all 24 keys.
        ASSERT_EQ(pad->keys.size(), 24u);
        EXPECT_EQ(pad->keys[0].width, c.kw);
        EXPECT_EQ(pad->keys[0].x, 52);
        // The last row ends 20 above the bottom edge.
        EXPECT_EQ(pad->keys[23].y + pad->keys[23].height, c.h - 20);
        // Keys are stored row by row, four to a row: 5 is the second key of the second row, and 9
        // lies two rows under 1.
        EXPECT_EQ(pad->keys[5].x, 52 + c.kw);
        EXPECT_EQ(pad->keys[9].y, pad->keys[1].y + c.row * 2);
    }
}

TEST(PadLayout, RefusalsAtTheLimits) {
    // The side margins take 104, so 107 leaves 3 px for four columns, which is 0 each; 108 leaves
    // exactly one px each.
    auto narrow = layout(107, 1680);
    ASSERT_FALSE(narrow);
    EXPECT_EQ(narrow.error(), "a 107x1680 surface is narrower than the 4 columns of a pad");
    auto thin = layout(108, 1680);
    ASSERT_TRUE(thin);
    EXPECT_EQ(thin->keys[0].width, 1);

    auto low = layout(1264, 1114);
    ASSERT_FALSE(low);
    EXPECT_EQ(low.error(),
              "a 1264x1114 surface leaves 605 px under the display, which is 100 px a row for 6 rows and under the "
              "101 px a finger needs");
    // One more pixel of height leaves 606 under the display, and 606 / 6 is the smallest row
    // accepted, 101.
    auto enough = layout(1264, 1115);
    ASSERT_TRUE(enough);
    EXPECT_EQ(enough->row, 101);

    // The height left may be negative; the division truncates towards zero, so -109 / 6 is
    // reported as -18.
    auto tiny = layout(1264, 400);
    ASSERT_FALSE(tiny);
    EXPECT_NE(tiny.error().find("leaves -109 px under the display, which is -18 px a row"), std::string::npos)
        << tiny.error();

    // Height past 1409 goes to the display area.
    auto tall = layout(1264, 2000);
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->row, 150);
    EXPECT_EQ(tall->pad_top, 2000 - 940);
}

// Every pixel of the band from the pad's top down is in exactly one key's
// touch box, and outside the band in none.
TEST(PadLayout, TouchBoxesTileTheBand) {
    // 1267 and 1873 do not divide evenly into four columns after the margins, and 108 and 1115 are
    // the smallest width and height accepted.
    for (auto [w, h] : {std::pair{1264, 1680}, {1267, 1500}, {1680, 1264}, {108, 1115}, {1873, 1404}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        auto pad = layout(w, h);
        ASSERT_TRUE(pad);
        // One counter per pixel, row after row. A gap between boxes leaves 0 and an overlap gives
        // 2, so both show up in the final sweep.
        std::vector<int> hits(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0);
        for (const PadKey& k : pad->keys) {
            // The drawn key lies inside its touch box.
            EXPECT_LE(k.hit_x, k.x);
            EXPECT_GE(k.hit_x + k.hit_width, k.x + k.width);
            for (int y = k.hit_y; y < k.hit_y + k.hit_height; ++y)
                for (int x = k.hit_x; x < k.hit_x + k.hit_width; ++x) {
                    // Checked before the increment, since a box reaching past the surface would
                    // write outside the vector.
                    ASSERT_TRUE(x >= 0 && x < w && y >= 0 && y < h) << k.label << " at " << x << "," << y;
                    ++hits[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
                }
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(hits[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)],
                          y >= pad->pad_top ? 1 : 0)
                    << x << "," << y;
        // The rest of an uneven width goes to the right column's touch box.
        const PadKey& right = pad->keys[3];
        EXPECT_EQ(right.hit_x + right.hit_width, w);
        // The drawn key does not grow with that rest, so all columns look alike.
        EXPECT_EQ(right.width, pad->keys[0].width);
    }
}

TEST(PadLayout, TheTable) {
    // An index is row × 4 + column; 7, 11 and 15 are therefore the right column of consecutive
    // rows.
    const auto& t = key_table();
    EXPECT_STREQ(t[7].label, "\u00F7");
    EXPECT_STREQ(t[11].label, "\u00D7");
    EXPECT_STREQ(t[15].label, "-");
    EXPECT_STREQ(t[20].label, "\u00B1");
    EXPECT_EQ(t[5].key.tag, KeyTag::Backspace);
    EXPECT_EQ(t[5].icon, 2);
    EXPECT_STREQ(t[5].label, "");
    int accents = 0;
    for (const KeyDef& d : t) accents += d.accent ? 1 : 0;
    EXPECT_EQ(accents, 1);
    EXPECT_TRUE(t[23].accent);
    EXPECT_EQ(t[23].key.tag, KeyTag::Equals);
    // Digits sit where a phone's pad has them.
    for (auto [index, digit] : {std::pair{8, 7}, {14, 6}, {16, 1}, {21, 0}}) {
        EXPECT_EQ(t[static_cast<std::size_t>(index)].key, calcengine::Key::digit(static_cast<std::uint8_t>(digit)));
    }
}

TEST(KeyModel, PressedMarkerChangesOnlyItsRow) {
    auto pad = layout(1264, 1680);
    ASSERT_TRUE(pad);
    // The second argument is the index of the pressed key, with -1 for none; 8 and 9 are the keys
    // 7 and 8.
    const auto none = caps_of(*pad, -1);
    const auto seven = caps_of(*pad, 8);
    const auto eight = caps_of(*pad, 9);
    ASSERT_EQ(none.size(), 24u);
    int differ = 0;
    for (std::size_t i = 0; i < 24; ++i) differ += none[i] == seven[i] ? 0 : 1;
    EXPECT_EQ(differ, 1);
    EXPECT_TRUE(seven[8].pressed);
    differ = 0;
    for (std::size_t i = 0; i < 24; ++i) differ += seven[i] == eight[i] ? 0 : 1;
    // Moving the marker changes two rows, the key let go and the key now pressed.
    EXPECT_EQ(differ, 2);
    // The row carries the key's boxes, glyph and accent.
    const Cap& eq = none[23];
    EXPECT_TRUE(eq.on);
    EXPECT_FALSE(eq.locked);
    EXPECT_EQ(eq.label, "=");
    EXPECT_FLOAT_EQ(eq.cap_x, 52 + 3 * 290);
    // The last column starts at 52 + 870 = 922, and its touch box runs on through the right margin
    // to the edge, 342 wide against a drawn 290.
    EXPECT_FLOAT_EQ(eq.hit_width, 1264 - (52 + 3 * 290));
    // A row of 150 plus the 20 px below the last row.
    EXPECT_FLOAT_EQ(eq.hit_height, 170);
    EXPECT_EQ(none[5].kind, 2);
}

TEST(Snapshot, ComparesTextsErrorAndMarker) {
    Engine e;
    const Shown start = Shown::of(e, -1);
    EXPECT_EQ(start.display, "0");
    EXPECT_EQ(start.memory, "");
    // Nothing was pressed on the engine, so the marker alone has to make the snapshots unequal.
    EXPECT_NE(Shown::of(e, 3), start);
    e.press(calcengine::Key::digit(4));
    EXPECT_NE(Shown::of(e, -1), start);
    e.press(calcengine::Key{KeyTag::MemoryStore});
    EXPECT_FALSE(Shown::of(e, -1).memory.empty());
    // The 4 is still the shown number after the store, so these keys work out 4 ÷ 0.
    e.press(calcengine::Key::op(calcengine::Op::Div));
    e.press(calcengine::Key::digit(0));
    e.press(calcengine::Key{KeyTag::Equals});
    const Shown err = Shown::of(e, -1);
    EXPECT_TRUE(err.error);
    EXPECT_EQ(err.display, "Cannot divide by zero");
}

TEST(TwoTone, FromRow149UnlessTheLightIsOpen) {
    using velmar_ui::twotone::Quantise;
    // The frame is given as a width and a pixel count, so its height is the quotient, 1680 here,
    // and the zone covers rows 149 to the bottom.
    const auto zones = zones_for(1264, 1264u * 1680u, false, Quantise::Threshold);
    ASSERT_EQ(zones.rects().size(), 1u);
    EXPECT_EQ(zones.rects()[0], (velmar_ui::fb::Rect{0, 149, 1264, 1680 - 149}));
    EXPECT_TRUE(zones_for(1264, 1264u * 1680u, true, Quantise::Threshold).rects().empty());
    // A frame shorter than the line has no zone.
    EXPECT_TRUE(zones_for(100, 100u * 100u, false, Quantise::Threshold).rects().empty());
}

}  // namespace
}  // namespace velmar_calculator::calcview
