// The app tile: its four styles, inverted or not, in both themes; one glyph
// child for each of its seventeen codes (none for any other), sized from
// the tile's width and centred.
#include <string>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QQuickItem>

#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

// Each name is the one glyphs() looks up. The codes run from 0 to 16 without a gap, so 17 is the
// first that shows nothing.
const std::vector<std::pair<int, std::string>> kGlyphs = {
    {0, "IcBook"},        {1, "IcDocument"},     {2, "IcFolder"},      {3, "IcTerminal"},  {4, "IcCalculator"},
    {5, "IcPawn"},        {6, "IcGrid"},         {7, "IcTiles"},       {8, "IcNote"},      {9, "IcTetromino"},
    {10, "IcLetterRows"}, {11, "IcRepeatGlyph"}, {12, "IcHeadphones"}, {13, "IcTransfer"}, {14, "IcFlag"},
    {15, "IcCards"},      {16, "IcClock"},
};

// A colour as the RGB565 frame holds it.
std::uint16_t rgb565(const QColor& c) {
    // Five, six and five bits remain once the low ones are dropped: #AAAAAA gives 21, 42 and 21,
    // or 0xAD55.
    return static_cast<std::uint16_t>(((c.red() >> 3) << 11) | ((c.green() >> 2) << 5) | (c.blue() >> 3));
}

// Puts one tile at (88, 20) on a field whose #808080 is none of the colours expected of the tile.
// The result is null when the scene does not load, so callers must check it. The largest tile used
// here, 285 by 377, ends at 373 and 397 and still fits the 400 square.
std::unique_ptr<Scene> tile(const QVariantMap& initial, double width = 124, double height = 164) {
    auto s = load(
        "Rectangle { width: 400; height: 400; color: \"#808080\"\n"
        " AppTile { objectName: \"tile\"; x: 88; y: 20; width: " +
            std::to_string(width) + "; height: " + std::to_string(height) + " } }",
        400, 400);
    if (!s) return s;
    // A QVariantMap runs in key order, so app_kind is set before inverted and tile_style however
    // the caller lists them.
    for (auto it = initial.begin(); it != initial.end(); ++it) s->set("tile", it.key().toStdString(), it.value());
    s->process();
    return s;
}

std::vector<std::string> glyphs(const Scene& s) {
    std::vector<std::string> out;
    // Trying every known name lets a glyph left over from an earlier code show up as an extra
    // entry.
    for (const auto& [code, name] : kGlyphs) {
        if (s.item(name)) out.push_back(name);
    }
    return out;
}

TEST(AppTile, EachCodeShowsItsOneGlyphAnyOtherNone) {
    auto s = tile({{"app_kind", 0}});
    ASSERT_TRUE(s);
    for (const auto& [code, name] : kGlyphs) {
        s->set("tile", "app_kind", code);
        s->process();
        EXPECT_EQ(glyphs(*s), std::vector<std::string>{name}) << code;
    }
    for (const int none : {17, -1, 100}) {
        s->set("tile", "app_kind", none);
        // The pixel count needs a rendered frame. Its area is the 124 by 164 tile less one pixel
        // of frame on each side: 122 by 162 from (89, 21).
        s->render();
        EXPECT_TRUE(glyphs(*s).empty()) << none;
        // The bare tile: its plate and frame, nothing inside.
        EXPECT_EQ(s->count_not({89, 21, 122, 162}, kBlack), 0) << none;
    }
    // A new code drops the old glyph and puts the new one in its place.
    s->set("tile", "app_kind", 3);
    s->process();
    // The QPointer becomes null when the item is destroyed, so it tells a deleted glyph from one
    // merely hidden.
    const QPointer<QQuickItem> terminal = s->item("IcTerminal");
    const QRectF place = s->geometry("IcTerminal");
    s->set("tile", "app_kind", 16);
    s->process();
    EXPECT_TRUE(terminal.isNull());
    EXPECT_EQ(s->geometry("IcClock"), place);
}

