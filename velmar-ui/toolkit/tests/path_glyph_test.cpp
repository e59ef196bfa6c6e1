// PathGlyph: fitting the view box, a stroke that keeps its width at every
// size, and the explicit caps, joins, fill and fill rule.
#include <string>

#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"

namespace velmar_ui::toolkit {
namespace {

using harness::Scene;

constexpr std::uint16_t kWhite = 0xFFFF;
constexpr std::uint16_t kBlack = 0x0000;

// One glyph at (0, 0) of a white window; the properties are set by the test.
std::unique_ptr<Scene> glyph_scene(int window = 200) {
    auto scene = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: "white"
            PathGlyph { objectName: "glyph"; width: 40; height: 40 }
        })",
                                  window, window);
    EXPECT_TRUE(scene) << scene.error().text();
    return scene ? std::move(*scene) : nullptr;
}

// Dark pixels of column x between rows y0 and y1.
int dark_in_column(const Scene& s, int x, int y0, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y) n += s.grey(x, y) < 128 ? 1 : 0;
    return n;
}

// First and last dark column of row y, or (-1, -1).
std::pair<int, int> dark_span_in_row(const Scene& s, int y, int width) {
    int first = -1, last = -1;
    for (int x = 0; x < width; ++x) {
        if (s.grey(x, y) < 128) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return {first, last};
}

TEST(PathGlyph, FitsTheViewBoxInsideHalfTheStroke) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    s->set("glyph", "stroke_width", 1.9);
    EXPECT_NEAR(s->get("glyph", "scale_factor").toDouble(), 38.1 / 24, 1e-9);
    s->set("glyph", "width", 52);
    s->set("glyph", "height", 52);
    EXPECT_NEAR(s->get("glyph", "scale_factor").toDouble(), 50.1 / 24, 1e-9);
    // A fill glyph has no inset.
    s->set("glyph", "stroke_width", 0);
    EXPECT_NEAR(s->get("glyph", "scale_factor").toDouble(), 52.0 / 24, 1e-9);
    // A 22 x 28 box in a 22 x 28 item with a stroke of 2: min(20/22, 26/28).
    s->set("glyph", "view_width", 22);
    s->set("glyph", "view_height", 28);
    s->set("glyph", "width", 22);
    s->set("glyph", "height", 28);
    s->set("glyph", "stroke_width", 2);
    EXPECT_NEAR(s->get("glyph", "scale_factor").toDouble(), 20.0 / 22, 1e-9);
}

TEST(PathGlyph, PutsTheViewBoxCentreOnTheItemsCentre) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    // A filled 2 x 2 square around (12, 12) in a 40 x 40 item: about 3.3 px
    // around (20, 20), nothing at the corners.
    s->set("glyph", "path", "M 11,11 L 13,11 L 13,13 L 11,13 Z");
    s->set("glyph", "fill_color", QColor(Qt::black));
    s->render();
    EXPECT_EQ(s->pixel(20, 20), kBlack);
    EXPECT_EQ(s->pixel(19, 19), kBlack);
    EXPECT_EQ(s->pixel(16, 20), kWhite);
    EXPECT_EQ(s->pixel(24, 20), kWhite);
    EXPECT_EQ(s->count_not(frame::Rect{0, 0, 200, 200}, kWhite), s->count_not(frame::Rect{16, 16, 9, 9}, kWhite));
}

TEST(PathGlyph, TheStrokeKeepsItsWidthAtEverySize) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    s->set("glyph", "path", "M 2,12 L 22,12");
    s->set("glyph", "stroke_width", 2);
    for (int size : {24, 48, 96, 192}) {
        SCOPED_TRACE("size " + std::to_string(size));
        s->set("glyph", "width", size);
        s->set("glyph", "height", size);
        s->render();
        // The line sits on the item's middle row: 2 px thick whatever the
        // size, while its length grows with it.
        EXPECT_EQ(dark_in_column(*s, size / 2, 0, size), 2);
        const double unit = (size - 2) / 24.0;
        const auto [first, last] = dark_span_in_row(*s, size / 2, 200);
        EXPECT_NEAR(last + 1 - first, 20 * unit, 1.5);
    }
}

