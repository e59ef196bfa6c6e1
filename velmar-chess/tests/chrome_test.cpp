// The shared chrome as the chess window uses it: the header band with the
// "Light" action and the back chevron fitted inside its box, and the key
// button's marks that the controls layer can show.
#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/look.h"

namespace {

using velmar_ui::toolkit::harness::Scene;

// Builds a bare header of the given width. Both of its signals are passed on as one raised(what),
// so a single log shows which one fired and in what order.
std::unique_ptr<Scene> header(int width) {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: Look.paper
            signal raised(string what)
            HeaderBar {
                objectName: "bar"
                width: )" + std::to_string(width) +
                                  R"(
                title: "Chess"
                status: "Light"
                glyph_fit: PathGlyph.Inset
                onBack_pressed: parent.raised("back")
                onStatus_pressed: parent.raised("light")
            }
        })",
                              width, 400);
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
}

}  // namespace

TEST(ChessChrome, HeaderBandInPortraitAndLandscape) {
    // Items at the left keep fixed positions, while those at the right are measured from w, so two
    // widths tell the two kinds apart.
    for (int w : {1264, 1680}) {
        auto s = header(w);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->geometry("HeaderBackChevron"), QRectF(64, 49, 40, 40));
        // The chevron's scale comes out below the plain 40 / 24 of its box: 38.1 / 24 = 1.5875.
        EXPECT_NEAR(s->get("HeaderBackChevron", "scale_factor").toDouble(), (40 - 1.9) / 24, 1e-6);
        EXPECT_EQ(s->geometry("HeaderBackLabel"), QRectF(116, 29, 520, 84));
        EXPECT_EQ(s->geometry("HeaderActionLabel"), QRectF(w - 450, 29, 386, 84));
        // The touch area runs to the screen's edge, while the label stops 64 short of it. At width
        // 1264 the label spans 814 to 1200 and the area 824 to 1264.
        EXPECT_EQ(s->geometry("HeaderActionArea"), QRectF(w - 440, 0, 440, 120));
        EXPECT_EQ(s->geometry("HeaderTitle"), QRectF(64, 121, w - 128, 90));
        // The rule ends at 221 + 2 = 223, the same height at which the chess screen test starts
        // the eighth row's touch boxes.
        EXPECT_EQ(s->geometry("HeaderRule"), QRectF(64, 221, w - 128, 2));
        s->watch("raised");
        s->tap(600, 100);  // past the back text's box, inside its touch area
        s->tap(w - 5, 60);
        // An ASSERT, because the next checks index the list and would read past its end if a tap
        // went missing.
        ASSERT_EQ(s->log().calls().size(), 2u);
        EXPECT_EQ(s->log().calls()[0].args.value(0).toString(), QStringLiteral("back"));
        EXPECT_EQ(s->log().calls()[1].args.value(0).toString(), QStringLiteral("light"));
        // Without a front light there is nothing to tap at the right.
        s->set("bar", "status", "");
        s->process();
        s->tap(w - 5, 60);
        // The log is not cleared, so the total staying at 2 means the last tap raised nothing.
        EXPECT_EQ(s->log().calls().size(), 2u);
        EXPECT_FALSE(s->visible("HeaderActionArea"));
    }
}

TEST(ChessChrome, KeyButtonMarks) {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        Rectangle {
            color: Look.paper
            KeyButton {
                objectName: "key"
                cap_x: 100; cap_y: 100; cap_width: 300; cap_height: 150
                hit_x: 100; hit_y: 100; hit_width: 300; hit_height: 150
            }
        })",
                              600, 400);
    // Here the load result is kept as it is and not unwrapped into a pointer, hence the (*s)-> in
    // this test.
    ASSERT_TRUE(s) << s.error().text();
    (*s)->set("key", "kind", 3);
    (*s)->set("key", "locked", true);
    (*s)->set("key", "label", "A label far too long for a face three hundred pixels wide");
    (*s)->process();
    EXPECT_TRUE((*s)->visible("KeySpaceMark"));
    // The bar is centred across the cap and starts 26 above its bottom edge: x = 100 + 126 = 226,
    // y = 224.
    EXPECT_EQ((*s)->geometry("KeyLockBar"), QRectF(100 + (300 - 48) / 2.0, 100 + 150 - 26, 48, 4));
    // A label that is too long keeps its 48-pixel font and is cut on one line; it is neither
    // shrunk nor wrapped.
    EXPECT_EQ((*s)->get("KeyLabel", "font.pixelSize").toInt(), 48);
    EXPECT_TRUE((*s)->get("KeyLabel", "truncated").toBool());
    EXPECT_EQ((*s)->get("KeyLabel", "lineCount").toInt(), 1);
    // One kind above the range with marks and one below zero: both must leave the key without a
    // space mark or a glyph.
    for (int kind : {8, -1}) {
        (*s)->set("key", "kind", kind);
        (*s)->process();
        EXPECT_FALSE((*s)->visible("KeySpaceMark")) << kind;
        // Only the range 1 to 7 is ruled out, so the test does not depend on which value stands
        // for no glyph.
        EXPECT_EQ((*s)->get("KeyGlyph", "glyph").toInt() >= 1 && (*s)->get("KeyGlyph", "glyph").toInt() <= 7, false)
            << kind;
    }
}