TEST(AppTile, StylesPlateAndStrokeByWordInvertedAndTheme) {
    // The plate is there when exactly one of two things holds: the style is "ink" or "ink-bold",
    // or inverted is set. So inverted "ink" loses it and inverted "line" gains it. The unknown
    // words, "Ink" with a capital among them, act as "line". The heavier strokes are 3 and 5 times
    // 1.9.
    const struct {
        std::string style;
        bool inverted;
        bool plate;
        double weight;
    } cases[] = {
        {"ink", false, true, 1.9},   {"ink-bold", false, true, 5.7}, {"bold", false, false, 9.5},
        {"line", false, false, 1.9}, {"ink", true, false, 1.9},      {"ink-bold", true, false, 5.7},
        {"bold", true, true, 9.5},   {"line", true, true, 1.9},      {"Ink", false, false, 1.9},
        {"", false, false, 1.9},     {"dots", true, true, 1.9},
    };
    for (const bool dark : {false, true}) {
        if (dark) set_dark_mode(true);
        const QColor ink(dark ? "#FFFFFF" : "#000000");
        const QColor ground(dark ? "#000000" : "#FFFFFF");
        const QColor grey(dark ? "#5A5A5A" : "#AAAAAA");
        for (const auto& c : cases) {
            const std::string what = "\"" + c.style + "\"" + (c.inverted ? " inverted" : "") + (dark ? " dark" : "");
            auto s = tile({{"tile_style", QString::fromStdString(c.style)}, {"inverted", c.inverted}, {"app_kind", 6}});
            ASSERT_TRUE(s);
            EXPECT_EQ(s->get("tile", "plate").toBool(), c.plate) << what;
            EXPECT_EQ(s->get("IcGrid", "stroke_width").toDouble(), c.weight) << what;
            EXPECT_EQ(s->get("IcGrid", "stroke_color").value<QColor>(), c.plate ? ground : ink) << what;
            // The glyph spans 97.5 to 202.5 across and 49.5 to 154.5 down, so (95, 30) hits bare
            // tile and (113, 102) lies inside the glyph at half its height.
            s->render();
            EXPECT_EQ(s->pixel(95, 30), rgb565(c.plate ? ink : ground)) << what;    // the tile
            EXPECT_EQ(s->pixel(88, 100), rgb565(c.plate ? ink : grey)) << what;     // its frame
            EXPECT_EQ(s->pixel(113, 102), rgb565(c.plate ? ground : ink)) << what;  // the grid's left side
        }
        if (dark) set_dark_mode(false);
    }
}

TEST(AppTile, TheGlyphIsSizedFromTheWidthAndCentred) {
    // The sizes fit width * 224 / 264, rounded, and the height plays no part: 124 gives 105.2, so
    // 105. Centring is then (124 - 105) / 2 = 9.5 and (164 - 105) / 2 = 29.5, kept as fractions.
    // 61.875 gives 52.5, which must become 53 and not the even 52.
    const struct {
        double width, height;
        double size, x, y;
    } cases[] = {
        {124, 164, 105, 9.5, 29.5}, {285, 377, 242, 21.5, 67.5},   {264, 264, 224, 20, 20},
        {100, 120, 85, 7.5, 17.5},  {61.875, 70, 53, 4.4375, 8.5},  // 52.5: halves away from zero
    };
    for (const auto& c : cases) {
        for (const int code : {5, 11}) {
            auto s = tile({{"app_kind", code}}, c.width, c.height);
            ASSERT_TRUE(s);
            const std::string name = code == 5 ? "IcPawn" : "IcRepeatGlyph";
            EXPECT_EQ(s->geometry(name), QRectF(88 + c.x, 20 + c.y, c.size, c.size)) << c.width << " " << name;
        }
    }
    // The bar chart of statistics: seven bars, the last one the tallest.
    auto s = tile({{"app_kind", 11}});
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->item("Bar6"));
    EXPECT_FALSE(s->item("Bar7"));
    EXPECT_GT(s->geometry("Bar6").height(), s->geometry("Bar5").height());
    EXPECT_EQ(s->get("Bar0", "color").value<QColor>(), QColor("#FFFFFF"));  // ground on the ink plate
}

// The open tile's grey frame, exactly: the panel's 565 pixels cannot tell
// #AAAAAA from its neighbours.
QColor frame_colour(const Scene& s) {
    // The border is a grouped QML property with an object of its own. Without that object the
    // invalid QColor returned equals no real colour, so a comparison fails.
    QObject* border = qvariant_cast<QObject*>(s.item("tile")->property("border"));
    return border ? border->property("color").value<QColor>() : QColor();
}

TEST(AppTile, DarkModeSwapsInkAndGroundWithoutMakingTheGlyphAgain) {
    // The "line" style has no plate, so the frame is grey and the glyph is drawn in ink, and both
    // must change with the theme.
    auto s = tile({{"app_kind", 8}, {"tile_style", "line"}});
    ASSERT_TRUE(s);
    const QPointer<QQuickItem> note = s->item("IcNote");
    s->render();
    EXPECT_EQ(s->pixel(88, 100), rgb565(QColor("#AAAAAA")));
    EXPECT_EQ(frame_colour(*s), QColor("#AAAAAA"));
    DarkMode dark;
    s->render();
    EXPECT_EQ(note.data(), s->item("IcNote"));
    EXPECT_EQ(s->pixel(88, 100), rgb565(QColor("#5A5A5A")));
    EXPECT_EQ(frame_colour(*s), QColor("#5A5A5A"));
    EXPECT_EQ(s->pixel(95, 30), kBlack);
    EXPECT_EQ(s->get("IcNote", "stroke_color").value<QColor>(), QColor("#FFFFFF"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
