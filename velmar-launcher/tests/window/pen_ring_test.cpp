// The pen ring: how many arcs the charge lights, when the ring and its bolt
// exist, dark mode, and the drawing itself against rsvg-convert's drawing
// of the same ten arcs and bolt.
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "screen.h"
#include "window/theme.h"
#include "window_items.h"

namespace {

using session_test::q;
using session_test::SessionScreen;
using session_test::window_rect;
using velmar_launcher::ui::Theme;

// The arcs lie on a circle of radius 40 about (50, 50), each spanning 26 degrees with a 10 degree
// gap, so one starts every 36 degrees. The first begins 5 degrees past the top and the rest follow
// clockwise. Index i here must match PenRingSegment i, because ring_svg lights the first entries
// of this table.
const char* const kArcs[] = {
    "M 53.49 10.15 A 40 40 0 0 1 70.60 15.71", "M 76.24 19.81 A 40 40 0 0 1 86.82 34.37",
    "M 88.97 41.00 A 40 40 0 0 1 88.97 59.00", "M 86.82 65.63 A 40 40 0 0 1 76.24 80.19",
    "M 70.60 84.29 A 40 40 0 0 1 53.49 89.85", "M 46.51 89.85 A 40 40 0 0 1 29.40 84.29",
    "M 23.76 80.19 A 40 40 0 0 1 13.18 65.63", "M 11.03 59.00 A 40 40 0 0 1 11.03 41.00",
    "M 13.18 34.37 A 40 40 0 0 1 23.76 19.81", "M 29.40 15.71 A 40 40 0 0 1 46.51 10.15",
};
// Drawn in a 24-unit box, not in the arcs' 100 units, so ring_svg has to scale and shift it.
const char* const kBolt = "M 12.8 9.4 L 8.0 12.3 L 10.6 12.3 L 9.3 14.6 L 14.8 11.4 L 12.0 11.4 Z";

// A missing arc gives an empty string, which equals no colour in these tests. Letters are raised
// to upper case because the expected values are written that way.
QString stroke_of(SessionScreen& screen, int i) {
    QQuickItem* seg = screen.item("PenRingSegment" + std::to_string(i));
    return seg ? seg->property("stroke_color").value<QColor>().name(QColor::HexRgb).toUpper() : QString();
}

int lit_count(SessionScreen& screen) {
    int lit = 0;
    for (int i = 0; i < 10; ++i) {
        const QString c = stroke_of(screen, i);
        // White counts as lit only in dark mode; a white arc in light mode is read as unlit.
        if (c == q("#000000") || (Theme::get(screen.window()).get_dark_mode() && c == q("#FFFFFF"))) {
            // Lit arcs come first, clockwise from the top.
            EXPECT_EQ(lit, i) << "arc " << i << " is lit after an unlit one";
            // The count equals the index only while no unlit arc has been passed: with arcs 0, 1
            // and 3 lit, the check at i = 3 sees 2 and fails.
            ++lit;
        }
    }
    return lit;
}

TEST(PenRing, TheChargeLightsOneArcATenthRoundedAtFive) {
    // The pairs sit on both sides of the rounding steps: 4 gives 0 and 5 gives 1, 14 gives 1 and
    // 15 gives 2, 94 gives 9 and 95 gives 10. Negative values light nothing and 150 stops at ten.
    const std::pair<int, int> cases[] = {{-1, 0}, {-100, 0}, {0, 0},  {4, 0},   {5, 1},    {14, 1},
                                         {15, 2}, {45, 5},   {94, 9}, {95, 10}, {100, 10}, {150, 10}};
    SessionScreen screen;
    auto& w = screen.window();
    w.set_pen_known(true);
    ASSERT_TRUE(screen.exists("PenRing"));
    EXPECT_EQ(window_rect(screen, "PenRing"), QRectF(1188, 428, 64, 64));
    for (auto [percent, lit] : cases) {
        w.set_pen_battery_percent(percent);
        EXPECT_EQ(lit_count(screen), lit) << percent;
        // lit_count says nothing about the colour of the other arcs, so they are checked here. An
        // arc that does not exist fails too, since its colour is empty.
        for (int i = lit; i < 10; ++i) EXPECT_EQ(stroke_of(screen, i), q("#CDCDCD")) << percent;
    }
}

TEST(PenRing, ItShowsWithAReadingOffTheSleepHandOverAndLockScreens) {
    struct Case {
        bool known;
        const char* page;
        bool shown;
    };
    const Case cases[] = {{false, "home", false},  {false, "settings", false}, {true, "home", true},
                          {true, "library", true}, {true, "sleep", false},     {true, "handover", false},
                          {true, "lock", false},   {true, "weather", true}};
    SessionScreen screen;
    auto& w = screen.window();
    // One window runs through all the cases, so the ring must also come and go: it leaves between
    // library and sleep and has to return for weather after three pages without it.
    for (const Case& c : cases) {
        w.set_pen_known(c.known);
        w.set_current_page(q(c.page));
        EXPECT_EQ(screen.exists("PenRing"), c.shown) << c.known << " " << c.page;
    }
}

TEST(PenRing, TheBoltShowsWhileThePenIsAttachedEvenWithoutAReading) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_pen_known(true);
    EXPECT_FALSE(screen.exists("PenChargeBolt"));
    w.set_pen_attached(true);
    ASSERT_TRUE(screen.exists("PenChargeBolt"));
    // No percentage has been set, so the bolt stands over a ring with no lit arc.
    EXPECT_EQ(lit_count(screen), 0);
    const QRectF bolt = window_rect(screen, "PenChargeBolt");
    // The 88-pixel box is placed so that the bolt itself is centred on the ring. The path's middle
    // is x = 11.4 in its 24 units, 0.6 left of the box's middle; at 88/24 that is 2.2 pixels,
    // hence 9.8 instead of the 12 used vertically.
    EXPECT_NEAR(bolt.x(), 1188 - 9.8, 1e-4);
    EXPECT_NEAR(bolt.y(), 428 - 12, 1e-4);
    EXPECT_EQ(bolt.size(), QSizeF(88, 88));
    w.set_pen_attached(false);
    EXPECT_FALSE(screen.exists("PenChargeBolt"));
}

