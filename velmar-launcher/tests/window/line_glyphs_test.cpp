// The line glyphs' inputs and parts: the fit of the stroked and filled
// bases, colours that follow the theme unless set (and the card glyph's
// that never does), the Bluetooth slash, the Wi-Fi mark's arcs, slash and
// busy mark by its inputs, the help mark's two parts.
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Small QML scenes, built by one helper, are questioned by object name for colours, geometry and
// scale, and by pixel for what is drawn. After an input or the theme changes, the scene's
// process() runs before the new values are read, and render() comes before pixels are looked at.
// The theme is dark for as long as a DarkMode object lives, so the place where one is declared in
// a test decides which checks see light ink and which see dark.
const QColor kInk("#000000");
const QColor kInkDark("#FFFFFF");

// The props text is pasted into the glyph's QML body as it stands, so several properties need
// semicolons between them. The glyph sits at the origin of the box, which has to be at least as
// large as the glyph; 300 leaves room around the largest size used here, 242. Callers check the
// returned scene before using it, because a failed load would leave nothing to dereference.
std::unique_ptr<Scene> glyph(const std::string& type, const std::string& props = "", int box = 300) {
    return load("Rectangle { width: " + std::to_string(box) + "; height: " + std::to_string(box) +
                    "; color: Style.ground\n " + type + " { objectName: \"glyph\"; " + props + " } }",
                box, box);
}

TEST(GlyphBases, StrokedPartsFitInsideTheStrokeFilledOnesTheWholeSquare) {
    const struct {
        std::string type;
        int size;
        double scale;
    } cases[] = {
        {"Outline", 40, (40 - 1.9) / 24}, {"Outline", 52, (52 - 1.9) / 24}, {"Outline", 242, (242 - 1.9) / 24},
        {"Solid", 40, 40.0 / 24},         {"Solid", 105, 105.0 / 24},
    };
    for (const auto& c : cases) {
        auto s = glyph(c.type, "size: " + std::to_string(c.size) + "; commands: \"M 2 2 L 22 22\"");
        ASSERT_TRUE(s);
        EXPECT_NEAR(s->get("glyph", "scale_factor").toDouble(), c.scale, 1e-9) << c.type << " " << c.size;
        // Only the path shrinks to make room for the stroke. The item keeps its full size: an
        // Outline of 40 scales its grid by 38.1 / 24 = 1.5875 yet still measures 40 x 40.
        EXPECT_EQ(s->geometry("glyph"), QRectF(0, 0, c.size, c.size)) << c.type;
        EXPECT_DOUBLE_EQ(s->get("glyph", "stroke_width").toDouble(), c.type == "Outline" ? 1.9 : 0) << c.type;
    }
    // Nothing to draw, nothing drawn.
    for (const char* type : {"Outline", "Solid"}) {
        auto s = glyph(type, "size: 52");
        ASSERT_TRUE(s);
        s->render();
        // The 60 x 60 area takes in the whole 52 glyph and a margin of 8 beyond it, so ink
        // spilling out of the item would be counted too.
        EXPECT_EQ(s->count_not({0, 0, 60, 60}, kWhite), 0) << type;
    }
}

TEST(LineGlyphs, DefaultColoursFollowTheThemeWithoutMakingTheGlyphAgain) {
    // (type, the property that holds its ink)
    const std::vector<std::pair<std::string, std::string>> glyphs = {
        {"IcCheck", "stroke_color"},   {"IcChevronRight", "stroke_color"},
        {"IcSlash", "stroke_color"},   {"IcRefresh", "stroke_color"},
        {"IcBattery", "stroke_color"}, {"IcHome", "stroke_color"},
        {"IcGlobe", "stroke_color"},   {"IcPerson", "stroke_color"},
        {"IcDevice", "stroke_color"},  {"IcDocument", "stroke_color"},
        {"IcClock", "stroke_color"},   {"IcBluetooth", "color"},
        {"IcWifi", "color"},           {"IcHelp", "color"},
    };
    for (const auto& [type, ink] : glyphs) {
        auto s = glyph(type);
        ASSERT_TRUE(s) << type;
        // A QPointer turns null when its object is destroyed, so the later comparison fails if the
        // theme change replaced the item instead of updating its colour.
        const QPointer<QQuickItem> made = s->item("glyph");
        EXPECT_EQ(s->get("glyph", ink).value<QColor>(), kInk) << type;
        EXPECT_EQ(s->geometry("glyph"), QRectF(0, 0, 40, 40)) << type;
        {
            // The block ends the dark theme before the light ink is checked again below.
            DarkMode dark;
            s->process();
            EXPECT_EQ(s->get("glyph", ink).value<QColor>(), kInkDark) << type;
            EXPECT_EQ(made.data(), s->item("glyph")) << type;
        }
        s->process();
        EXPECT_EQ(s->get("glyph", ink).value<QColor>(), kInk) << type;
    }
    // A colour the user sets stays; the card glyph is black alone in
    // either theme, with its own stroke and size.
    DarkMode dark;
    // Both glyphs from here on are loaded while the theme is already dark, so black ink on the
    // card glyph shows that it ignores the theme.
    auto set = glyph("IcRefresh", "color: \"#6E6E6E\"");
    ASSERT_TRUE(set);
    EXPECT_EQ(set->get("glyph", "stroke_color").value<QColor>(), QColor("#6E6E6E"));
    auto cards = glyph("IcCards");
    ASSERT_TRUE(cards);
    EXPECT_EQ(cards->get("glyph", "stroke_color").value<QColor>(), kInk);
    EXPECT_DOUBLE_EQ(cards->get("glyph", "stroke_width").toDouble(), 2);
    EXPECT_EQ(cards->geometry("glyph"), QRectF(0, 0, 48, 48));
}

