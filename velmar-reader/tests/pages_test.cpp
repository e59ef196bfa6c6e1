// The window's images made from grey pages: the ring of two page images,
// marks and a dark page's pictures, the preview pane, a picture scaled
// onto a card and the cover thumbnail.
#include "view/pages.h"

#include <gtest/gtest.h>

#include "dark/dark.h"
#include "page/surface.h"

namespace {

namespace view = velmar_reader::view;
using velmar_ui::geom::Rect;

std::uint8_t grey_at(const QImage& img, int x, int y) {
    const uchar* p = img.constScanLine(y) + 3 * x;
    EXPECT_TRUE(p[0] == p[1] && p[1] == p[2]) << "grey in all three channels at " << x << "," << y;
    return p[0];
}

// A page image's pixel as the window draws it, the frame's RGB565 of
// (g, g, g): the image holds the grey.
std::uint16_t pixel_of_page(const QImage& img, int x, int y) {
    EXPECT_EQ(img.format(), QImage::Format_Grayscale8);
    std::uint16_t out = 0;
    view::grey_row_565(&out, img.constScanLine(y) + x, 1);
    return out;
}

std::uint16_t page_grey(std::uint8_t g) { return static_cast<std::uint16_t>((g >> 3) << 11 | (g >> 2) << 5 | g >> 3); }

std::vector<std::uint8_t> ramp(std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> g(w * h);
    for (std::size_t i = 0; i < g.size(); ++i) g[i] = static_cast<std::uint8_t>(i * 7);
    return g;
}

TEST(DarkPictures, OverlapsInvertOnceAndBoxesAreClipped) {
    std::vector<std::uint8_t> g(5 * 4, 10);
    velmar_reader::dark::preserve_pictures(g, 5, {{0, 0, 3, 2}, {2, 1, 100, 100}});
    const std::vector<std::uint8_t> want = {
        245, 245, 245, 10,  10,   // row 0: the first box
        245, 245, 245, 245, 245,  // row 1: both, the overlap once, the second cut at the stride
        10,  10,  245, 245, 245,  // rows 2 and 3: the second box
        10,  10,  245, 245, 245,
    };
    EXPECT_EQ(g, want);
    std::vector<std::uint8_t> partial(7, 0);  // one whole row of 5 and two spare bytes
    velmar_reader::dark::preserve_pictures(partial, 5, {{0, 0, 9, 9}});
    EXPECT_EQ(partial, (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 0, 0}));
    velmar_reader::dark::preserve_pictures(partial, 0, {{0, 0, 9, 9}});  // no stride: nothing
    velmar_reader::dark::preserve_pictures(partial, 5, {{0xFFFFFFFFu, 0, 0xFFFFFFFFu, 1}, {1, 0, 1, 0}});
    EXPECT_EQ(partial[1], 255) << "a box past the stride or of no height inverts nothing";
}

// The page with nothing painted in is the surface's own buffer, lent to the
// window: no copy, and nothing the surface writes later shows through it.
TEST(PageImages, ThePlainPageIsTheSurfacesOwnPixelsLent) {
    velmar_reader::page::Surface surface(4, 3);
    view::Pages pages(4, 3);
    std::fill(surface.pixels().begin(), surface.pixels().end(), std::uint8_t{128});
    auto shown = pages.image_with_pictures(surface.lend(), {}, false, {});
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->constBits(), surface.lend()->data()) << "the page is not copied";
    EXPECT_TRUE(pages.ring(0).isNull() && pages.ring(1).isNull());
    EXPECT_EQ(pixel_of_page(*shown, 3, 2), page_grey(128));

    // Written while the window holds it: the surface writes a copy, and the
    // window's image keeps its pixels.
    surface.pixels()[11] = 9;
    EXPECT_NE(shown->constBits(), surface.lend()->data());
    EXPECT_EQ(pixel_of_page(*shown, 3, 2), page_grey(128));
    auto next = pages.image_with_pictures(surface.lend(), {}, false, {});
    ASSERT_TRUE(next);
    EXPECT_EQ(pixel_of_page(*next, 3, 2), page_grey(9));
    EXPECT_EQ(pixel_of_page(*shown, 3, 2), page_grey(128));

    // The same buffer again is the same image; the same pixels drawn again
    // into another buffer go back to the one lent, and the copy goes.
    EXPECT_EQ(pages.image_with_pictures(surface.lend(), {}, false, {})->cacheKey(), next->cacheKey());
    const std::uint8_t* lent = surface.lend()->data();
    surface.pixels()[0] = 128;  // a copy, as the window holds the page
    surface.pixels()[0] = 9;
    EXPECT_NE(surface.lend()->data(), lent);
    surface.pixels()[0] = 128;
    EXPECT_TRUE(surface.back_to_lent_if_same());
    EXPECT_EQ(surface.lend()->data(), lent);
    EXPECT_FALSE(surface.back_to_lent_if_same()) << "nothing else to go back to";

    // Marks are painted into an image of the ring; the surface's page stays.
    const std::vector<std::uint8_t> before(surface.lend()->begin(), surface.lend()->end());
    auto marked = pages.image_with_pictures(surface.lend(), {}, false, {{0, 0, 2, 2}});
    ASSERT_TRUE(marked);
    EXPECT_NE(marked->constBits(), surface.lend()->data());
    EXPECT_EQ(*surface.lend(), before);

    // Once the window lets an image go, the surface writes its page in place.
    shown = next = marked = QImage();
    pages = view::Pages(4, 3);
    const std::uint8_t* own = surface.lend()->data();
    surface.pixels()[5] = 40;
    EXPECT_EQ(surface.lend()->data(), own);

    auto bad = pages.image_with_pictures(velmar_reader::page::Surface(4, 2).lend(), {}, false, {});
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "the page is 4 by 3, which is 12 bytes, and 8 arrived");
}

