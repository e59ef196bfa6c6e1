// The board square: its marks by its row, the piece's size and offset by
// the controls' place and the kind of piece, dark mode, and the tap of its
// stretched touch box.
#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/look.h"

namespace {

using velmar_ui::toolkit::Look;
using velmar_ui::toolkit::harness::Scene;

// Pixels are compared as 16-bit values, so ink and paper are the two extremes: all bits clear and
// all bits set.
constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

// Look::shared() outlives a scene, so dark mode left on would reach the next test. The destructor
// runs even when an ASSERT returns early. It sets light mode and does not restore an earlier
// value, so two of these must not be nested.
struct DarkMode {
    DarkMode() { Look::shared()->set_dark_mode(true); }
    ~DarkMode() { Look::shared()->set_dark_mode(false); }
};

// One 140-pixel square at (100, 100), its touch box stretched 10 below and
// to the left edge.
std::unique_ptr<Scene> square() {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        import Velmar.Chess
        Rectangle {
            color: Look.paper
            signal raised(int index)
            BoardSquare {
                objectName: "sq"
                row_index: 8
                row: ({x: 100, y: 100, w: 140, h: 140, tx: 0, ty: 100, tw: 240, th: 150, glyph: "",
                       dark: false, last_move: false, selected: false, target: false})
                onTapped: (i) => parent.raised(i)
            }
        })",
                              400, 400);
    // ASSERT macros need a function returning void, so a QML load error is recorded with EXPECT
    // and the caller gets a null pointer. That is why the tests start with ASSERT_TRUE(s).
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
}

// Merges the changes into the row the square already has and writes the whole map back. Keys left
// out keep their last value, so successive calls in one test build on each other.
void mark(Scene& s, const QVariantMap& changes) {
    QVariantMap row = s.get("sq", "row").toMap();
    for (auto it = changes.begin(); it != changes.end(); ++it) row[it.key()] = it.value();
    s.set("sq", "row", row);
    s.process();
}

}  // namespace