TEST(PenRing, DarkModeSwapsEveryColourWithoutRebuildingTheRing) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_pen_known(true);
    w.set_pen_attached(true);
    w.set_pen_battery_percent(45);
    // Both pointers are taken once the ring exists and before the mode changes; finding the same
    // addresses afterwards shows that the items were recoloured in place.
    QQuickItem* ring = screen.item("PenRing");
    QQuickItem* first = screen.item("PenRingSegment0");
    Theme::get(w).set_dark_mode(true);
    EXPECT_EQ(screen.item("PenRing"), ring);
    EXPECT_EQ(screen.item("PenRingSegment0"), first);
    EXPECT_EQ(stroke_of(screen, 0), q("#FFFFFF"));
    // At 45 percent five arcs are lit, so arc 4 is the last lit one and arc 5 the first unlit one.
    EXPECT_EQ(stroke_of(screen, 4), q("#FFFFFF"));
    EXPECT_EQ(stroke_of(screen, 5), q("#323232"));
    EXPECT_EQ(screen.item("PenChargeBolt")->property("fill_color").value<QColor>().name().toUpper(), q("#FFFFFF"));
    Theme::get(w).set_dark_mode(false);
    EXPECT_EQ(stroke_of(screen, 4), q("#000000"));
    EXPECT_EQ(stroke_of(screen, 5), q("#CDCDCD"));
}

