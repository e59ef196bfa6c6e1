#include <gtest/gtest.h>

#include <algorithm>

#include "velmar_ui/services/cover_render.h"
#include "velmar_ui/services/face.h"
#include "velmar_ui/services/serif.h"

namespace face = velmar_ui::face;
namespace serif = velmar_ui::serif;
using orvell_formats::face::Grey;

namespace {

constexpr std::uint32_t W = face::canvas_width;

std::uint8_t at(const Grey& g, std::uint32_t x, std::uint32_t y) { return g.pixels[std::size_t(y) * g.width + x]; }

bool level(std::uint8_t v) { return v % 17 == 0; }

// A cover of one grey with a black border one pixel wide, so its placed
// extent can be found.
Grey cover(std::uint32_t w, std::uint32_t h, std::uint8_t fill) {
    Grey g;
    g.width = w;
    g.height = h;
    g.pixels.assign(std::size_t(w) * h, fill);
    return g;
}

struct Extent {
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    bool any() const { return right >= left; }
};

// Where pixels differ from white inside a box.
Extent ink(const Grey& g, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    Extent e;
    for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
            if (at(g, x, y) == 255) continue;
            e.left = std::min(e.left, x), e.right = std::max(e.right, x);
            e.top = std::min(e.top, y), e.bottom = std::max(e.bottom, y);
        }
    }
    return e;
}

// The same text drawn alone on a white canvas at the place the face rules give.
Grey alone(const serif::Font& font, const std::string& text, std::int32_t x, std::int32_t baseline) {
    Grey g = Grey::paper(W, face::canvas_height);
    serif::draw(g.pixels, g.width, g.height, font, text, x, baseline);
    return g;
}

std::int32_t centred_x(const serif::Font& font, const std::string& text, std::int32_t column) {
    serif::Ink i = serif::measure(font, text);
    return column - i.left - (i.right - i.left) / 2;
}

// Whether two canvases agree inside a box.
bool same(const Grey& a, const Grey& b, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
    for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
            if (at(a, x, y) != at(b, x, y)) return false;
        }
    }
    return true;
}

}  // namespace

TEST(FaceCompose, WithoutTextShowsOnlyTheCover) {
    face::Scene scene;
    scene.sleep_without_text = true;
    scene.facts.title = "Not drawn";
    Grey blank = face::compose(scene);
    EXPECT_EQ(blank, Grey::paper(1264, 1680));

    scene.cover = cover(300, 100, 0);
    scene.covers_full_screen = true;
    Grey full = face::compose(scene);
    Extent e = ink(full, 0, 0, 1263, 1679);
    // 300 x 100 fits 1104 x 1520 at 1104 x 368, centred in the box.
    EXPECT_EQ(e.left, 80u);
    EXPECT_EQ(e.right, 80u + 1103);
    EXPECT_EQ(e.top, 80u + (1520 - 368) / 2);
    EXPECT_EQ(e.bottom - e.top + 1, 368u);
}

TEST(FaceCompose, FramedFaceWithACover) {
    face::Scene scene;
    scene.facts.percent = 42;
    scene.cover = cover(600, 600, 100);
    scene.state = face::State::Sleeping;
    Grey g = face::compose(scene);

    // The frame.
    for (std::uint32_t x = 149; x <= 1114; ++x) {
        ASSERT_EQ(at(g, x, 258), 0);
        ASSERT_EQ(at(g, x, 1540), 0);
    }
    for (std::uint32_t y = 258; y <= 1540; ++y) {
        ASSERT_EQ(at(g, 149, y), 0);
        ASSERT_EQ(at(g, 1114, y), 0);
    }
    EXPECT_EQ(at(g, 148, 258), 255);
    // The cover, 812 x 812 at (226, 493), dithered with the whole box.
    Extent e = ink(g, 226, 335, 226 + 811, 335 + 1128);
    EXPECT_EQ(e.left, 226u);
    EXPECT_EQ(e.top, 493u);
    EXPECT_EQ(e.right, 226u + 811);
    EXPECT_EQ(e.bottom, 493u + 811);
    for (std::uint32_t y = 335; y < 335 + 1129; ++y) {
        for (std::uint32_t x = 226; x < 226 + 812; ++x) ASSERT_TRUE(level(at(g, x, y))) << x << "," << y;
    }
    // 100 is not a level: dithering mixes its neighbours 85 and 102.
    EXPECT_NE(std::count(g.pixels.begin(), g.pixels.end(), 85), 0);
    EXPECT_NE(std::count(g.pixels.begin(), g.pixels.end(), 102), 0);

    // The state word and the percentage line, centred on column 632.
    EXPECT_TRUE(
        same(g, alone(serif::TITLE, "Sleeping", centred_x(serif::TITLE, "Sleeping", 632), 98), 0, 0, 1263, 200));
    EXPECT_TRUE(
        same(g, alone(serif::LINE, "42% read", centred_x(serif::LINE, "42% read", 632), 1623), 0, 1560, 1263, 1679));
}