TEST(PageImages, RingOfTwoCopiedWhileTheWindowHoldsOne) {
    view::Pages pages(4, 3);
    EXPECT_TRUE(pages.ring(0).isNull() && pages.ring(1).isNull()) << "made when first written";
    std::vector<std::uint8_t> white(12, 255), mid(12, 128), dark(12, 9);
    auto first = pages.widen(white);
    ASSERT_TRUE(first);
    EXPECT_EQ(pages.next(), 1u);
    auto second = pages.widen(mid);
    ASSERT_TRUE(second);
    EXPECT_EQ(pages.next(), 0u);
    // The window still holds the first image: writing the ring's slot again
    // must not change what it shows.
    auto third = pages.widen(dark);
    ASSERT_TRUE(third);
    EXPECT_EQ(pixel_of_page(*first, 3, 2), page_grey(255));
    EXPECT_EQ(pixel_of_page(*second, 3, 2), page_grey(128));
    EXPECT_EQ(pixel_of_page(*third, 3, 2), page_grey(9));

    auto bad = pages.widen(std::vector<std::uint8_t>(11, 0));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().text(), "the page is 4 by 3, which is 12 bytes, and 11 arrived");

    pages.stale = true;
    pages.resize(4, 3);
    EXPECT_EQ(pages.next(), 1u) << "the same size keeps the ring and its index";
    EXPECT_TRUE(pages.stale);
    pages.resize(3, 4);
    EXPECT_EQ(pages.next(), 0u);
    EXPECT_FALSE(pages.stale);
    EXPECT_TRUE(pages.ring(1).isNull());
    const auto resized = pages.widen(std::vector<std::uint8_t>(12, 1));
    ASSERT_TRUE(resized);
    EXPECT_EQ(resized->size(), QSize(3, 4));
    EXPECT_EQ(pixel_of_page(*resized, 2, 3), page_grey(1));
}

TEST(PageImages, TheSamePageAgainKeepsTheShownImage) {
    view::Pages pages(5, 4);
    const auto page = ramp(5, 4);
    auto shown = pages.widen(page);
    ASSERT_TRUE(shown);
    auto again = pages.widen(page);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->cacheKey(), shown->cacheKey()) << "the window is handed the image it shows";
    EXPECT_TRUE(pages.ring(1).isNull()) << "no second image of the same pixels";
    EXPECT_EQ(pages.next(), 1u);

    // A page that differs from its third row on shares the rows above it
    // with the shown one and is written whole into the other image.
    for (const std::uint32_t from : {0u, 2u, 3u}) {
        std::vector<std::uint8_t> next = page;
        next[from * 5 + 4] = static_cast<std::uint8_t>(next[from * 5 + 4] ^ 0x80);
        const std::vector<std::uint8_t> before = page;
        auto turned = pages.widen(next);
        ASSERT_TRUE(turned);
        EXPECT_NE(turned->cacheKey(), shown->cacheKey());
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) {
                EXPECT_EQ(pixel_of_page(*turned, x, y), page_grey(next[y * 5 + x])) << from << ": " << x << "," << y;
                EXPECT_EQ(pixel_of_page(*shown, x, y), page_grey(before[y * 5 + x])) << "the shown one is untouched";
            }
        // Back to the first page for the next case.
        shown = pages.widen(page);
        ASSERT_TRUE(shown);
    }
}

