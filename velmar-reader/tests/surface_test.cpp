// The page surface's grey step: pictures dithered, the rest on 16 levels.
#include "page/surface.h"

#include <set>

#include "helpers.h"
#include "orvell_testing/log.h"

namespace {

using orvell_testing::said;
using velmar_reader::page::PageDraw;
using velmar_reader::page::Surface;

bool on_levels(std::uint8_t v) { return v % 17 == 0; }

TEST(PageSurface, NewSurfaceIsPaperAtLevels) {
    Surface s(4, 3);
    EXPECT_EQ(s.pixels(), std::vector<std::uint8_t>(12, 255));
    EXPECT_TRUE(s.levels_done);
    EXPECT_FALSE(s.flash);
    EXPECT_EQ(s.record.picture_count, 0u);
}

TEST(PageSurface, PicturesDitherAndTheRestRounds) {
    Surface s(64, 32);
    // A smooth ramp: dithering spreads a mid grey over two neighbouring
    // levels, rounding gives one.
    for (std::size_t i = 0; i < s.pixels().size(); ++i) s.pixels()[i] = 120;
    PageDraw d;
    d.pictures[0] = {8, 8, 16, 16};
    d.picture_count = 1;
    s.to_greys(d);
    std::set<std::uint8_t> inside, outside;
    for (std::uint32_t y = 0; y < 32; ++y)
        for (std::uint32_t x = 0; x < 64; ++x) {
            const std::uint8_t v = s.pixels()[y * 64 + x];
            EXPECT_TRUE(on_levels(v));
            (x >= 8 && x < 24 && y >= 8 && y < 24 ? inside : outside).insert(v);
        }
    EXPECT_EQ(outside, std::set<std::uint8_t>{119});
    EXPECT_EQ(inside.size(), 2u) << "the picture is dithered over two levels";
}

TEST(PageSurface, LevelsNowUsesTheStoredRecord) {
    Surface s(16, 16);
    std::fill(s.pixels().begin(), s.pixels().end(), 120);
    s.record.picture_count = 0;
    s.levels_done = false;
    s.levels_now();
    EXPECT_TRUE(s.levels_done);
    EXPECT_EQ(std::set<std::uint8_t>(s.pixels().begin(), s.pixels().end()), std::set<std::uint8_t>{119});

    Surface empty(0, 0);
    empty.levels_now();
    EXPECT_TRUE(empty.pixels().empty());
}

TEST(PageSurface, ThePageBoxKeepsTheBandRowsPaperAndSaysWhenAPictureKeepsThem) {
    // 10 wide, 12 rows; the box is rows 3..9, the bands' rows 0..2 and 9..11.
    Surface s(10, 12);
    auto row = [&](std::uint32_t y) {
        return std::vector<std::uint8_t>(s.pixels().begin() + y * 10, s.pixels().begin() + (y + 1) * 10);
    };
    const std::vector<std::uint8_t> paper(10, 255);
    // A block's background bleeding into both bands (one byte at the row's
    // far end, past the eight-byte steps), and ink inside the box.
    s.pixels()[1 * 10 + 9] = 0;
    s.pixels()[10 * 10 + 0] = 200;
    s.pixels()[5 * 10 + 4] = 0;
    EXPECT_TRUE(s.keep_page_box(3, 9));
    EXPECT_EQ(row(1), paper);
    EXPECT_EQ(row(10), paper);
    EXPECT_EQ(s.pixels()[5 * 10 + 4], 0) << "the box is the page's";

    // A picture reaching into the header band keeps its rows, and then the
    // band is not all paper; one that only crosses paper rows leaves it so.
    s.record.pictures[0] = {0, 0, 10, 4};
    s.record.picture_count = 1;
    s.pixels()[0 * 10 + 2] = 17;
    s.pixels()[11 * 10 + 2] = 34;
    EXPECT_FALSE(s.keep_page_box(3, 9));
    EXPECT_EQ(s.pixels()[0 * 10 + 2], 17);
    EXPECT_EQ(row(11), paper);
    s.pixels()[0 * 10 + 2] = 255;
    EXPECT_TRUE(s.keep_page_box(3, 9));

    // A box past the surface's rows leaves nothing below it to keep.
    s.record.picture_count = 0;
    s.pixels()[8 * 10 + 1] = 0;
    EXPECT_TRUE(s.keep_page_box(3, 40));
    EXPECT_EQ(s.pixels()[8 * 10 + 1], 0);
}

TEST(PageSurface, AtMost64PicturesAreKept) {
    std::vector<crengine::document::Rect> rects;
    for (int i = 0; i < 64; ++i) rects.push_back({i, i, 1, 1});
    PageDraw d;
    auto lines = said([&] { velmar_reader::page::take_pictures(d, rects); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(d.picture_count, 64u);

    rects.push_back({100, 100, 5, 5});
    lines = said([&] { velmar_reader::page::take_pictures(d, rects); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-reader: this page carries more than 64 pictures, so the rest are "
                                              "drawn in the panel's sixteen levels of grey."});
    EXPECT_EQ(d.picture_count, 64u);
    EXPECT_EQ(d.pictures[63], (velmar_ui::fb::Rect{63, 63, 1, 1}));
}

}  // namespace