TEST(FaceCompose, FramedFaceWithoutACoverSetsTheWords) {
    face::Scene scene;
    scene.state = face::State::PoweredOff;
    Grey g = face::compose(scene);
    // "Untitled" with its baseline at 919, centred on 632.
    Grey expect = alone(serif::TITLE, "Untitled", centred_x(serif::TITLE, "Untitled", 632), 919);
    EXPECT_TRUE(same(g, expect, 150, 259, 1113, 1539));
    EXPECT_TRUE(
        same(g, alone(serif::TITLE, "Powered off", centred_x(serif::TITLE, "Powered off", 632), 98), 0, 0, 1263, 200));
    EXPECT_TRUE(
        same(g, alone(serif::LINE, "0% read", centred_x(serif::LINE, "0% read", 632), 1623), 0, 1560, 1263, 1679));

    // With an author: the title block moves up, the author follows 21 below
    // the last title line's pitch, then 39 apart.
    scene.facts.title = "  A  ";
    scene.facts.author = " Someone ";
    g = face::compose(scene);
    const std::int32_t top = 335 + (1129 - 61 - 74) / 2;
    Grey words = Grey::paper(W, face::canvas_height);
    face::book_words(words, scene.facts, 226, 335, 812, 1129);
    EXPECT_TRUE(same(g, words, 150, 259, 1113, 1539));
    serif::draw(expect.pixels = Grey::paper(W, face::canvas_height).pixels, W, face::canvas_height, serif::TITLE, "A",
                centred_x(serif::TITLE, "A", 632), top + 40);
    serif::draw(expect.pixels, W, face::canvas_height, serif::LINE, "Someone", centred_x(serif::LINE, "Someone", 632),
                top + 74 + 21);
    EXPECT_TRUE(same(g, expect, 150, 259, 1113, 1539));
}

