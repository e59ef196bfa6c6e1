/*
 * Checks the reduction of 8-bit grey pictures to sixteen levels 17 apart: dithering inside a
 * photo's rectangle, plain rounding outside the photos, a count of the values in use and the
 * expansion to RGB bytes. The two lookup tables are pinned first, and the flat-grey test then
 * takes its expected pixels from the offset table. Both pixel passes work in place on a buffer
 * given by pointer, length and stride. Several pictures are filled with 100, which lies between
 * the levels 85 and 102, so a pixel still at 100 was left alone.
 */
#include "velmar_ui/panel/grey.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

namespace grey = velmar_ui::grey;
using velmar_ui::fb::Rect;

TEST(Grey, TablesAreTheLevelsAndTheBayerOffsets) {
    EXPECT_EQ(grey::kNearestLevel[0], 0);
    EXPECT_EQ(grey::kNearestLevel[8], 0);
    EXPECT_EQ(grey::kNearestLevel[9], 17);
    EXPECT_EQ(grey::kNearestLevel[25], 17);
    EXPECT_EQ(grey::kNearestLevel[26], 34);
    EXPECT_EQ(grey::kNearestLevel[246], 238);
    EXPECT_EQ(grey::kNearestLevel[247], 255);
    EXPECT_EQ(grey::kNearestLevel[255], 255);
    const std::array<std::int8_t, 8> first{-8, 0, -6, 2, -8, 1, -6, 3};
    EXPECT_EQ(grey::kDitherOffset[0], first);
    int lo = 99, hi = -99;
    for (auto& row : grey::kDitherOffset)
        for (auto v : row) lo = std::min<int>(lo, v), hi = std::max<int>(hi, v);
    EXPECT_EQ(lo, -8);
    EXPECT_EQ(hi, 8);
}

TEST(Grey, DitherOfFlatMidGreyUsesTheTwoNeighbouringLevels) {
    const std::size_t stride = 16, rows = 16;
    std::vector<std::uint8_t> img(stride * rows, 128);
    grey::dither_photo(img.data(), img.size(), stride, Rect{0, 0, 16, 16});
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t c = 0; c < stride; ++c) {
            // The midpoint of 119 and 136 is 127.5. An offset of -1 gives 127 and so 119, while an
            // offset of 0 leaves 128, which already rounds up to 136.
            const int offset = grey::kDitherOffset[r % 8][c % 8];
            EXPECT_EQ(img[r * stride + c], offset < 0 ? 119 : 136) << r << "," << c;
        }
    }
}

TEST(Grey, DitherPatternIsAnchoredToTheImageNotTheRectangle) {
    const std::size_t stride = 20;
    std::vector<std::uint8_t> whole(stride * 20, 100), part(stride * 20, 100);
    grey::dither_photo(whole.data(), whole.size(), stride, Rect{0, 0, 20, 20});
    // The corner (3, 5) is off the 8 by 8 grid, so a pattern restarted at the rectangle would be
    // shifted against the one in the whole picture.
    grey::dither_photo(part.data(), part.size(), stride, Rect{3, 5, 7, 6});
    for (std::size_t r = 5; r < 11; ++r)
        for (std::size_t c = 3; c < 10; ++c) EXPECT_EQ(part[r * stride + c], whole[r * stride + c]);
    EXPECT_EQ(part[0], 100);  // outside the rectangle: untouched
}

TEST(Grey, DitherClipsToStrideAndImage) {
    const std::size_t stride = 10;
    std::vector<std::uint8_t> img(stride * 4, 100);
    auto before = img;
    grey::dither_photo(img.data(), img.size(), stride, Rect{10, 0, 5, 5});  // starts at the stride
    grey::dither_photo(img.data(), img.size(), 0, Rect{0, 0, 5, 5});
    grey::dither_photo(img.data(), img.size(), stride, Rect{0, 0, 0, 5});
    EXPECT_EQ(img, before);

    // Width cut at the stride; the rows below the image are not touched.
    grey::dither_photo(img.data(), img.size() - 1, stride, Rect{8, 2, 100, 100});
    // A dithered pixel ends on a multiple of 17, which 100 is not, so a changed value shows that
    // the pass reached it.
    for (std::size_t c = 8; c < 10; ++c) EXPECT_NE(img[2 * stride + c], 100);  // row 2 done
    EXPECT_EQ(img[3 * stride + 8], 100);  // row 3's last pixel lies past the length: stop
    EXPECT_EQ(img[2 * stride + 7], 100);
}

