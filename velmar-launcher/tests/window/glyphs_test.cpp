// The session's line glyphs: the weather icon choosing exactly one of its
// nine glyphs, the line-glyph fit and stroke, the bar glyph's bars, the
// statistics glyph outlined or filled, and dark mode.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Each code with the object name of its glyph. The tests below walk this table both to set codes
// and to look for glyphs, so a new glyph has to be added here to be noticed at all.
const std::vector<std::pair<int, std::string>> kWeather = {
    {4, "IcWeatherFallback"},  {10, "IcWeatherClear"}, {11, "IcWeatherPartlyCloudy"},
    {12, "IcWeatherOvercast"}, {13, "IcWeatherFog"},   {14, "IcWeatherDrizzle"},
    {15, "IcWeatherRain"},     {16, "IcWeatherSnow"},  {17, "IcWeatherThunder"},
};

// Gathers every glyph present instead of stopping at the first. Comparing the result with a list
// of one name then checks two things at once: the right glyph is there, and the other eight are
// not.
std::vector<std::string> weather_glyphs(const Scene& s) {
    std::vector<std::string> out;
    for (const auto& [code, name] : kWeather) {
        if (s.item(name)) out.push_back(name);
    }
    return out;
}

TEST(WeatherIcon, ExactlyTheCodesGlyphExists) {
    auto s = load_type("WeatherIcon", 100, 100);
    ASSERT_TRUE(s);
    // The default code draws the plain weather glyph.
    EXPECT_EQ(weather_glyphs(*s), std::vector<std::string>{"IcWeatherFallback"});
    // One icon goes through all the codes, so a glyph left behind by the previous code would show
    // up as a second name.
    for (const auto& [code, name] : kWeather) {
        s->set("code", code);
        s->process();
        EXPECT_EQ(weather_glyphs(*s), std::vector<std::string>{name}) << code;
    }
    // These codes lie in the gap between 4 and 10, just past 17, and below zero. Each must leave
    // the icon without a glyph and its square of 72, the icon's default size, pure white; counting
    // pixels is why this loop renders.
    for (const int none : {0, 1, 5, 9, 18, 20, -4}) {
        s->set("code", none);
        s->render();
        EXPECT_TRUE(weather_glyphs(*s).empty()) << none;
        EXPECT_EQ(s->count_not({0, 0, 72, 72}, kWhite), 0) << none;
    }
}

TEST(WeatherIcon, ChangingTheCodeDropsOneGlyphAndMakesAnother) {
    auto s = load_type("WeatherIcon", 100, 100, {{"code", 10}});
    ASSERT_TRUE(s);
    // A QPointer turns null when its object is destroyed, so the check below shows that the old
    // glyph was deleted and not merely hidden.
    const QPointer<QQuickItem> sun = s->item("IcWeatherClear");
    ASSERT_TRUE(sun);
    s->set("code", 15);
    s->process();
    EXPECT_TRUE(sun.isNull());
    EXPECT_TRUE(s->item("IcWeatherRain"));
    s->set("code", 10);
    s->process();
    ASSERT_TRUE(s->item("IcWeatherClear"));
    EXPECT_FALSE(s->item("IcWeatherRain"));
}

// The one line-glyph frame: fitted into the square less the stroke, the
// stroke 1.9 at every size, butt caps and mitred joins (limit 4).
TEST(WeatherIcon, GlyphFillsTheIconLessTheStrokeWhichKeepsItsWidth) {
    auto s = load_type("WeatherIcon", 100, 100, {{"code", 12}});
    ASSERT_TRUE(s);
    for (const double size : {72.0, 24.0, 60.0}) {
        s->set("size", size);
        s->process();
        EXPECT_EQ(s->geometry("IcWeatherOvercast"), QRectF(0, 0, size, size)) << size;
        // The path is drawn in a box of 24 units that has to fit the square less one stroke width.
        // At size 72 that gives 70.1 / 24 = 2.9208, at size 24 it gives 22.1 / 24 = 0.9208, while
        // the stroke stays 1.9.
        EXPECT_NEAR(s->get("IcWeatherOvercast", "scale_factor").toDouble(), (size - 1.9) / 24, 1e-6) << size;
        EXPECT_DOUBLE_EQ(s->get("IcWeatherOvercast", "stroke_width").toDouble(), 1.9);
    }
    EXPECT_EQ(s->get("IcWeatherOvercast", "fill_color").value<QColor>().alpha(), 0);
    EXPECT_EQ(s->get("IcWeatherOvercast", "miter_limit").toDouble(), 4);
}