TEST(PageImages, MarksAndPicturesOnACopy) {
    const std::uint32_t w = 6, h = 4;
    view::Pages pages(w, h);
    const std::vector<std::uint8_t> engine_page(w * h, 255);
    const auto before = engine_page;
    using Op = velmar_reader::marks::PageOp;
    auto img = pages.image_with_pictures(engine_page, {{Op::Invert, {0, 0, 2, 1}}}, false, {{4, 2, 9, 9}});
    ASSERT_TRUE(img);
    EXPECT_EQ(engine_page, before) << "the engine's page is left as it was";
    EXPECT_EQ(pixel_of_page(*img, 0, 0), page_grey(0));  // the selection, inverted
    EXPECT_EQ(pixel_of_page(*img, 2, 0), page_grey(255));
    EXPECT_EQ(pixel_of_page(*img, 5, 3), page_grey(0));  // the picture, turned back
    EXPECT_EQ(pixel_of_page(*img, 3, 3), page_grey(255));
    auto wrong = pages.image_with_pictures(std::vector<std::uint8_t>(5), {}, true, {});
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error().text(), "the page is 6 by 4, which is 24 bytes, and 5 arrived");
    // With nothing to add, the page is widened as it is.
    auto plain = pages.image_with_pictures(ramp(w, h), {}, false, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(pixel_of_page(*plain, 5, 3), page_grey(static_cast<std::uint8_t>(23 * 7)));
}

TEST(PreviewPane, CutFromThePageAndWhiteBelowIt) {
    // A 100 x 258 page: the pane starts at (96, 256), so it sees four
    // columns and two rows of the page, then white.
    const std::uint32_t pw = 100, ph = 258;
    std::vector<std::uint8_t> g(pw * ph, 50);
    const auto img = view::Panes::crop_with_pictures(6, 4, g, pw, ph, {{97, 257, 1, 10}});
    EXPECT_EQ(grey_at(img, 0, 0), 50);
    EXPECT_EQ(grey_at(img, 3, 1), 50);
    EXPECT_EQ(grey_at(img, 1, 1), 205) << "inside a picture the page is inverted";
    EXPECT_EQ(grey_at(img, 4, 0), 255) << "right of the page";
    EXPECT_EQ(grey_at(img, 0, 2), 255) << "below the page";
    EXPECT_EQ(grey_at(img, 1, 3), 0) << "a picture reaching below the page shows black";
}

TEST(PictureCard, AreaAverageShrinksAndRepeatsToEnlarge) {
    const std::vector<std::uint8_t> two_by_two = {0, 100, 200, 255};
    const auto big = view::Card::scale(4, 4, two_by_two, 2, 2);
    EXPECT_EQ(grey_at(big, 0, 0), 0);
    EXPECT_EQ(grey_at(big, 1, 1), 0);
    EXPECT_EQ(grey_at(big, 2, 0), 100);
    EXPECT_EQ(grey_at(big, 3, 3), 255);
    const auto small = view::Card::scale(1, 1, two_by_two, 2, 2);
    EXPECT_EQ(grey_at(small, 0, 0), 138) << "(0 + 100 + 200 + 255) / 4, cut";
    const auto short_buffer = view::Card::scale(2, 1, std::vector<std::uint8_t>{10}, 2, 1);
    EXPECT_EQ(grey_at(short_buffer, 0, 0), 10);
    EXPECT_EQ(grey_at(short_buffer, 1, 0), 255) << "no source byte within the buffer";
    const auto empty = view::Card::scale(2, 2, {}, 0, 0);
    EXPECT_EQ(grey_at(empty, 1, 1), 255);
}

TEST(Thumbnail, SizeMustMatch) {
    auto ok = view::Thumb::image(ramp(3, 2), 3, 2);
    ASSERT_TRUE(ok);
    EXPECT_EQ(grey_at(*ok, 2, 1), 35);
    auto zero = view::Thumb::image({}, 0, 5);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().text(), "the cover is 0 by 5, which is 0 bytes, and 0 arrived");
    EXPECT_EQ(view::Thumb::image(ramp(3, 2), 2, 2).error().text(),
              "the cover is 2 by 2, which is 4 bytes, and 6 arrived");
}

}  // namespace
