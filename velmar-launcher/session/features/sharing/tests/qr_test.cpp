/*
 * Checks the QR encoder from three sides: the symbol's own format bits, the penalty score of each
 * mask, and an outside reader, zbarimg, that must return the encoded text. The lengths tested sit
 * on the edges where the version changes, and 63 bytes is one past the limit. text_of supplies the
 * same text for a given length each time, so the expected sizes and messages can be written out.
 */
#include "features/sharing/qr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "orvell_formats/png.h"

namespace {

using velmar_launcher::qr::QrCode;

// The address is 25 bytes, so a smaller n gives a prefix of it (1 gives "h"), while 40 adds 15
// letters starting with z, since 25 % 26 is 25.
std::string text_of(std::size_t n) {
    std::string s = "http://192.168.1.20:8080/";
    while (s.size() < n) s += static_cast<char>('a' + s.size() % 26);
    return s.substr(0, n);
}

// Reads the 15 format bits of the first copy back, undoes the fixed mask
// and returns (level bits, mask).
std::pair<int, int> format_of(const QrCode& q) {
    std::uint32_t bits = 0;
    auto put = [&](int i, bool d) { bits |= (d ? 1u : 0u) << i; };
    // Lowest bit first, down column 8 and then left along row 8. Row 6 and column 6 are stepped
    // over because the timing pattern runs there.
    for (int i = 0; i <= 5; ++i) put(i, q.module(i, 8));
    put(6, q.module(7, 8));
    put(7, q.module(8, 8));
    put(8, q.module(8, 7));
    for (int i = 9; i < 15; ++i) put(i, q.module(8, 14 - i));
    bits ^= 0x5412;
    // The top two bits are the level and the next three the mask; the ten below are error
    // correction and are dropped. Level M with mask 5 gives (0, 5).
    return {static_cast<int>(bits >> 13), static_cast<int>((bits >> 10) & 7)};
}

std::pair<int, int> second_format_of(const QrCode& q) {
    std::uint32_t bits = 0;
    auto put = [&](int i, bool d) { bits |= (d ? 1u : 0u) << i; };
    // The second copy is split: bits 0 to 7 run leftwards from the right edge of row 8, bits 8 to
    // 14 down column 8 to the bottom edge. For size 21 these are columns 20 to 13 and rows 14 to
    // 20.
    for (int i = 0; i < 8; ++i) put(i, q.module(8, q.size - 1 - i));
    for (int i = 8; i < 15; ++i) put(i, q.module(q.size - 15 + i, 8));
    bits ^= 0x5412;
    return {static_cast<int>(bits >> 13), static_cast<int>((bits >> 10) & 7)};
}

TEST(QrCode, VersionFollowsTheLengthUpTo62Bytes) {
    struct Case {
        std::size_t bytes;
        std::uint32_t version;
        std::uint32_t picture;
    };
    // The picture is a whole number of pixels a module, with eight quiet modules added to the
    // side: 13 x (21 + 8) = 377, 12 x 33 = 396, 10 x 37 = 370 and 9 x 41 = 369.
    for (Case c : std::vector<Case>{{1, 1, 377}, {14, 1, 377}, {15, 2, 396}, {40, 3, 370}, {62, 4, 369}}) {
        auto q = QrCode::encode(text_of(c.bytes));
        ASSERT_TRUE(q) << c.bytes;
        EXPECT_EQ(q->version, c.version) << c.bytes;
        EXPECT_EQ(q->size, 4 * c.version + 17);
        auto img = velmar_launcher::qr::qr_image(text_of(c.bytes));
        ASSERT_TRUE(img);
        EXPECT_EQ(img->width, c.picture);
        EXPECT_EQ(img->height, c.picture);
        EXPECT_EQ(img->pixels.size(), std::size_t{c.picture} * c.picture * 3);
        // Both format copies agree and name level M and the chosen mask.
        EXPECT_EQ(format_of(*q), std::make_pair(0, static_cast<int>(q->mask)));
        EXPECT_EQ(second_format_of(*q), format_of(*q));
        // This module is dark in every symbol, just above the lower part of the second format
        // copy.
        EXPECT_TRUE(q->module(q->size - 8, 8));
    }
}

TEST(QrCode, TooLongTextFailsAndDrawsNothing) {
    auto q = QrCode::encode(text_of(63));
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().text(), "63 bytes will not fit in a version 4 QR code at level M, which holds 62");
    std::optional<velmar_launcher::qr::RgbImage> img;
    auto lines = orvell_testing::said([&] { img = velmar_launcher::qr::qr_image(text_of(63)); });
    EXPECT_FALSE(img);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "velmar-launcher2: share: cannot draw a code for " + text_of(63) +
                            ": 63 bytes will not fit in a version 4 QR code at level M, which holds 62");
    EXPECT_FALSE(velmar_launcher::qr::qr_image(""));
}

TEST(QrCode, ChosenMaskHasTheLowestScoreAndTiesGoLow) {
    for (std::string text : {std::string("HELLO WORLD 2026"), text_of(1), text_of(40), text_of(62)}) {
        auto q = QrCode::encode(text);
        ASSERT_TRUE(q);
        std::uint32_t chosen = velmar_launcher::qr::penalty(q->modules, q->size);
        for (std::uint32_t m = 0; m < 8; ++m) {
            auto other = QrCode::encode_masked(text, m);
            ASSERT_TRUE(other);
            EXPECT_EQ(other->mask, m);
            std::uint32_t score = velmar_launcher::qr::penalty(other->modules, other->size);
            // A lower mask with an equal score would have won the tie, so it must score strictly
            // more. If mask 3 was chosen, 0 to 2 must be worse, while 4 to 7 may be equal.
            if (m < q->mask)
                EXPECT_GT(score, chosen) << text << " mask " << m;
            else
                EXPECT_GE(score, chosen) << text << " mask " << m;
        }
    }
}

TEST(QrCode, ZbarimgReadsBackTheSameBytes) {
    if (!orvell_testing::have("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    orvell_testing::TempDir dir;
    for (std::size_t n : {1u, 14u, 15u, 40u, 62u}) {
        std::string text = text_of(n);
        auto img = velmar_launcher::qr::qr_image(text);
        ASSERT_TRUE(img);
        std::vector<std::uint8_t> grey(img->width * img->height);
        // One channel is enough for a black and white picture; pixel i starts at byte 3 * i.
        for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = img->pixels[i * 3];
        auto png = orvell_formats::png::grey(grey, img->width, img->height);
        ASSERT_TRUE(png);
        auto file = dir.file("code" + std::to_string(n) + ".png", *png);
        // All symbologies are switched off before QR is switched on, so no other kind of code can
        // be reported.
        auto out = orvell_testing::run("zbarimg --quiet --raw -Sdisable -Sqrcode.enable " +
                                       orvell_testing::sh(file.string()) + " 2>/dev/null");
        ASSERT_TRUE(out) << n;
        // zbarimg ends each result with a newline.
        EXPECT_EQ(*out, text + "\n") << n;
    }
}

}  // namespace
