// Scaled JPEG decoding: scale choice, Exif orientation, refusals; sizes
// checked against libjpeg-turbo's own djpeg.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

extern "C" {
#include <jpeglib.h>
}

#include "helpers.h"

using namespace crengine_test;

namespace {

// An Exif APP1 payload holding one Orientation entry (or the given raw
// type and value), little- or big-endian.
std::string exif_block(int orientation, bool big_endian, int type = 3) {
    std::string b("Exif\0\0", 6);
    auto u16 = [&](unsigned v) {
        if (big_endian) {
            b += char(v >> 8);
            b += char(v & 0xFF);
        } else {
            b += char(v & 0xFF);
            b += char(v >> 8);
        }
    };
    auto u32 = [&](unsigned v) {
        if (big_endian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    b += big_endian ? "MM" : "II";
    u16(42);
    u32(8);
    u16(1);
    u16(0x0112);
    u16(unsigned(type));
    u32(1);
    u16(unsigned(orientation));
    u16(0);
    u32(0);
    return b;
}

// Writes a JPEG of w x h whose left half is black and right half white.
void write_jpeg(const std::string& path, int w, int h, const std::string& app1 = {}, bool cmyk = false) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_stdio_dest(&c, f);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = cmyk ? 4 : 1;
    c.in_color_space = cmyk ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 30, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(app1.data()), unsigned(app1.size()));
    std::vector<unsigned char> row(std::size_t(w) * std::size_t(c.input_components));
    for (int x = 0; x < w; ++x)
        for (int k = 0; k < c.input_components; ++k) row[std::size_t(x * c.input_components + k)] = x < w / 2 ? 0 : 255;
    while (c.next_scanline < c.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&c, &r, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    std::fclose(f);
}

struct Decoded {
    unsigned char* px = nullptr;
    int w = 0, h = 0, orientation = 0;
    Decoded(const std::string& path, int bw, int bh) {
        px = orvell_jpeg_scaled(path.c_str(), bw, bh, &w, &h, &orientation);
    }
    ~Decoded() { std::free(px); }
    unsigned char blue(int x, int y) const { return px[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4]; }
};

// The size djpeg gives at a scale, "1/2" and the like.
std::pair<int, int> djpeg_size(const std::string& path, const char* scale) {
    std::string cmd = std::string("djpeg -scale ") + scale + " -pnm '" + path + "' | head -c 32";
    FILE* p = ::popen(cmd.c_str(), "r");
    char buf[64] = {0};
    std::size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    buf[n] = 0;
    int w = 0, h = 0;
    std::sscanf(buf, "P%*d %d %d", &w, &h);
    return {w, h};
}

TEST(JpegScaled, PicksTheSmallestScaleThatKeepsOneAndAHalfTimes) {
    TempDir d;
    const std::string photo = d.str() + "/photo.jpg";
    write_jpeg(photo, 4000, 3000);
    Decoded a(photo, 1264, 1680);
    ASSERT_NE(a.px, nullptr);
    EXPECT_EQ(a.orientation, 1);
    EXPECT_EQ(std::make_pair(a.w, a.h), std::make_pair(2000, 1500));
    if (have("djpeg")) {
        EXPECT_EQ(std::make_pair(a.w, a.h), djpeg_size(photo, "1/2"));
    }
    // Upright and opaque: the fourth byte is 0 and the left half is dark.
    EXPECT_LT(a.blue(10, 10), 40);
    EXPECT_GT(a.blue(a.w - 10, 10), 215);
    EXPECT_EQ(a.px[3], 0);

    Decoded small(photo, 200, 150);  // 1/8 still keeps 500 x 375
    ASSERT_NE(small.px, nullptr);
    EXPECT_EQ(std::make_pair(small.w, small.h), std::make_pair(500, 375));
    if (have("djpeg")) {
        EXPECT_EQ(std::make_pair(small.w, small.h), djpeg_size(photo, "1/8"));
    }

    const std::string tiny = d.str() + "/tiny.jpg";
    write_jpeg(tiny, 40, 30);
    Decoded full(tiny, 400, 300);  // smaller than its box: full scale
    EXPECT_EQ(std::make_pair(full.w, full.h), std::make_pair(40, 30));
}

TEST(JpegScaled, TurnsPicturesUprightByTheirOrientation) {
    TempDir d;
    const std::string side = d.str() + "/side.jpg";
    // Stored 4000 wide, 3000 high, a quarter turn left: upright 3000 x 4000.
    write_jpeg(side, 4000, 3000, exif_block(6, false));
    Decoded a(side, 632, 840);
    ASSERT_NE(a.px, nullptr);
    EXPECT_EQ(a.orientation, 6);
    EXPECT_EQ(std::make_pair(a.w, a.h), std::make_pair(1500, 2000));
    // The stored left half (dark) becomes the upright top half.
    EXPECT_LT(a.blue(a.w / 2, 10), 40);
    EXPECT_GT(a.blue(a.w / 2, a.h - 10), 215);

    // Too large to turn at any scale that keeps the resolution: refused.
    Decoded big(side, 1264, 1680);
    EXPECT_EQ(big.px, nullptr);
    EXPECT_EQ(big.w, -1);
    EXPECT_EQ(big.orientation, 6);

    const std::string mm = d.str() + "/mm.jpg";
    write_jpeg(mm, 64, 32, exif_block(3, true));
    Decoded b(mm, 64, 32);
    ASSERT_NE(b.px, nullptr);
    EXPECT_EQ(b.orientation, 3);
    EXPECT_GT(b.blue(2, 2), 215);  // turned half a turn: the dark half is on the right
    EXPECT_LT(b.blue(61, 2), 40);

    for (auto [orientation, type] : {std::pair{9, 3}, std::pair{6, 4}}) {
        const std::string odd = d.str() + "/odd.jpg";
        write_jpeg(odd, 64, 32, exif_block(orientation, false, type));
        Decoded c(odd, 64, 32);
        ASSERT_NE(c.px, nullptr);
        EXPECT_EQ(c.orientation, 1) << orientation << " " << type;
        EXPECT_EQ(c.w, 64);
    }
}

TEST(JpegScaled, RefusesWhatItCannotDecode) {
    TempDir d;
    const std::string cmyk = d.str() + "/cmyk.jpg";
    write_jpeg(cmyk, 64, 64, {}, true);
    Decoded a(cmyk, 64, 64);
    EXPECT_EQ(a.px, nullptr);
    EXPECT_EQ(a.w, 0);  // left to the general decoder

    const std::string huge = d.str() + "/huge.jpg";
    write_jpeg(huge, 4000, 3000);
    Decoded b(huge, 4000, 3000);  // full scale would be 48 MB of pixels
    EXPECT_EQ(b.px, nullptr);
    EXPECT_EQ(b.w, 0);

    const std::string cut = d.str() + "/cut.jpg";
    write_jpeg(cut, 256, 256);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    Decoded c(cut, 256, 256);
    EXPECT_EQ(c.px, nullptr);
    EXPECT_EQ(c.w, -1);

    const std::string empty = d.file("empty.jpg", "");
    for (const std::string& path : {empty, d.str() + "/missing.jpg"}) {
        Decoded e(path, 10, 10);
        EXPECT_EQ(e.px, nullptr);
        EXPECT_EQ(e.w, -1);
        EXPECT_EQ(e.h, 0);
    }
}

}  // namespace