TEST(Grey, QuantiseBodyOutsideRoundsAllButThePhotos) {
    const std::size_t stride = 8;
    std::vector<std::uint8_t> img(stride * 4 + 3, 100);  // three stray bytes after the last row
    // The photo covers columns 2 to 4 of rows 1 and 2. The stray bytes belong to no full row but
    // are still rounded, 100 to 102.
    grey::quantise_body_outside(img.data(), img.size(), stride, std::vector<Rect>{{2, 1, 3, 2}});
    for (std::size_t i = 0; i < img.size(); ++i) {
        const std::size_t r = i / stride, c = i % stride;
        const bool photo = r >= 1 && r < 3 && c >= 2 && c < 5 && i < stride * 4;
        EXPECT_EQ(img[i], photo ? 100 : 102) << i;
    }

    std::vector<std::uint8_t> all(stride * 4, 100);
    grey::quantise_body_outside(all.data(), all.size(), stride, std::vector<Rect>{{0, 0, 8, 4}});
    EXPECT_EQ(all, std::vector<std::uint8_t>(stride * 4, 100));

    std::vector<std::uint8_t> none(stride * 4, 100);
    grey::quantise_body_outside(none.data(), none.size(), stride, {});
    EXPECT_EQ(none, std::vector<std::uint8_t>(stride * 4, 102));
}

TEST(Grey, QuantiseBodyOutsideConsidersOnlySixtyFourPhotos) {
    const std::size_t stride = 65;
    std::vector<std::uint8_t> img(stride, 100);
    std::vector<Rect> photos;
    // One-pixel photos side by side fill the row. The first 64 keep their pixels, and the last, at
    // column 64, is rounded like body text.
    for (std::uint32_t i = 0; i < 65; ++i) photos.push_back({i, 0, 1, 1});
    grey::quantise_body_outside(img.data(), img.size(), stride, photos);
    for (std::size_t c = 0; c < 64; ++c) EXPECT_EQ(img[c], 100);
    EXPECT_EQ(img[64], 102);
}

TEST(Grey, LevelsCountsUsedAndCommonValues) {
    std::vector<std::uint8_t> img(4000, 255);
    img[0] = img[1] = 7;
    // Common is a share of the picture, not a fixed count: one pixel in 4000 is too few and two
    // are enough, yet one in the 256-pixel ramp below also counts.
    EXPECT_EQ(grey::levels(img), (std::pair<std::uint32_t, std::uint32_t>{2, 2}));
    img[1] = 255;
    EXPECT_EQ(grey::levels(img), (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
    std::vector<std::uint8_t> ramp(256);
    std::iota(ramp.begin(), ramp.end(), 0);
    EXPECT_EQ(grey::levels(ramp), (std::pair<std::uint32_t, std::uint32_t>{256, 256}));
}

TEST(Grey, RgbBytesOfAShortPicture) {
    const std::vector<std::uint8_t> three{10, 20, 30};
    // Four pixels are asked for and three given, so the missing one comes out black; a smaller
    // size ignores the surplus.
    EXPECT_EQ(grey::rgb_bytes(three, 2, 2), (std::vector<std::uint8_t>{10, 10, 10, 20, 20, 20, 30, 30, 30, 0, 0, 0}));
    EXPECT_EQ(grey::rgb_bytes(three, 1, 2), (std::vector<std::uint8_t>{10, 10, 10, 20, 20, 20}));
    EXPECT_TRUE(grey::rgb_bytes(three, 0, 0).empty());
}

}  // namespace
