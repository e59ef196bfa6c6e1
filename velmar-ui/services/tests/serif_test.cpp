/*
 * Checks text set from a prebuilt glyph atlas: the face tables first, then measuring, drawing and
 * wrapping on top of them. The two faces, TITLE and LINE, share one code list and one store of
 * coverage bytes, which each glyph reaches through its offset. measure and draw return the same
 * Ink for the same text, and wrap breaks lines by the ink width that measure reports, so a change
 * to the metrics shows up in all three.
 */
#include "velmar_ui/services/serif.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace serif = velmar_ui::serif;
using serif::Ink;

TEST(SerifAtlas, FacesHaveTheMetricsTheFacesAreLaidOutBy) {
    EXPECT_EQ(serif::atlas::CODES.front(), 0x20u);
    // The run from 0x20 to 0x7E fills indices 0 to 94, which is why the tests can find an ASCII
    // glyph by subtracting 0x20: 'A' is 0x41 - 0x20 = 33.
    EXPECT_EQ(serif::atlas::CODES[94], 0x7Eu);
    EXPECT_EQ(serif::atlas::CODES[95], 0xA0u);
    EXPECT_EQ(serif::atlas::CODES.back(), 0x2026u);
    EXPECT_TRUE(std::is_sorted(serif::atlas::CODES.begin(), serif::atlas::CODES.end()));

    EXPECT_EQ(serif::TITLE.size, 55.0f);
    EXPECT_EQ(serif::TITLE.cap_height, 40u);
    EXPECT_NEAR(serif::TITLE.line_height, 74.91f, 0.001f);
    EXPECT_EQ(serif::LINE.size, 29.0f);
    EXPECT_EQ(serif::LINE.cap_height, 21u);
    EXPECT_NEAR(serif::LINE.line_height, 39.498f, 0.001f);
    EXPECT_EQ(serif::TITLE.glyph_count, 198u);

    const auto& a_title = serif::TITLE.glyphs['A' - 0x20];
    EXPECT_EQ(a_title.width, 39);
    EXPECT_EQ(a_title.height, 40);
    EXPECT_EQ(a_title.ymin, 0);
    const auto& a_line = serif::LINE.glyphs['A' - 0x20];
    EXPECT_EQ(a_line.width, 21);
    EXPECT_EQ(a_line.height, 21);
    EXPECT_NEAR(serif::TITLE.glyphs[0].advance, 14.3f, 0.001f);
    EXPECT_NEAR(serif::LINE.glyphs[0].advance, 7.54f, 0.001f);

    // Every bitmap lies inside the store, the title face's before the line face's.
    std::uint64_t title_end = 0;
    for (std::size_t i = 0; i < serif::atlas::GLYPH_COUNT; ++i) {
        const auto& t = serif::atlas::TITLE_GLYPHS[i];
        const auto& l = serif::atlas::LINE_GLYPHS[i];
        // A bitmap takes one byte per pixel, so offset + width * height is the first byte after
        // it. That end may equal the store's size or the next bitmap's offset, hence the "less or
        // equal" checks.
        title_end = std::max<std::uint64_t>(title_end, std::uint64_t(t.offset) + t.width * t.height);
        EXPECT_LE(std::uint64_t(l.offset) + l.width * l.height, serif::atlas::COVERAGE_SIZE);
        EXPECT_GT(t.advance, 0.0f) << std::hex << serif::atlas::CODES[i];
    }
    EXPECT_LE(title_end, serif::atlas::LINE_GLYPHS[0].offset);
}

TEST(SerifText, MeasuresInkAndAdvance) {
    EXPECT_EQ(serif::measure(serif::TITLE, ""), Ink{});
    // The fields are left, right, advance and missing. Spaces have no ink but do advance: 3 * 14.3
    // = 42.9, rounded to 43.
    EXPECT_EQ(serif::measure(serif::TITLE, "   "), (Ink{0, 0, 43, 0}));
    // Control characters have no glyph: each counts as missing and moves the pen by nothing.
    EXPECT_EQ(serif::measure(serif::TITLE, "\n\t"), (Ink{0, 0, 0, 2}));

    Ink word = serif::measure(serif::TITLE, "Word");
    EXPECT_LT(word.left, word.right);
    Ink bulleted = serif::measure(serif::TITLE, "\u2022Word");
    EXPECT_EQ(bulleted.missing, 1u);
    // With the missing count set back to 0 the two must agree, so an unknown character shifts
    // neither the ink nor the pen.
    EXPECT_EQ((Ink{bulleted.left, bulleted.right, bulleted.advance, 0}), word);

    // A capital A rests on the pen at its full bitmap width.
    Ink a = serif::measure(serif::TITLE, "A");
    EXPECT_EQ(a.right - a.left, 39);
    // Fractional advances add up before rounding: ten spaces are 143, not 140.
    EXPECT_EQ(serif::measure(serif::TITLE, std::string(10, ' ')).advance, 143);
    // Curly quotes and the ellipsis are in the atlas; a bad byte is missing.
    EXPECT_EQ(serif::measure(serif::LINE, "\u201cA\u2026\u201d").missing, 0u);
    EXPECT_EQ(serif::measure(serif::LINE, "A\xff").missing, 1u);
}