TEST(LineGlyphs, HomeIsAnOutlineUntilFilledTheSunADiscUntilNot) {
    const struct {
        std::string type;
        std::string props;
        bool filled;
    } cases[] = {
        {"IcHome", "", false},
        {"IcHome", "filled: true", true},
        {"IcSun", "", true},
        {"IcSun", "filled: false", false},
    };
    for (const auto& c : cases) {
        auto s = glyph(c.type, "size: 100; " + c.props);
        ASSERT_TRUE(s);
        s->render();
        // The middle of the house and of the disc: paper or ink.
        const int y = c.type == "IcHome" ? 60 : 50;
        // At size 100 the grid scales by 98.1 / 24 = 4.0875 after an inset of 0.95. Pixel (50, 60)
        // is then about (12, 14.4) in the grid, between the house's walls and clear of its
        // outline, and (50, 50) is about (12, 12), the sun's centre.
        EXPECT_EQ(s->grey(50, y) < 128, c.filled) << c.type << " " << c.props;
        // The outline is drawn either way.
        EXPECT_GT(dark_pixels(*s, 0, 0, 100, 100), 100) << c.type << " " << c.props;
    }
}

TEST(IcBluetooth, TheSlashComesAndGoesWithOffAndFollowsSizeAndColour) {
    auto s = glyph("IcBluetooth", "size: 48");
    ASSERT_TRUE(s);
    // The slash is absent while the glyph is on, not merely hidden, so its lookup yields null.
    EXPECT_FALSE(s->item("BluetoothSlash"));
    s->set("glyph", "off", true);
    s->process();
    ASSERT_TRUE(s->item("BluetoothSlash"));
    EXPECT_EQ(s->geometry("BluetoothSlash"), QRectF(0, 0, 48, 48));
    // Size and colour change while the slash exists, which shows that both parts follow the
    // glyph's inputs and do not just take them when made.
    s->set("glyph", "size", 70);
    s->set("glyph", "color", QColor("#919191"));
    s->process();
    for (const char* part : {"BluetoothSlash", "BluetoothRune"}) {
        EXPECT_EQ(s->geometry(part), QRectF(0, 0, 70, 70)) << part;
        EXPECT_EQ(s->get(part, "stroke_color").value<QColor>(), QColor("#919191")) << part;
    }
    s->set("glyph", "off", false);
    s->process();
    EXPECT_FALSE(s->item("BluetoothSlash"));
}

TEST(IcWifi, ArcsLightFromTheInsideOffLightsAllAndCrossesThem) {
    const QColor dim("#BFBFBF");
    // The inner arc needs at least 1 bar, the middle 2 and the outer 3. Counts outside 0 to 3 act
    // like the nearest end, and off lights the three arcs whatever the count.
    const struct {
        int bars;
        bool off;
        bool outer, middle, inner;
    } cases[] = {
        {3, false, true, true, true},   {4, false, true, true, true},    {2, false, false, true, true},
        {1, false, false, false, true}, {0, false, false, false, false}, {-1, false, false, false, false},
        {0, true, true, true, true},    {-1, true, true, true, true},
    };
    // One scene serves the whole table, so the arcs and the slash must also recover from the case
    // before.
    auto s = glyph("IcWifi");
    ASSERT_TRUE(s);
    for (const auto& c : cases) {
        s->set("glyph", "bars", c.bars);
        s->set("glyph", "off", c.off);
        s->process();
        // Lit means the light theme's ink, so this test turns dark only after the loop.
        const auto lit = [&](const char* arc) { return s->get(arc, "stroke_color").value<QColor>() == kInk; };
        EXPECT_EQ(lit("WifiOuterArc"), c.outer) << c.bars << " " << c.off;
        EXPECT_EQ(lit("WifiMiddleArc"), c.middle) << c.bars << " " << c.off;
        EXPECT_EQ(lit("WifiInnerArc"), c.inner) << c.bars << " " << c.off;
        if (!c.inner) {
            EXPECT_EQ(s->get("WifiInnerArc", "stroke_color").value<QColor>(), dim);
        }
        // The dot keeps full ink even with no bars.
        EXPECT_EQ(s->get("WifiDot", "fill_color").value<QColor>(), kInk);
        EXPECT_EQ(s->item("WifiSlash") != nullptr, c.off) << c.bars << " " << c.off;
    }
    DarkMode dark;
    s->set("glyph", "bars", 0);
    s->set("glyph", "off", false);
    s->process();
    EXPECT_EQ(s->get("WifiOuterArc", "stroke_color").value<QColor>(), QColor("#404040"));
    EXPECT_EQ(s->get("WifiDot", "fill_color").value<QColor>(), kInkDark);
}

