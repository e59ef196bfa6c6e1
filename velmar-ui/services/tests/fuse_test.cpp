#include "velmar_ui/services/fuse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fuse = velmar_ui::fuse;
using velmar_ui::geom::Geom;

TEST(Fuse, BandRows) {
    const Geom kobo{1264, 1680};
    EXPECT_EQ(fuse::rows(kobo, true, false, false), (fuse::Rows{221, 1632}));
    EXPECT_EQ(fuse::rows(kobo, false, true, true), (fuse::Rows{48, 1562}));
    EXPECT_EQ(fuse::rows(kobo, true, true, true), (fuse::Rows{117, 1562}));
    EXPECT_EQ(fuse::rows(kobo, true, true, false), (fuse::Rows{221, 1465}));
    // A window shorter than the bands: top limited to it, bottom below top.
    EXPECT_EQ(fuse::rows(Geom{100, 200}, true, true, false), (fuse::Rows{200, 200}));
    EXPECT_EQ(fuse::rows(Geom{100, 30}, false, false, false), (fuse::Rows{30, 30}));
}

TEST(Fuse, MarginsArePaper) {
    const std::size_t w = 4;
    std::vector<std::uint8_t> page(w * 10, 255);
    page[w * 5 + 1] = 0;  // between the bands
    EXPECT_TRUE(fuse::margins_are_paper(page, w, 2, 8));
    page[w * 1 + 3] = 254;  // in the top band
    EXPECT_FALSE(fuse::margins_are_paper(page, w, 2, 8));
    page[w * 1 + 3] = 255;
    page[w * 9] = 0;  // in the bottom band
    EXPECT_FALSE(fuse::margins_are_paper(page, w, 2, 8));
    EXPECT_TRUE(fuse::margins_are_paper(page, w, 2, 20));
    // With the bands meeting, every row counts.
    page[w * 9] = 255;
    EXPECT_FALSE(fuse::margins_are_paper(page, w, 4, 1));
    page[w * 5 + 1] = 255;
    EXPECT_TRUE(fuse::margins_are_paper(page, w, 4, 1));
    EXPECT_FALSE(fuse::margins_are_paper(page, 0, 2, 8));
}

TEST(Fuse, OneDarkByteAnywhereInAWideMarginCounts) {
    // Rows of 21 bytes: margins of several eight-byte steps and a tail.
    const std::size_t w = 21;
    std::vector<std::uint8_t> page(w * 6, 255);
    std::fill(page.begin() + 2 * w, page.begin() + 4 * w, 0);  // the text rows
    EXPECT_TRUE(fuse::margins_are_paper(page, w, 2, 4));
    for (const std::size_t at :
         {std::size_t{0}, std::size_t{7}, std::size_t{8}, 2 * w - 1, 4 * w, 5 * w + 9, 6 * w - 1}) {
        page[at] = 254;
        EXPECT_FALSE(fuse::margins_are_paper(page, w, 2, 4)) << at;
        page[at] = 255;
    }
}

TEST(Fuse, QuantisesTheRowsBetweenTheBands) {
    const std::size_t w = 4;
    std::vector<std::uint8_t> grey = {8,   9, 246, 247,               // row 0: a band
                                      8,   9, 246, 247,               // rows 1 and 2 are converted
                                      255, 0, 100, 128, 1, 2, 3, 4};  // row 3: a band
    std::vector<std::uint16_t> frame(grey.size(), 0x1234);
    fuse::fuse(grey, frame, w, 1, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(grey.begin() + 4, grey.begin() + 12),
              (std::vector<std::uint8_t>{0, 17, 238, 255, 255, 0, 102, 136}));
    EXPECT_EQ(frame[4], 0x0000);
    EXPECT_EQ(frame[5], (2u << 11) | (4u << 5) | 2u);
    EXPECT_EQ(frame[7], 0xFFFF);
    EXPECT_EQ(frame[8], 0xFFFF);
    // The band rows are left alone in both pictures.
    EXPECT_EQ(grey[0], 8);
    EXPECT_EQ(grey[15], 4);
    EXPECT_EQ(frame[0], 0x1234);
    EXPECT_EQ(frame[12], 0x1234);
    // A frame with fewer rows limits the conversion.
    std::vector<std::uint16_t> short_frame(w * 2, 0x1234);
    std::vector<std::uint8_t> g2(w * 4, 9);
    std::vector<std::uint16_t> short_copy(w, 0x1234);
    fuse::fuse(g2, short_frame, w, 1, 4, short_copy);
    EXPECT_EQ(g2[4], 17);
    EXPECT_EQ(g2[8], 9);
    // A copy smaller than the frame is not written.
    EXPECT_EQ(short_copy, std::vector<std::uint16_t>(w, 0x1234));
}