TEST(WeatherIcon, DarkModeTurnsTheStrokeWhiteWithoutMakingTheGlyphAgain) {
    auto s = load(R"(
        Rectangle {
            width: 100; height: 100; color: Theme.dark_mode ? "black" : "white"
            WeatherIcon { code: 17 }
        })",
                  100, 100);
    ASSERT_TRUE(s);
    const QPointer<QQuickItem> bolt = s->item("IcWeatherThunder");
    s->render();
    const int ink = dark_pixels(*s, 0, 0, 72, 72);
    EXPECT_GT(ink, 100);
    {
        // Dark mode lasts as long as this object. The block has to end before the bolt's middle is
        // checked below, because there uninked means light.
        DarkMode dark;
        s->render();
        // Had the glyph been made again, the pointer would be null or name another item than the
        // one found now.
        EXPECT_EQ(bolt.data(), s->item("IcWeatherThunder"));
        EXPECT_EQ(s->get("IcWeatherThunder", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
        // White strokes on black: the light pixels are as many as the dark
        // ones were.
        EXPECT_NEAR(72 * 72 - dark_pixels(*s, 0, 0, 72, 72), ink, ink / 10);
    }
    // The bolt is an outline: its middle is not inked.
    s->render();
    // This takes a point inside the bolt from path units to pixels: times 70.1 / 24 for the fit,
    // plus 0.95 for half the stroke. (12.2, 17.6) lands on pixel (36, 52).
    EXPECT_GT(s->grey(int(12.2 * 70.1 / 24 + 0.95), int(17.6 * 70.1 / 24 + 0.95)), 128);
}

// ---- IcRepeatGlyph ----------------------------------------------------------

struct Bar {
    double x, y, width, height;
};

std::vector<Bar> bars(const Scene& s, int n) {
    std::vector<Bar> out;
    for (int i = 0; i < n; ++i) {
        const QRectF r = s.geometry("Bar" + std::to_string(i));
        out.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return out;
}

TEST(IcRepeatGlyph, BarsStandOnTheBaseLineSevenToThePlot) {
    auto s = load_type("IcRepeatGlyph", 100, 100);
    ASSERT_TRUE(s);
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    // The values cover a full and a half bar, then zero, a negative, a NaN and a tiny value, and
    // end with an eighth entry, one more than the plot has steps for.
    s->set("model", QVariantList{1.0, 0.5, 0.0, -0.3, kNaN, 0.02, 0.75, 0.4});
    s->process();
    const double m = 40 * 1.4 / 24, d = 40 - 2 * m;
    EXPECT_NEAR(m, 2.3333, 1e-4);
    EXPECT_NEAR(d, 35.3333, 1e-4);
    // No bar is lower than 1.9. The value 0.02 would give 0.02 * 35.3333 = 0.71 and is raised to
    // it, as are zero, the negative and the NaN.
    const double heights[] = {d, d / 2, 1.9, 1.9, 1.9, 1.9, d * 0.75, d * 0.4};
    const auto got = bars(*s, 8);
    for (int i = 0; i < 8; ++i) {
        // Bars start every seventh of the plot, 5.0476 apart, and are 5/7 of that step wide,
        // 3.6054, which leaves a gap of 1.4422.
        EXPECT_NEAR(got[i].x, m + d * i / 7, 1e-4) << i;
        EXPECT_NEAR(got[i].width, d * 5 / 49, 1e-4) << i;
        EXPECT_NEAR(got[i].height, heights[i], 1e-4) << i;
        EXPECT_NEAR(got[i].y + got[i].height, 40 - m, 1e-4) << i;
    }
    // A full bar fills the plot's whole height, from the bottom margin up to the top one.
    EXPECT_NEAR(got[0].y, m, 1e-4);
    EXPECT_NEAR(got[1].x - got[0].x, 5.0476, 1e-4);
    EXPECT_NEAR(got[0].width, 3.6054, 1e-4);
    // The eighth starts at the plot's right end.
    EXPECT_NEAR(got[7].x, m + d, 1e-4);
}

TEST(IcRepeatGlyph, SizeRescalesAllButTheLeastHeightAndTheListDecidesTheBars) {
    auto s = load_type("IcRepeatGlyph", 100, 100, {{"model", QVariantList{0.0, 1.0}}});
    ASSERT_TRUE(s);
    s->set("size", 60);
    s->process();
    // At size 60 the margin is 3.5 and the plot 53, so the second bar starts at 3.5 + 53 / 7 =
    // 11.07. The zero bar keeps its 1.9.
    const double m = 60 * 1.4 / 24, d = 60 - 2 * m;
    auto got = bars(*s, 2);
    EXPECT_NEAR(got[0].height, 1.9, 1e-6);
    EXPECT_NEAR(got[1].height, d, 1e-4);
    EXPECT_NEAR(got[1].x, m + d / 7, 1e-4);
    // An empty list must take away the bars already made and leave plain paper. The seven values
    // set after it show that bars come back, one for each value.
    s->set("model", QVariantList{});
    s->render();
    EXPECT_FALSE(s->item("Bar0"));
    EXPECT_EQ(s->count_not({0, 0, 60, 60}, kWhite), 0);
    s->set("model", QVariantList{0.3, 0.55, 0.4, 0.75, 0.5, 0.85, 1});
    s->process();
    EXPECT_TRUE(s->item("Bar6"));
    EXPECT_FALSE(s->item("Bar7"));
}

TEST(IcRepeatGlyph, ColourFollowsDarkModeUnlessSet) {
    auto s = load(R"(
        Item {
            width: 100; height: 100
            IcRepeatGlyph { objectName: "auto"; model: [1] }
            IcRepeatGlyph { objectName: "set"; x: 50; model: [1]; color: "#808080" }
        })",
                  100, 100);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->get("auto", "color").value<QColor>(), QColor("#000000"));
    // This stays in force to the end of the test, so both colours below are read in dark mode.
    // Properties are enough here, so nothing is rendered.
    DarkMode dark;
    s->process();
    EXPECT_EQ(s->get("auto", "color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("set", "color").value<QColor>(), QColor("#808080"));
}

// ---- IcStats ----------------------------------------------------------------

TEST(IcStats, OutlineOrSolidBarsOnTheBaseLine) {
    auto s = load(R"(
        Rectangle {
            width: 200; height: 100; color: "white"
            IcStats { objectName: "outline"; size: 60 }
            IcStats { objectName: "solid"; x: 100; size: 60; filled: true }
        })",
                  200, 100);
    ASSERT_TRUE(s);
    s->render();
    const double k = (60 - 1.9) / 24;
    // Turns path units into a pixel along either axis, with 0.95 as half the stroke: at(12) is
    // int(0.95 + 29.05) = 30. The filled glyph stands 100 to the right, hence the 100 added to x
    // alone.
    const auto at = [&](double u) { return int(0.95 + u * k); };
    // The middle bar's inside (12, 13): paper in the outline, ink when filled.
    EXPECT_GT(s->grey(at(12), at(13)), 200);
    EXPECT_LT(s->grey(100 + at(12), at(13)), 64);
    // Both draw the base line and the bar walls.
    EXPECT_LT(s->grey(at(12), at(20)), 64);
    EXPECT_LT(s->grey(at(10.5), at(10)), 64);
    EXPECT_LT(s->grey(100 + at(10.5), at(10)), 64);
    EXPECT_EQ(s->geometry("outline"), QRectF(0, 0, 60, 60));
    // The size is changed on the live glyph, so the fit has to be worked out again: 68.1 / 24 =
    // 2.8375.
    s->set("outline", "size", 70);
    s->process();
    EXPECT_EQ(s->geometry("outline"), QRectF(0, 0, 70, 70));
    EXPECT_NEAR(s->get("outline", "scale_factor").toDouble(), (70 - 1.9) / 24, 1e-6);
}

TEST(IcStats, DarkModeTurnsTheDefaultColourWhiteASetColourWins) {
    auto s = load(R"(
        Item {
            width: 100; height: 50
            IcStats { objectName: "auto" }
            IcStats { objectName: "set"; x: 50; color: "#6E6E6E" }
        })",
                  100, 50);
    ASSERT_TRUE(s);
    DarkMode dark;
    s->process();
    EXPECT_EQ(s->get("auto", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
    EXPECT_EQ(s->get("set", "stroke_color").value<QColor>(), QColor("#6E6E6E"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