TEST(IcWifi, BusyClearsTheLowerRightNinthAndDashesItButNotWhileOff) {
    auto s = glyph("IcWifi", "size: 54; busy: true");
    ASSERT_TRUE(s);
    // The patch is a third of the size, starting two thirds along: 54 / 3 = 18 and 54 x 2 / 3 =
    // 36.
    EXPECT_EQ(s->geometry("WifiBusyPatch"), QRectF(36, 36, 18, 18));
    EXPECT_EQ(s->geometry("WifiBusyDashes"), QRectF(0, 0, 54, 54));
    EXPECT_EQ(s->get("WifiBusyPatch", "color").value<QColor>(), QColor("#FFFFFF"));
    // The patch lies over the arcs: whatever is under it is ground but the
    // dashes (y 20 of the grid is 20 x 52.1 / 24 + 0.95 = 44.4 on the glyph).
    s->render();
    // The dashes' 1.9 stroke about 44.4 covers roughly 43.4 to 45.3. Rows 36 to 40 lie above it
    // and must be bare; rows 43 to 45 hold it.
    EXPECT_EQ(dark_pixels(*s, 36, 36, 18, 5), 0);
    EXPECT_GT(dark_pixels(*s, 36, 43, 18, 3), 2);
    // Busy stays true here; off alone removes the patch and dashes, and clearing off brings the
    // patch back.
    s->set("glyph", "off", true);
    s->process();
    EXPECT_FALSE(s->item("WifiBusyPatch"));
    EXPECT_FALSE(s->item("WifiBusyDashes"));
    s->set("glyph", "off", false);
    DarkMode dark;
    s->process();
    EXPECT_EQ(s->get("WifiBusyPatch", "color").value<QColor>(), QColor("#000000"));
}

TEST(IcHelp, StrokesAndDotScaleEachByTheirOwnFit) {
    // At 40: the circle's radius 9.4 x 1.5875 about (19.99, 20); the dot's
    // 0.95 x 40 / 24 about (19.99, 29.58).
    auto s = glyph("IcHelp", "", 60);
    ASSERT_TRUE(s);
    s->render();
    EXPECT_LT(s->grey(20, 30), 64);   // the dot
    // The stem ends at 14.8 x 1.5875 + 0.95 = 24.4 and the dot begins near 28.0, so row 27 falls
    // in the gap.
    EXPECT_GT(s->grey(20, 27), 192);  // between the stem and the dot
    EXPECT_LT(s->grey(20, 5), 128);   // the circle's top: 20 - 14.92
    EXPECT_LT(s->grey(35, 20), 128);  // its right: 20 + 14.92
    // The stroke reaches half its width past the radius, to about 35.9.
    EXPECT_GT(s->grey(37, 20), 192);  // past it
    s->set("glyph", "color", QColor("#6E6E6E"));
    s->process();
    EXPECT_EQ(s->get("HelpStrokes", "stroke_color").value<QColor>(), QColor("#6E6E6E"));
    EXPECT_EQ(s->get("HelpDot", "fill_color").value<QColor>(), QColor("#6E6E6E"));
    s->set("glyph", "size", 48);
    s->process();
    // At 48 the strokes scale by (48 - 1.9) / 24 and the dot by 48 / 24, so one shared scale would
    // fail one of these two checks.
    EXPECT_NEAR(s->get("HelpStrokes", "scale_factor").toDouble(), 46.1 / 24, 1e-9);
    EXPECT_NEAR(s->get("HelpDot", "scale_factor").toDouble(), 2.0, 1e-9);
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