TEST(Fuse, EveryByteValueInAWideBandMatchesTheRounding) {
    // Rows wide enough for the vector steps, with an odd width so the last
    // pixels of the band take the one-at-a-time tail.
    const std::size_t w = 37;
    std::vector<std::uint8_t> grey(w * 10);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7);
    const std::vector<std::uint8_t> before = grey;
    std::vector<std::uint16_t> frame(grey.size(), 0x1234);
    std::vector<std::uint16_t> copy(grey.size(), 0x1234);
    fuse::fuse(grey, frame, w, 1, 9, copy);
    EXPECT_EQ(copy, frame);
    std::array<bool, 256> seen{};
    for (std::size_t i = 0; i < grey.size(); ++i) {
        const bool band = i < w || i >= 9 * w;
        if (band) {
            EXPECT_EQ(grey[i], before[i]) << i;
            EXPECT_EQ(frame[i], 0x1234) << i;
            continue;
        }
        seen[before[i]] = true;
        const unsigned q = 17u * ((before[i] + 8u) / 17u);
        ASSERT_EQ(grey[i], q) << "grey " << unsigned{before[i]} << " at " << i;
        ASSERT_EQ(frame[i], ((q >> 3) << 11) | ((q >> 2) << 5) | (q >> 3)) << "grey " << unsigned{before[i]};
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 256);
}

// The one-write way must put the same pixels into the panel as fuse puts
// into the frame, for every byte value, across runs of paper broken by a
// single dark byte at each place of a vector step, and leave the grey and
// the band rows alone.
TEST(Fuse, ToPanelWritesWhatFuseWritesAndOnlyThere) {
    const std::size_t w = 37;
    std::vector<std::uint8_t> grey(w * 40, 255);
    for (std::size_t i = 0; i < 256; ++i) grey[w + i] = static_cast<std::uint8_t>(i);
    for (std::size_t k = 0; k < 16; ++k) grey[w * 20 + 16 * k + k] = 254 - static_cast<std::uint8_t>(k * 9);
    const std::vector<std::uint8_t> before = grey;
    std::vector<std::uint16_t> panel(grey.size(), 0x1234);
    fuse::to_panel(grey, panel, w, 1, 39);
    EXPECT_EQ(grey, before);
    std::vector<std::uint8_t> rounded = grey;
    std::vector<std::uint16_t> frame(grey.size(), 0x1234);
    fuse::fuse(rounded, frame, w, 1, 39);
    EXPECT_EQ(panel, frame);
    EXPECT_EQ(panel[0], 0x1234);
    EXPECT_EQ(panel[39 * w], 0x1234);
    // A panel shorter than the grey limits the rows written.
    std::vector<std::uint16_t> short_panel(w * 2, 0x1234);
    fuse::to_panel(grey, short_panel, w, 1, 39);
    EXPECT_EQ(short_panel[w], frame[w]);
    EXPECT_EQ(short_panel[0], 0x1234);
}

// The rounding that notes its ink writes what the plain one writes, and
// names exactly the blocks of 8 x 8 band pixels that hold a grey under
// 255 (one that rounds to white among them), from the band's first row, on
// a band whose width and height are not multiples of eight.
TEST(Fuse, ToPanelNotesTheBlocksThatHoldInk) {
    const std::size_t w = 45;
    const std::uint32_t top = 3, bottom = 32;
    std::mt19937 rng(7);
    std::vector<std::uint8_t> grey(w * 36, 255);
    for (int k = 0; k < 40; ++k) grey[rng() % grey.size()] = static_cast<std::uint8_t>(rng() % 256);
    // Faint enough to round to paper, still ink to the record.
    grey[std::size_t{top + 17} * w + 44] = 252;
    std::vector<std::uint16_t> plain(grey.size(), 0x1234), noted(grey.size(), 0x1234);
    fuse::to_panel(grey, plain, w, top, bottom);
    velmar_ui::fb::Blocks ink;
    ink.reset(80, 8, true);  // whatever it held is replaced
    fuse::to_panel(grey, noted, w, top, bottom, ink);
    EXPECT_EQ(noted, plain);
    ASSERT_EQ(ink.cols, 6u);
    ASSERT_EQ(ink.rows, 4u);
    std::size_t set = 0;
    for (std::uint32_t row = 0; row < ink.rows; ++row) {
        for (std::uint32_t col = 0; col < ink.cols; ++col) {
            bool any = false;
            for (std::uint32_t y = top + row * 8; y < std::min(top + row * 8 + 8, bottom); ++y)
                for (std::size_t x = col * 8; x < std::min<std::size_t>(col * 8 + 8, w); ++x) any |= grey[y * w + x] != 255;
            EXPECT_EQ(ink.test(col, row), any) << col << "," << row;
            set += any;
        }
    }
    EXPECT_TRUE(ink.test(5, 2)) << "the faint grey";
    EXPECT_GT(set, 5u);
    EXPECT_LT(set, 24u);
}