TEST(PathGlyph, EndsAreFlatAndCornersMitred) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    // One view unit is one pixel: view box 40 x 40 in a 40 x 40 item.
    s->set("glyph", "view_width", 40);
    s->set("glyph", "view_height", 40);
    s->set("glyph", "fit", 1);  // PathGlyph.Whole
    s->set("glyph", "stroke_width", 8);
    s->set("glyph", "path", "M 10,10 L 10,30 L 30,30");
    s->render();
    // Flat cap: the stroke stops at the end point (10, 10); a square or
    // round cap would ink the rows above it.
    EXPECT_EQ(s->pixel(10, 11), kBlack);
    EXPECT_EQ(s->pixel(10, 8), kWhite);
    EXPECT_EQ(s->pixel(30 - 1, 30), kBlack);
    EXPECT_EQ(s->pixel(32, 30), kWhite);
    // Mitred corner: the outer corner square around (6, 34) is inked; a bevel
    // would cut it off diagonally.
    EXPECT_EQ(s->pixel(7, 33), kBlack);
}

TEST(PathGlyph, FillsWithTheNonZeroRuleUnlessToldOtherwise) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    s->set("glyph", "view_width", 40);
    s->set("glyph", "view_height", 40);
    // Two squares drawn the same way round: non-zero fills the inner one,
    // even-odd leaves it empty.
    s->set("glyph", "path", "M 0,0 L 40,0 L 40,40 L 0,40 Z M 10,10 L 30,10 L 30,30 L 10,30 Z");
    s->set("glyph", "fill_color", QColor(Qt::black));
    s->render();
    EXPECT_EQ(s->pixel(20, 20), kBlack);
    EXPECT_EQ(s->pixel(5, 5), kBlack);
    s->set("glyph", "fill_rule", 0);  // ShapePath.OddEvenFill
    s->render();
    EXPECT_EQ(s->pixel(20, 20), kWhite);
    EXPECT_EQ(s->pixel(5, 5), kBlack);
}

TEST(PathGlyph, StrokesInItsColourAndNothingWithoutAStroke) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    s->set("glyph", "path", "M 2,12 L 22,12");
    s->render();
    EXPECT_EQ(s->count_not(frame::Rect{0, 0, 200, 200}, kWhite), 0);
    s->set("glyph", "stroke_width", 4);
    s->set("glyph", "stroke_color", QColor(255, 0, 0));
    s->render();
    EXPECT_EQ(s->pixel(20, 20), 0xF800);
}

// A mitre as SVG draws one: the limit is the mitre's length over the stroke
// width, and a corner sharper than it allows is bevelled, not spiked.
TEST(PathGlyph, AMitrePastItsLimitIsBevelled) {
    auto s = glyph_scene();
    ASSERT_TRUE(s);
    s->set("glyph", "width", 48);
    s->set("glyph", "height", 48);
    s->set("glyph", "stroke_width", 4);
    // Inked pixels (any ink) below row y, about the corner's column.
    const auto ink_below = [&](int y) {
        int n = 0;
        for (int x = 18; x <= 30; ++x) {
            for (int j = y; j < 100; ++j) n += s->grey(x, j) < 224 ? 1 : 0;
        }
        return n;
    };
    // The corner (12, 22) lands at 2 + 22 x 44 / 24 = 42.3. A 53-degree
    // corner's mitre is 2.2 stroke widths long: drawn, it reaches 4.5 below.
    s->set("glyph", "path", "M 2,2 L 12,22 L 22,2");
    s->render();
    EXPECT_GT(ink_below(45), 0);
    // A 23-degree corner at (12, 12), 24 down: its mitre would be 5.1 widths
    // long, past a limit of 4 or 5, so it is bevelled and nothing reaches 2
    // below the corner; a limit of 6 lets it be mitred.
    s->set("glyph", "path", "M 10,2 L 12,12 L 14,2");
    for (const double limit : {4.0, 5.0}) {
        s->set("glyph", "miter_limit", limit);
        s->render();
        EXPECT_EQ(ink_below(26), 0) << limit;
    }
    s->set("glyph", "miter_limit", 6);
    s->render();
    EXPECT_GT(ink_below(26), 0);
}

}  // namespace
}  // namespace velmar_ui::toolkit