TEST(ChessBoardSquare, MarksByTheRow) {
    auto s = square();
    ASSERT_TRUE(s);
    // shown() reports in this order, so the expected lists below must follow it too.
    const char* const marks[] = {"SquareStipple",     "SquarePlate",      "SquareLastMove",   "SquareTargetDot",
                                 "SquareCaptureRing", "SquareLargeGlyph", "SquareSmallGlyph", "SquareSelection"};
    auto shown = [&] {
        std::vector<std::string> out;
        for (const char* m : marks) {
            if (s->visible(m)) out.emplace_back(m);
        }
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(shown(), V{});
    EXPECT_EQ(s->geometry("SquareBox"), QRectF(100, 100, 140, 140));

    mark(*s, {{"dark", true}, {"target", true}});
    EXPECT_EQ(shown(), (V{"SquareStipple", "SquareTargetDot"}));
    EXPECT_EQ(s->geometry("SquareStipple"), QRectF(101, 101, 138, 138));
    // The dot is a quarter of the side, 140 / 4 = 35, and centred: 100 + (140 - 35) / 2 = 152.5.
    EXPECT_EQ(s->geometry("SquareTargetDot"), QRectF(152.5, 152.5, 35, 35));

    // dark and target are still set from the call before. With a piece on the square the target
    // turns from a dot into a ring, and the plate joins the stipple.
    mark(*s, {{"glyph", QString::fromUtf8("♞")}, {"last_move", true}, {"selected", true}});
    EXPECT_EQ(shown(), (V{"SquareStipple", "SquarePlate", "SquareLastMove", "SquareCaptureRing", "SquareLargeGlyph",
                          "SquareSelection"}));
    // The plate is centred: 0.14 + 0.72 + 0.14 makes the full side, here 19.6 + 100.8 + 19.6 =
    // 140.
    EXPECT_EQ(s->geometry("SquarePlate"), QRectF(100 + 0.14 * 140, 100 + 0.14 * 140, 0.72 * 140, 0.72 * 140));
    EXPECT_DOUBLE_EQ(s->get("SquarePlate", "radius").toDouble(), 0.12 * 140);
    EXPECT_EQ(s->geometry("SquareLastMove"), QRectF(104, 104, 17.5, 17.5));
    EXPECT_EQ(s->geometry("SquareCaptureRing"), QRectF(106, 106, 128, 128));
    EXPECT_EQ(s->get("SquareCaptureRing", "border.width").toInt(), 5);
    EXPECT_EQ(s->get("SquareSelection", "border.width").toInt(), 6);

    // The knight stays in the row, so its glyph is the one mark left; the plate goes when the
    // square is no longer dark.
    mark(*s, {{"dark", false}, {"target", false}, {"last_move", false}, {"selected", false}});
    EXPECT_EQ(shown(), V{"SquareLargeGlyph"});
}

// Each kind of piece is set down by its own amount, by the controls' place.
TEST(ChessBoardSquare, GlyphSizeAndOffset) {
    auto s = square();
    ASSERT_TRUE(s);
    // The first offset applies with controls_beside false, the other two with it true. They move
    // the glyph's box, which keeps its 140-pixel size.
    struct Case {
        const char* glyph;
        double under_dy, beside_dy, beside_dx;
    } cases[] = {
        {"♔", 15.5, 12.5, 0},    {"♜", 15.5, 12.5, 0},    {"♛", 16.5, 13.0, 0}, {"♗", 14.0, 11.5, 0},
        {"♘", 18.5, 14.5, -0.5}, {"♞", 18.5, 14.5, -0.5}, {"♟", 18.0, 14.0, 0}, {"♙", 18.0, 14.0, 0},
    };
    for (const auto& c : cases) {
        // The previous round left this true, so it is reset before mark() processes the scene.
        s->set("sq", "controls_beside", false);
        mark(*s, {{"glyph", QString::fromUtf8(c.glyph)}});
        EXPECT_EQ(s->geometry("SquareLargeGlyph"), QRectF(100, 100 + c.under_dy, 140, 140)) << c.glyph;
        EXPECT_EQ(s->get("SquareLargeGlyph", "font.pixelSize").toInt(), 116);
        EXPECT_FALSE(s->visible("SquareSmallGlyph"));
        s->set("sq", "controls_beside", true);
        s->process();
        EXPECT_EQ(s->geometry("SquareSmallGlyph"), QRectF(100 + c.beside_dx, 100 + c.beside_dy, 140, 140)) << c.glyph;
        EXPECT_EQ(s->get("SquareSmallGlyph", "font.pixelSize").toInt(), 90);
        EXPECT_FALSE(s->visible("SquareLargeGlyph"));
    }
}

TEST(ChessBoardSquare, InkPaperAndDarkMode) {
    auto s = square();
    ASSERT_TRUE(s);
    mark(*s, {{"dark", true}, {"target", true}});
    s->render();
    EXPECT_EQ(s->pixel(100, 170), kBlack);  // the border
    EXPECT_EQ(s->pixel(170, 170), kBlack);  // the target dot
    EXPECT_EQ(s->pixel(102, 130), kWhite);  // paper between the stipple's dots
    // The sample ends at 131, short of the target dot at 152.5, so it holds stipple alone. Of 900
    // pixels 225 are expected, give or take 112.
    const int ink = s->count_not({101, 101, 30, 30}, kWhite);
    EXPECT_NEAR(ink, 30 * 30 / 4, 30 * 30 / 8);  // a quarter dotted
    mark(*s, {{"glyph", QString::fromUtf8("♛")}, {"target", false}});
    s->render();
    // The plate starts at 119.6, so column 120 lies just inside its left edge.
    EXPECT_EQ(s->pixel(100 + 20, 170), kWhite);  // the plate blanks the stipple
    DarkMode dark;
    s->render();
    EXPECT_EQ(s->pixel(100, 170), kWhite);
    EXPECT_EQ(s->pixel(100 + 20, 170), kBlack);
    // A smaller sample than before, because the plate is now shown: it ends at 117, before 119.6.
    // Of 256 pixels, 32 to 96 may differ from black.
    EXPECT_NEAR(s->count_not({101, 101, 16, 16}, kBlack), 16 * 16 / 4, 16 * 16 / 8);
}

TEST(ChessBoardSquare, TheStretchedTouchBoxReportsTheIndex) {
    auto s = square();
    ASSERT_TRUE(s);
    s->watch("raised");
    // The touch box spans x 0 to 240 and y 100 to 250, the square itself only 100 to 240 both
    // ways.
    s->tap(50, 245);  // left of the square and below it, inside its touch box
    ASSERT_EQ(s->log().count("raised"), 1);
    EXPECT_EQ(s->log().last("raised").value(0).toInt(), 8);
    s->tap(300, 170);  // right of it: nothing
    EXPECT_EQ(s->log().count("raised"), 1);
}