// Turn after turn, the way that writes only where either page has ink must
// leave the panel exactly as the whole band written afresh would, and
// answer a rectangle that holds every pixel that changed on the glass. The
// pages are lines of ink at random columns and rows (one that ends in the
// row's last, partial step of sixteen), greys either side of the last one
// that rounds to ink (246) and the first that rounds to paper (247), and
// rows of paper; one page is paper throughout.
TEST(Fuse, ToPanelWithItsRecordWritesOnlyWhatChanged) {
    const std::size_t w = 61, h = 30;
    const std::uint32_t top = 3, bottom = 27;
    std::mt19937 random(7);
    const auto page = [&](int n) {
        std::vector<std::uint8_t> grey(w * h, 255);
        if (n == 4) return grey;
        for (std::size_t y = 0; y < h; ++y) {
            if (random() % 3 == 0) continue;
            const std::size_t from = random() % w, to = std::min(w, from + 1 + random() % 30);
            for (std::size_t x = from; x < to; ++x) {
                const unsigned pick = random() % 4;
                grey[y * w + x] = pick == 0 ? 0 : pick == 1 ? 246 : pick == 2 ? 247 : 120;
            }
        }
        if (n == 2) grey[10 * w + w - 1] = 0;  // the row's last column alone
        return grey;
    };
    std::vector<std::uint16_t> panel(w * h, 0x1234);
    fuse::Ink shown;
    for (int n = 0; n < 12; ++n) {
        const auto grey = page(n);
        const std::vector<std::uint16_t> was = panel;
        const auto changed = fuse::to_panel(grey, panel, w, top, bottom, shown);
        std::vector<std::uint16_t> fresh(w * h, 0x1234);
        fuse::to_panel(grey, fresh, w, top, bottom);
        ASSERT_EQ(shown.steps.size(), bottom - top) << "one word of steps a row";
        for (std::size_t y = 0; y < h; ++y)
            for (std::size_t x = 0; x < w; ++x) {
                const std::size_t i = y * w + x;
                if (y < top || y >= bottom) {
                    ASSERT_EQ(panel[i], 0x1234) << "outside the band at " << x << "," << y;
                    continue;
                }
                ASSERT_EQ(panel[i], fresh[i]) << "page " << n << " at " << x << "," << y;
                const bool inside =
                    x >= changed.x && x < changed.x + changed.width && y >= changed.y && y < changed.y + changed.height;
                if (panel[i] != was[i]) {
                    ASSERT_TRUE(inside) << "page " << n << " changed " << x << "," << y;
                }
            }
        if (n == 0) {
            // Nothing known of the panel before: the whole band.
            EXPECT_EQ(changed, (velmar_ui::geom::Rect{0, top, static_cast<std::uint32_t>(w), bottom - top}));
        }
        if (n == 4) {
            // Paper after paper: nothing to write, nothing to send.
            EXPECT_EQ(fuse::to_panel(grey, panel, w, top, bottom, shown), velmar_ui::geom::Rect{});
            EXPECT_EQ(panel, fresh);
        }
    }
    // A record of another band is no record: every column is written again.
    shown.steps.resize(3);
    std::fill(panel.begin(), panel.end(), 0x1234);
    const auto grey = page(1);
    EXPECT_EQ(fuse::to_panel(grey, panel, w, top, bottom, shown),
              (velmar_ui::geom::Rect{0, top, static_cast<std::uint32_t>(w), bottom - top}));
    std::vector<std::uint16_t> fresh(w * h, 0x1234);
    fuse::to_panel(grey, fresh, w, top, bottom);
    EXPECT_EQ(panel, fresh);
}

