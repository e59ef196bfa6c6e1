// The chess window's contents: defaults before any layout, the header's
// light action, the squares and controls passing their row's index, the
// light sheet's place and closing, and the texts cut on one line.
#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/look.h"

namespace {

using velmar_ui::toolkit::Look;
using velmar_ui::toolkit::harness::Scene;

// Loads the screen as the root item, named "win", and watches its signals before handing it over,
// so the log is complete from the first tap. Returns null after a load error, for the caller to
// assert on.
std::unique_ptr<Scene> screen(int w = 1264, int h = 1680) {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Chess
        ChessScreen { objectName: "win" })",
                              w, h);
    EXPECT_TRUE(s) << s.error().text();
    if (!s) return nullptr;
    for (const char* name : {"square_tapped", "control_tapped", "frontlight_changed", "light_panel_opened",
                             "light_panel_closed", "back_pressed"}) {
        (*s)->watch(name);
    }
    return std::move(*s);
}

// The portrait layout of a 1264 x 1680 panel: 140-pixel squares from
// (72, 307), the first row's touch boxes stretched 10 down, the a-file's to
// the left edge, the eighth row's up to the header, the h-file's to the right.
QVariantList squares() {
    // The position in this list is the index a tap reports, so the order must be a1 to h1 first
    // and h8 last.
    QVariantList rows;
    for (int j = 0; j < 64; ++j) {
        // Screen y grows downwards while ranks grow upwards, hence 7 - r: a1 lands at (72, 1287)
        // and h8 at (1052, 307).
        const int f = j % 8, r = j / 8, x = 72 + 140 * f, y = 307 + 140 * (7 - r);
        // Only the outer squares are stretched; the rest keep a touch box equal to the drawn
        // square, so neighbours do not overlap. The a1 box runs from 0 to 212 across and from 1287
        // to 1437 down.
        const int left = f == 0 ? 0 : x, right = f == 7 ? 1264 : x + 140;
        const int top = r == 7 ? 223 : y, bottom = y + 140 + (r == 0 ? 10 : 0);
        rows.push_back(QVariantMap{{"x", x},
                                   {"y", y},
                                   {"w", 140},
                                   {"h", 140},
                                   {"tx", left},
                                   {"ty", top},
                                   {"tw", right - left},
                                   {"th", bottom - top},
                                   {"glyph", j == 4 ? "\u2654" : ""},
                                   {"dark", (f + r) % 2 == 0},
                                   {"last_move", false},
                                   {"selected", false},
                                   {"target", false}});
    }
    return rows;
}

}  // namespace

TEST(ChessScreen, BeforeAnyLayout) {
    auto s = screen();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->geometry("win"), QRectF(0, 0, 1264, 1680));
    EXPECT_EQ(s->get("HeaderBackLabel", "text").toString(), QStringLiteral("My Apps"));
    EXPECT_EQ(s->get("HeaderTitle", "text").toString(), QStringLiteral("Chess"));
    EXPECT_EQ(s->get("HeaderActionLabel", "text").toString(), QStringLiteral("Light"));
    // With position and size still 0, what remains is the frame's own 2 pixels on each side.
    EXPECT_EQ(s->geometry("BoardFrame"), QRectF(-2, -2, 4, 4));
    EXPECT_EQ(s->get("StatusLine", "text").toString(), QString());
    s->tap(1200, 60);
    s->tap(100, 60);
    // The whole list is compared, so this also proves the order and that no other watched signal
    // was raised.
    EXPECT_EQ(s->log().names(), (std::vector<std::string>{"light_panel_opened", "back_pressed"}));

    // No front light: no action, and no sheet whatever the app says.
    s->set("has_frontlight", false);
    // The open flag is set on purpose while there is no light: the missing light has to win over
    // it.
    s->set("light_panel_open", true);
    s->process();
    EXPECT_EQ(s->get("HeaderActionLabel", "text").toString(), QString());
    EXPECT_FALSE(s->visible("LightPopover"));
    s->tap(1200, 60);
    // Still the one from the first tap; the same spot now raises nothing.
    EXPECT_EQ(s->log().count("light_panel_opened"), 1);
}