TEST(SerifText, DrawsInkProportionalToCoverage) {
    const std::uint32_t w = 120, h = 80;
    std::vector<std::uint8_t> canvas(w * h, 255);
    // The last two arguments are the pen's x and the baseline's y.
    Ink drawn = serif::draw(canvas, w, h, serif::TITLE, "H", 10, 60);
    EXPECT_EQ(drawn, serif::measure(serif::TITLE, "H"));
    // The H's ink lies between its measured columns, resting on the baseline.
    std::uint32_t inked = 0, top = h, bottom = 0, left = w, right = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            if (canvas[y * w + x] == 255) continue;
            ++inked;
            top = std::min(top, y), bottom = std::max(bottom, y);
            left = std::min(left, x), right = std::max(right, x);
        }
    }
    EXPECT_GT(inked, 100u);
    // The baseline is the edge below the letter, so y = 60 makes row 59 the lowest inked one, and
    // a cap height of 40 fills rows 20 to 59.
    EXPECT_EQ(bottom, 59u);
    EXPECT_EQ(bottom - top + 1, serif::TITLE.cap_height);
    EXPECT_GE(int(left), 10 + drawn.left);
    EXPECT_LT(int(right), 10 + drawn.right);

    // Full coverage gives black; drawing twice darkens further.
    EXPECT_EQ(*std::min_element(canvas.begin(), canvas.end()), 0);
    std::vector<std::uint8_t> once(w * h, 200), twice(w * h, 200);
    serif::draw(once, w, h, serif::LINE, "e", 20, 40);
    serif::draw(twice, w, h, serif::LINE, "e", 20, 40);
    serif::draw(twice, w, h, serif::LINE, "e", 20, 40);
    bool darker = false;
    for (std::size_t i = 0; i < once.size(); ++i) {
        EXPECT_LE(twice[i], once[i]);
        // Only a pixel that is partly inked can prove the point: one still at 200 was never
        // touched, and one at 0 cannot get darker.
        darker = darker || (once[i] > 0 && once[i] < 200 && twice[i] < once[i]);
    }
    EXPECT_TRUE(darker);

    // The blend itself: (p * (255 - c) + 127) / 255 with integer division.
    const auto& g = serif::TITLE.glyphs['H' - 0x20];
    std::vector<std::uint8_t> grey(w * h, 255);
    serif::draw(grey, w, h, serif::TITLE, "H", 10, 60);
    const std::int32_t pen_left = 10 + g.xmin, pen_top = 60 - g.height - g.ymin;
    for (std::uint32_t r = 0; r < g.height; ++r) {
        for (std::uint32_t c = 0; c < g.width; ++c) {
            const unsigned cov = serif::atlas::COVERAGE[g.offset + r * g.width + c];
            // The 127 rounds to the nearest value. On white paper the result is 255 - cov: a
            // coverage of 128 gives (255 * 127 + 127) / 255 = 127, and 0 leaves 255.
            ASSERT_EQ(grey[(pen_top + r) * w + pen_left + c], (255 * (255 - cov) + 127) / 255);
        }
    }
}

TEST(SerifText, ClipsAtTheCanvasEdges) {
    const std::uint32_t w = 30, h = 20;
    std::vector<std::uint8_t> canvas(w * h + 16, 255);  // bytes past the canvas stay untouched
    std::span<std::uint8_t> inside(canvas.data(), w * h);
    // The pen starts left of the canvas and the baseline lies below its last row, so the text has
    // to be cut on several sides at once.
    serif::draw(inside, w, h, serif::TITLE, "WWW", -25, 30);
    serif::draw(inside, w, h, serif::TITLE, "M", 20, 10);
    EXPECT_TRUE(std::all_of(canvas.begin() + w * h, canvas.end(), [](auto b) { return b == 255; }));
    EXPECT_TRUE(std::any_of(canvas.begin(), canvas.begin() + w * h, [](auto b) { return b < 255; }));
    // Entirely outside: nothing happens, the measure is still given.
    std::vector<std::uint8_t> blank(w * h, 255);
    EXPECT_EQ(serif::draw(blank, w, h, serif::LINE, "far", 1000, -1000), serif::measure(serif::LINE, "far"));
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](auto b) { return b == 255; }));
}

TEST(SerifText, WrapsGreedilyAtTheInkWidth) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(serif::wrap(serif::TITLE, "a b c", 20), (Lines{"a", "b", "c"}));
    EXPECT_EQ(serif::wrap(serif::TITLE, "a b c", 1000), (Lines{"a b c"}));
    EXPECT_EQ(serif::wrap(serif::TITLE, "   \n ", 1000), Lines{});
    // A run of white space, Unicode spaces included, is one break, and the words are joined again
    // with a single plain space.
    EXPECT_EQ(serif::wrap(serif::TITLE, "  a\u00a0\u2003b\n", 1000), (Lines{"a b"}));
    // A word wider than the line stands alone, unbroken.
    EXPECT_EQ(serif::wrap(serif::LINE, "I Incomprehensibilities I", 60), (Lines{"I", "Incomprehensibilities", "I"}));
    // The candidate line's ink width decides, exactly at the limit.
    const Ink two = serif::measure(serif::LINE, "ab cd");
    // The limit is inclusive and is held against right - left, not the advance; one pixel less
    // breaks the line.
    EXPECT_EQ(serif::wrap(serif::LINE, "ab cd", two.right - two.left), (Lines{"ab cd"}));
    EXPECT_EQ(serif::wrap(serif::LINE, "ab cd", two.right - two.left - 1), (Lines{"ab", "cd"}));
}