// Between two pages only the steps of sixteen columns that hold ink on
// either are written: a step that is paper on both keeps what the panel has
// there (marked here to show it is not touched), and the changed part spans
// the steps written. A row wider
// than 64 steps (1030 columns, the last step six wide) takes two words.
TEST(Fuse, ToPanelLeavesStepsOfPaperOnBothPagesAlone) {
    const std::size_t w = 1030, h = 6;
    const std::uint32_t top = 1, bottom = 5;
    std::vector<std::uint8_t> first(w * h, 255), second(w * h, 255);
    first[2 * w + 20] = 0;     // step 1, first page only
    first[2 * w + 600] = 0;    // step 37, first page only
    second[2 * w + 40] = 246;  // step 2, second page only
    first[3 * w + 1029] = 10;  // the last, narrow step, first page only
    std::vector<std::uint16_t> panel(w * h, 0x1234);
    fuse::Ink shown;
    (void)fuse::to_panel(first, panel, w, top, bottom, shown);
    ASSERT_EQ(shown.steps.size(), (bottom - top) * 2u);
    constexpr std::uint16_t kMark = 0x0F0F;
    // Between the row's inks, in a row's narrow last step's neighbour, in a
    // row of paper.
    const std::size_t marks[] = {2 * w + 300, 3 * w + 250, 3 * w + 1020, 4 * w + 500};
    for (const std::size_t at : marks) panel[at] = kMark;
    const auto changed = fuse::to_panel(second, panel, w, top, bottom, shown);
    EXPECT_EQ(changed, (velmar_ui::geom::Rect{16, 2, static_cast<std::uint32_t>(w - 16), 2}));
    for (const std::size_t at : marks) EXPECT_EQ(panel[at], kMark) << at;
    EXPECT_EQ(panel[2 * w + 20], 0xFFFF) << "the first page's ink is gone";
    EXPECT_EQ(panel[2 * w + 600], 0xFFFF);
    EXPECT_EQ(panel[3 * w + 1029], 0xFFFF);
    EXPECT_NE(panel[2 * w + 40], 0xFFFF) << "the second page's ink is there";
    // The same page again writes its one step of ink, no more.
    EXPECT_EQ(fuse::to_panel(second, panel, w, top, bottom, shown), (velmar_ui::geom::Rect{32, 2, 16, 1}));
}

// The band written by two sides at once is the band written whole: the
// same panel, the same changed rectangle, the same record, turn after turn,
// whichever side runs first (the other then finds nothing left) or whether
// they run side by side on two threads, each taking pieces from its end.
// The band is tall enough for many pieces. Pages with ink in one half alone
// show that the rectangle's rows come from the rows that have it (each after
// a page of paper); bands of one, two and three rows split where there is
// little to split.
TEST(Fuse, ToPanelByTwoSidesIsToPanelWhole) {
    const std::size_t w = 70, h = 160;
    std::mt19937 random(11);
    const auto page = [&](int n, std::uint32_t top, std::uint32_t bottom) {
        std::vector<std::uint8_t> grey(w * h, 255);
        const std::uint32_t mid = top + (bottom - top) / 2;
        for (std::size_t y = 0; y < h; ++y) {
            if (n % 6 == 2 && y >= mid) continue;  // ink above the middle alone
            if (n % 6 == 4 && y < mid) continue;   // ink below it alone
            if (n % 6 == 1 || n % 6 == 3 || random() % 3 == 0) continue;  // paper
            const std::size_t from = random() % w, to = std::min(w, from + 1 + random() % 40);
            for (std::size_t x = from; x < to; ++x) grey[y * w + x] = static_cast<std::uint8_t>(random() % 256);
        }
        return grey;
    };
    const fuse::Both side_by_side = [](const std::function<void()>& beside, const std::function<void()>& here) {
        std::thread other(beside);
        here();
        other.join();
    };
    const fuse::Both here_first = [](const std::function<void()>& beside, const std::function<void()>& here) {
        here();
        beside();
    };
    const fuse::Both beside_first = [](const std::function<void()>& beside, const std::function<void()>& here) {
        beside();
        here();
    };
    const std::vector<std::pair<const fuse::Both*, std::string>> ways = {
        {&side_by_side, "side by side"}, {&here_first, "here first"}, {&beside_first, "beside first"}};
    for (const auto& [top, bottom] : {std::pair{4u, 156u}, std::pair{3u, 136u}, std::pair{10u, 11u},
                                      std::pair{10u, 12u}, std::pair{10u, 13u}, std::pair{0u, 160u}}) {
        for (const auto& [both, way] : ways) {
            std::vector<std::uint16_t> whole(w * h, 0x1234), sides(w * h, 0x1234);
            fuse::Ink whole_ink, sides_ink;
            for (int n = 0; n < 12; ++n) {
                const auto grey = page(n, top, bottom);
                const auto expected = fuse::to_panel(grey, whole, w, top, bottom, whole_ink);
                const auto got = fuse::to_panel(grey, sides, w, top, bottom, sides_ink, *both);
                const std::string at = "band " + std::to_string(top) + ".." + std::to_string(bottom) + ", page " +
                                       std::to_string(n) + ", " + way;
                ASSERT_EQ(got, expected) << at;
                ASSERT_EQ(sides, whole) << at;
                ASSERT_EQ(sides_ink.steps, whole_ink.steps) << at;
                // After a page of paper, what changed is the one half's.
                const std::uint32_t mid = top + (bottom - top) / 2;
                if (n % 6 == 2 && bottom - top >= 4) {
                    EXPECT_GT(got.height, 0u) << at;
                    EXPECT_LE(got.y + got.height, mid) << at;
                }
                if (n % 6 == 4 && bottom - top >= 4) {
                    EXPECT_GT(got.height, 0u) << at;
                    EXPECT_GE(got.y, mid) << at;
                }
            }
        }
    }
}