TEST(FaceCompose, FullScreenFaceBandAndTab) {
    face::Scene scene;
    scene.covers_full_screen = true;
    scene.facts.percent = 100;
    scene.state = face::State::Restarting;
    scene.cover = cover(1600, 1000, 0);
    Grey g = face::compose(scene);
    // 1600 x 1000 fits at 1104 x 690 with its corner at (80, 495).
    EXPECT_EQ(at(g, 80, 495 - 1), 255);
    EXPECT_EQ(at(g, 600, 495), 0);
    EXPECT_EQ(at(g, 1183, 495 + 689), 0);
    EXPECT_EQ(at(g, 1184, 600), 255);
    // The band keeps white white.
    EXPECT_EQ(at(g, 40, 1100), 255);
    EXPECT_EQ(at(g, 460, 1250), 255);
    // The tab's lines, open to the left edge.
    for (std::uint32_t x = 0; x <= 444; ++x) {
        ASSERT_EQ(at(g, x, 1112), 0);
        ASSERT_EQ(at(g, x, 1292), 0);
    }
    for (std::uint32_t y = 1112; y <= 1292; ++y) ASSERT_EQ(at(g, 444, y), 0);
    EXPECT_EQ(at(g, 445, 1292), 255);

    // Over a black cover the band washes to 191, which the dithering then
    // spreads over the levels 187 and 204; outside the band black stays.
    scene.cover = cover(1104, 1520, 0);
    g = face::compose(scene);
    int low = 0, high = 0;
    for (std::uint32_t x = 80; x <= 469; ++x) {
        const std::uint8_t v = at(g, x, 1200);
        ASSERT_TRUE(v == 187 || v == 204 || v == 0) << x << ": " << int(v);  // 0: the words
        low += v == 187, high += v == 204;
    }
    EXPECT_GT(low, high);
    EXPECT_GT(high, 0);
    EXPECT_EQ(at(g, 600, 1200), 0);
    EXPECT_EQ(at(g, 600, 1080), 0);

    // Without a cover nothing is dithered: the words sit in the upper box.
    scene.cover.reset();
    scene.facts.title = "Title";
    g = face::compose(scene);
    Grey words = Grey::paper(W, face::canvas_height);
    face::book_words(words, scene.facts, 80, 80, 1104, 1007);
    EXPECT_TRUE(same(g, words, 0, 0, 1263, 1080));
    // State word and percentage with their ink at column 75.
    Extent word = ink(g, 60, 1120, 443, 1200);
    EXPECT_EQ(word.left, 75u);
    EXPECT_TRUE(same(g, alone(serif::TITLE, "Restarting", 75 - serif::measure(serif::TITLE, "Restarting").left, 1186),
                     0, 1113, 443, 1200));
    Extent pct = ink(g, 60, 1205, 443, 1285);
    EXPECT_EQ(pct.left, 75u);
    EXPECT_TRUE(same(g, alone(serif::LINE, "100% read", 75 - serif::measure(serif::LINE, "100% read").left, 1260), 60,
                     1205, 443, 1285));
}

TEST(FaceCompose, PlaceAndDitherOnTheirOwn) {
    Grey g = Grey::paper(W, face::canvas_height);
    face::place_cover(g, cover(1, 1, 77), 226, 335, 812, 1129);
    Extent e = ink(g, 0, 0, 1263, 1679);
    EXPECT_EQ(e.right - e.left + 1, 812u);
    EXPECT_EQ(e.bottom - e.top + 1, 812u);
    EXPECT_EQ(at(g, 226, 335 + (1129 - 812) / 2), 77);
    face::place_cover(g, cover(0, 5, 0), 0, 0, 100, 100);  // ignored
    EXPECT_EQ(at(g, 0, 0), 255);

    // Hanging over the edges: clipped, never wrapped.
    Grey small = Grey::paper(10, 10);
    face::place_cover(small, cover(4, 4, 0), -2, 8, 4, 4);
    EXPECT_EQ(at(small, 0, 8), 0);
    EXPECT_EQ(at(small, 1, 9), 0);
    EXPECT_EQ(at(small, 2, 8), 255);
    EXPECT_EQ(std::count(small.pixels.begin(), small.pixels.end(), 0), 4);

    Grey grey = cover(10, 10, 100);
    face::dither_artwork(grey, 5, 5, 100, 100);  // clipped to the canvas
    for (std::uint32_t y = 0; y < 10; ++y) {
        for (std::uint32_t x = 0; x < 10; ++x) EXPECT_EQ(level(at(grey, x, y)), x >= 5 && y >= 5);
    }
    Grey before = grey;
    face::dither_artwork(grey, 10, 0, 5, 5);
    EXPECT_EQ(grey, before);
}

TEST(FaceCompose, LongTitlesWrapAndMissingCharactersAreSkipped) {
    face::Scene scene;
    scene.facts.title = "The Remarkably Long Title That Will Not Fit On One Line Of The Framed Face";
    Grey g = face::compose(scene);
    auto lines = serif::wrap(serif::TITLE, scene.facts.title, 812);
    ASSERT_GT(lines.size(), 1u);
    Grey words = Grey::paper(W, face::canvas_height);
    face::book_words(words, scene.facts, 226, 335, 812, 1129);
    EXPECT_TRUE(same(g, words, 150, 259, 1113, 1539));

    scene.facts.title = "\u2603Snow";
    Grey with = face::compose(scene);
    scene.facts.title = "Snow";
    EXPECT_EQ(with, face::compose(scene));
}
