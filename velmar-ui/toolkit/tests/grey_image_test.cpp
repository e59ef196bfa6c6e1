/*
 * Checks how grey values, one byte a pixel, become an RGB888 image, including short, empty and
 * odd-width input.
 */
#include "velmar_ui/toolkit/grey_image.h"

#include <gtest/gtest.h>

namespace {

TEST(GreyImage, RgbBufferOfAShortPicture) {
    orvell_formats::face::Grey g;
    // Three values for a 2 x 2 picture: they fill it row by row, and the fourth pixel, which has
    // no value, comes out black.
    g.pixels = {10, 20, 30};
    g.width = 2;
    g.height = 2;
    const QImage im = velmar_ui::grey::rgb_buffer(g);
    ASSERT_EQ(im.size(), QSize(2, 2));
    EXPECT_EQ(im.format(), QImage::Format_RGB888);
    EXPECT_EQ(im.pixel(0, 0), qRgb(10, 10, 10));
    EXPECT_EQ(im.pixel(1, 0), qRgb(20, 20, 20));
    EXPECT_EQ(im.pixel(0, 1), qRgb(30, 30, 30));
    EXPECT_EQ(im.pixel(1, 1), qRgb(0, 0, 0));

    orvell_formats::face::Grey empty;
    EXPECT_TRUE(velmar_ui::grey::rgb_buffer(empty).isNull());
    // Odd widths: rows of three bytes a pixel with no padding.
    orvell_formats::face::Grey odd{std::vector<std::uint8_t>(3 * 5, 77), 3, 5};
    const QImage o = velmar_ui::grey::rgb_buffer(odd);
    EXPECT_EQ(o.pixel(2, 4), qRgb(77, 77, 77));
}

}  // namespace
