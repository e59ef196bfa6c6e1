// The page surface's grey step: pictures dithered, the rest on 16 levels.
#include "page/surface.h"

#include <set>

#include "helpers.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"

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

// A page the engine failed on inside, with no fault of the book's bytes to
// name, shows in its place, on paper, that it could not be drawn and that
// the engine failed (read back by tesseract); a failure of the call itself
// paints nothing and is the caller's to report.
TEST(PageSurface, APageTheEngineFailedOnSaysSoInItsPlace) {
    using crengine::error::Error;
    using crengine::error::Kind;
    constexpr const char* kFailed = "This page could not be drawn: the engine failed while drawing it.";
    constexpr std::uint32_t W = 1264, H = 1680;
    Surface s(W, H);
    // What a render cut short left behind.
    std::fill(s.pixels().begin(), s.pixels().end(), std::uint8_t{0});
    std::optional<PageDraw> shown;
    const auto lines = said([&] {
        shown = s.show_undrawn(Error{-7, "cre_render_page threw", "cre_render_page", Kind::Internal});
    });
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->undrawn, kFailed);
    EXPECT_EQ(lines, std::vector<std::string>{
                         std::string("velmar-reader: the engine could not draw this page (cre_render_page: "
                                     "cre_render_page threw (CRE_ERR_INTERNAL, -7)), so it shows \"") +
                         kFailed + "\" in its place."});
    // Paper around the line: nothing of what the render left stays.
    const auto inked = static_cast<std::size_t>(
        std::count_if(s.pixels().begin(), s.pixels().end(), [](std::uint8_t v) { return v < 128; }));
    EXPECT_GT(inked, 0u);
    EXPECT_LT(inked, s.pixels().size() / 50);
    for (std::uint32_t y : {0u, H / 4, 3 * H / 4, H - 1})
        EXPECT_TRUE(std::all_of(s.pixels().begin() + static_cast<std::ptrdiff_t>(y) * W,
                                s.pixels().begin() + static_cast<std::ptrdiff_t>(y + 1) * W,
                                [](std::uint8_t v) { return v == 255; }))
            << "row " << y;
    const bool readable = orvell_testing::have("tesseract");
    if (readable) {
        orvell_testing::TempDir dir;
        const std::string header = "P5\n" + std::to_string(W) + " " + std::to_string(H) + "\n255\n";
        const auto page = dir.file("page.pgm", header + std::string(s.pixels().begin(), s.pixels().end()));
        const auto read = orvell_testing::run(std::string(orvell_testing::kTesseract) + " " +
                                              orvell_testing::sh(page.string()) + " - --psm 6 2>/dev/null");
        ASSERT_TRUE(read);
        std::string words;
        for (char c : *read) words += (c == '\n' ? ' ' : c);
        words = std::regex_replace(words, std::regex(" +"), " ");
        EXPECT_NE(words.find(kFailed), std::string::npos) << words;
    }

    // The same without the engine's words for it; the book's own fault with
    // its words; a failure of the call (a buffer of the wrong size).
    std::fill(s.pixels().begin(), s.pixels().end(), std::uint8_t{7});
    shown = s.show_undrawn(Error{-4, "", "cre_render_page", Kind::Format});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->undrawn, kFailed);
    shown = s.show_undrawn(Error{-4, "it is damaged", "cre_render_page", Kind::Format});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->undrawn, "This page could not be drawn: it is damaged.");
    std::fill(s.pixels().begin(), s.pixels().end(), std::uint8_t{7});
    EXPECT_FALSE(s.show_undrawn(Error{-1, "buffer is 10 bytes, 2123520 are needed", "cre_render_page", Kind::Arg}));
    EXPECT_TRUE(std::all_of(s.pixels().begin(), s.pixels().end(), [](std::uint8_t v) { return v == 7; }));
    if (!readable) GTEST_SKIP() << "tesseract reads the drawn line back";
}

}  // namespace