// The same ring as SVG: ten arcs in the 100-unit view box, stroked as wide
// as 5 logical pixels are at 64 pixels for 100 units, and the bolt's 24-unit
// box placed as the ring places it.
std::string ring_svg(int size, int lit, bool bolt) {
    // One logical pixel is 1.5625 units, which makes the 5-pixel stroke 7.8125 units wide. The
    // size argument changes only the output's pixels, never these proportions.
    const double units_per_pixel = 100.0 / 64.0;
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(size) + "\" height=\"" +
                      std::to_string(size) +
                      "\" viewBox=\"0 0 100 100\">\n<rect width=\"100\" height=\"100\" "
                      "fill=\"#ffffff\"/>\n";
    for (int i = 0; i < 10; ++i) {
        svg += "<path d=\"" + std::string(kArcs[i]) + "\" fill=\"none\" stroke=\"" + (i < lit ? "#000000" : "#cdcdcd") +
               "\" stroke-width=\"" + std::to_string(5 * units_per_pixel) + "\"/>\n";
    }
    if (bolt) {
        // The scale acts on the path first and the shift second, so the shift is in ring units:
        // -15.3125 and -18.75. The scale of about 5.73 turns 24 units into 137.5, which is 88
        // pixels.
        svg += "<g transform=\"translate(" + std::to_string(-9.8 * units_per_pixel) + "," +
               std::to_string(-12 * units_per_pixel) + ") scale(" + std::to_string(88 * units_per_pixel / 24) +
               ")\"><path d=\"" + kBolt + "\" fill=\"#000000\"/></g>\n";
    }
    return svg + "</svg>\n";
}

TEST(PenRing, DrawsAsRsvgDrawsTheSameArcsAndBolt) {
    if (!orvell_testing::have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    // Twice the window's size, so the ring is 128 pixels across.
    SessionScreen screen(2528, 3360);
    auto& w = screen.window();
    orvell_testing::TempDir dir;
    struct Case {
        int percent;
        bool attached;
    };
    for (const Case& c : {Case{45, false}, Case{100, true}, Case{-1, true}}) {
        w.set_pen_known(true);
        w.set_pen_battery_percent(c.percent);
        w.set_pen_attached(c.attached);
        screen.render();
        // The ring's corner (1188, 428) doubles to (2376, 856) in this larger window. In greyscale
        // the red channel read below is the grey value itself.
        const QImage ours = screen.image().copy(2 * 1188, 2 * 428, 128, 128).convertToFormat(QImage::Format_Grayscale8);

        // The same rounding as in the first test, in whole numbers: 45 gives 50 / 10 = 5, and 100
        // gives 105 / 10 = 10.
        const int lit = c.percent < 0 ? 0 : std::min((c.percent + 5) / 10, 10);
        const auto svg = dir.path / "ring.svg";
        const auto png = dir.path / "ring.png";
        // The unnamed stream is closed at the end of this statement, so the file is complete
        // before rsvg-convert opens it.
        std::ofstream(svg) << ring_svg(128, lit, c.attached);
        ASSERT_TRUE(orvell_testing::run("rsvg-convert -o " + orvell_testing::sh(png.string()) + " " +
                                        orvell_testing::sh(svg.string())));
        QImage theirs(QString::fromStdString(png.string()));
        ASSERT_FALSE(theirs.isNull());
        theirs = theirs.convertToFormat(QImage::Format_Grayscale8);
        ASSERT_EQ(theirs.size(), QSize(128, 128));

        // Antialiasing differs at the edges; the shapes must not: the mean
        // difference stays small and few pixels differ by more than a
        // quarter of the range.
        long total = 0;
        int far = 0, ink_ours = 0, ink_theirs = 0;
        for (int y = 0; y < 128; ++y) {
            for (int x = 0; x < 128; ++x) {
                const int a = ours.pixelColor(x, y).red(), b = theirs.pixelColor(x, y).red();
                total += std::abs(a - b);
                if (std::abs(a - b) > 64) ++far;
                ink_ours += a < 128;
                ink_theirs += b < 128;
            }
        }
        const double mean = static_cast<double>(total) / (128 * 128);
        EXPECT_LT(mean, 1.5) << c.percent << (c.attached ? " attached" : "");
        EXPECT_LE(far, 16) << c.percent;
        // Only black shapes count as ink, since the unlit grey of 205 is above 128. A stroke that
        // is slightly too thin or thick shows up here even when the mean stays low.
        EXPECT_NEAR(ink_ours, ink_theirs, ink_theirs * 0.03) << c.percent;
        if (HasFailure()) ours.save(QString::fromStdString((dir.path / "ours.png").string()));
    }
}

}  // namespace