TEST(ChessScreen, SquaresAndControlsPassTheirIndex) {
    auto s = screen();
    ASSERT_TRUE(s);
    s->set("board_x", 72);
    s->set("board_y", 307);
    s->set("board_size", 1120);
    s->set("squares", squares());
    // Two controls side by side along the bottom edge, 1530 + 150 = 1680. Their touch boxes equal
    // their caps and meet at x = 421, so a tap there belongs to just one of them.
    s->set("controls", QVariantList{QVariantMap{{"label", "Undo"},
                                                {"kind", 0},
                                                {"cap_x", 0},
                                                {"cap_y", 1530},
                                                {"cap_width", 421},
                                                {"cap_height", 150},
                                                {"hit_x", 0},
                                                {"hit_y", 1530},
                                                {"hit_width", 421},
                                                {"hit_height", 150},
                                                {"on", false},
                                                {"pressed", false},
                                                {"locked", false}},
                                    QVariantMap{{"label", "Steady"},
                                                {"kind", 0},
                                                {"cap_x", 421},
                                                {"cap_y", 1530},
                                                {"cap_width", 421},
                                                {"cap_height", 150},
                                                {"hit_x", 421},
                                                {"hit_y", 1530},
                                                {"hit_width", 421},
                                                {"hit_height", 150},
                                                {"on", false},
                                                {"pressed", false},
                                                {"locked", false}}});
    s->process();
    // The frame lies 2 pixels outside the board on every side: 72 - 2 = 70 and 1120 + 4 = 1124.
    EXPECT_EQ(s->geometry("BoardFrame"), QRectF(70, 305, 1124, 1124));
    struct Tap {
        double x, y;
        int square;
    } taps[] = {{5, 1435, 0}, {700, 1000, 28}, {1260, 230, 63}, {1150, 440, 63}};  // a1 from outside, e4, h8 above, h8
    // The first tap is left of the board and below it, which ends at 1427, but within the
    // stretched 1437. For the second, (700 - 72) / 140 gives file 4 and (1000 - 307) / 140 gives
    // row 4 from the top, so rank index 3, and 3 * 8 + 4 = 28.
    for (const auto& t : taps) {
        // Emptied for each tap, so that a count of 1 means one square answered and not two
        // overlapping ones.
        s->log().clear();
        s->tap(t.x, t.y);
        ASSERT_EQ(s->log().count("square_tapped"), 1) << t.x << "," << t.y;
        EXPECT_EQ(s->log().last("square_tapped").value(0).toInt(), t.square) << t.x << "," << t.y;
    }
    s->log().clear();
    // x = 600 falls between 421 and 842, the second control, whose index is 1.
    s->tap(600, 1600);
    EXPECT_EQ(s->log().last("control_tapped").value(0).toInt(), 1);
    s->render();
    // The frame covers columns 70 and 71 and the first square starts at 72, so this pixel can only
    // be frame.
    EXPECT_EQ(s->pixel(71, 700), 0x0000);  // the frame outside the board
}

TEST(ChessScreen, TheLightSheet) {
    auto s = screen();
    ASSERT_TRUE(s);
    s->set("frontlight_brightness", 0.25);
    s->set("light_panel_open", true);
    s->process();
    ASSERT_TRUE(s->visible("LightPopover"));
    EXPECT_EQ(s->geometry("LightCard"), QRectF(320, 120, 880, 440));
    // The pointer is centred on 1127 + 23 = 1150 and reaches down to 124, 4 pixels into the card,
    // which starts at 120.
    EXPECT_EQ(s->geometry("LightPointerFill"), QRectF(1127, 108, 46, 16));
    EXPECT_DOUBLE_EQ(s->get("LightPopover", "brightness").toDouble(), 0.25);
    // The card ends at 560, so this tap is still on it and must not count as a tap outside.
    s->tap(800, 545);  // the card's empty lower strip
    EXPECT_EQ(s->log().count("light_panel_closed"), 0);
    // At y = 115 the tap is above the card, so the pointer counts as outside. The test leaves
    // light_panel_open set between the two taps and both raise the signal: the screen reports the
    // wish to close, and clearing the flag is left to its owner.
    s->tap(1150, 115);  // the pointer
    s->tap(600, 900);   // the board under the sheet
    EXPECT_EQ(s->log().count("light_panel_closed"), 2);
    EXPECT_EQ(s->log().count("square_tapped"), 0);
}

TEST(ChessScreen, TextsOnOneLineAndDarkMode) {
    auto s = screen();
    ASSERT_TRUE(s);
    s->set("status_x", 52);
    s->set("status_y", 1454);
    s->set("status_width", 1160);
    s->set("status_height", 56);
    s->set("moves_x", 52);
    s->set("moves_y", 243);
    // Kept narrow on purpose: the long move list below cannot fit in 300 pixels, while the status
    // text has 1160 to itself.
    s->set("moves_width", 300);
    s->set("moves_height", 44);
    s->set("status_text", "Checkmate. White wins.");
    s->set("moves_text", "15. Nf3 Nf6   16. Ng1 Ng8   17. Nf3 Nf6   18. Ng1 Ng8");
    s->process();
    EXPECT_EQ(s->geometry("StatusLine"), QRectF(52, 1454, 1160, 56));
    EXPECT_EQ(s->get("StatusLine", "font.pixelSize").toInt(), 40);
    EXPECT_EQ(s->get("MovesLine", "font.pixelSize").toInt(), 27);
    // Truncated together with a line count of 1 shows that the text is cut, not wrapped onto a
    // second line.
    EXPECT_TRUE(s->get("MovesLine", "truncated").toBool());
    EXPECT_EQ(s->get("MovesLine", "lineCount").toInt(), 1);
    EXPECT_FALSE(s->get("StatusLine", "truncated").toBool());
    s->render();
    // No board has been laid out in this test, so this spot near the left edge is bare background.
    EXPECT_EQ(s->pixel(5, 1000), 0xFFFF);
    Look::shared()->set_dark_mode(true);
    s->render();
    EXPECT_EQ(s->pixel(5, 1000), 0x0000);
    // Look is shared by all scenes in the process, so light mode has to be put back for later
    // tests. The checks after switching it on are EXPECTs, which do not return early and skip
    // this.
    Look::shared()->set_dark_mode(false);
}
