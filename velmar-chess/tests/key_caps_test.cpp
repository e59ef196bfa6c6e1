// The chess controls: buttons from their rows, inverted by on xor pressed,
// taps by their hit boxes reporting the row's index, later rows on top.
#include <gtest/gtest.h>

#include "velmar_ui/testing/harness.h"
#include "velmar_ui/toolkit/look.h"

namespace {

using velmar_ui::toolkit::Look;
using velmar_ui::toolkit::harness::Scene;

constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

// One row as KeyCaps takes it, 150 px high from y 1530, which ends it at the 1680 px bottom of the
// portrait scene. The touch box is as wide as the drawn face unless hit_w is given; 0 stands for
// "same as w".
QVariantMap cap(const char* label, double x, double w, bool on = false, bool pressed = false, double hit_w = 0) {
    return {{"label", label},    {"kind", 0},      {"cap_x", x},
            {"cap_y", 1530},     {"cap_width", w}, {"cap_height", 150},
            {"hit_x", x},        {"hit_y", 1530},  {"hit_width", hit_w ? hit_w : w},
            {"hit_height", 150}, {"on", on},       {"pressed", pressed},
            {"locked", false}};
}

// KeyCaps sits in a Rectangle that passes each tap on as its own raised(index), the signal the
// first test watches. A scene that fails to load is reported here and comes back as null, so the
// caller asserts the pointer before using it.
std::unique_ptr<Scene> layer() {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        import Velmar.Chess
        Rectangle {
            color: Look.paper
            signal raised(int index)
            KeyCaps {
                objectName: "controls"
                onTapped: (i) => parent.raised(i)
            }
        })",
                              1264, 1680);
    EXPECT_TRUE(s) << s.error().text();
    return s ? std::move(*s) : nullptr;
}

}  // namespace

TEST(ChessKeyCaps, ButtonsFromRowsAndTheirTaps) {
    auto s = layer();
    ASSERT_TRUE(s);
    s->watch("raised");
    s->tap(600, 1600);
    EXPECT_EQ(s->log().count("raised"), 0);  // no rows, no buttons
    EXPECT_EQ(s->geometry("controls"), QRectF(0, 0, 1264, 1680));

    // Three faces of 421 px cover 1263 of the 1264, so the last touch box is 422 wide to take the
    // column left over.
    s->set("controls", "controls",
           QVariantList{cap("Undo", 0, 421), cap("Steady", 421, 421), cap("New game", 842, 421, false, false, 422)});
    s->process();
    // Pixel 1263 is just past the last drawn face (842 + 421 = 1263) but still inside its touch
    // box, which ends at 1264.
    for (auto [x, index] : {std::pair{10, 0}, {600, 1}, {1263, 2}}) {
        s->tap(x, 1600);
        EXPECT_EQ(s->log().last("raised").value(0).toInt(), index) << x;
    }
    s->render();
    EXPECT_EQ(s->pixel(200, 1540), kWhite);  // plain faces
    EXPECT_GT(s->count_not({100, 1570, 221, 70}, kWhite), 300) << "the label in ink";

    // A promotion's four choices, the queen inverted; tapped, it shows plain
    // while a tapped rook shows inverted.
    s->set("controls", "controls",
           QVariantList{cap("Queen", 0, 316, true), cap("Rook", 316, 316), cap("Bishop", 632, 316),
                        cap("Knight", 948, 316)});
    s->render();
    EXPECT_EQ(s->pixel(10, 1540), kBlack);
    EXPECT_EQ(s->pixel(330, 1540), kWhite);
    s->set("controls", "controls",
           QVariantList{cap("Queen", 0, 316, true, true), cap("Rook", 316, 316, false, true), cap("Bishop", 632, 316),
                        cap("Knight", 948, 316)});
    s->render();
    EXPECT_EQ(s->pixel(10, 1540), kWhite);
    EXPECT_EQ(s->pixel(330, 1540), kBlack);
    // Dark mode swaps the colours under the same rows: Queen (on and pressed) and Bishop (neither)
    // are plain, so black; Rook (pressed alone) is inverted, so white.
    Look::shared()->set_dark_mode(true);
    s->render();
    EXPECT_EQ(s->pixel(10, 1540), kBlack);
    EXPECT_EQ(s->pixel(330, 1540), kWhite);
    EXPECT_EQ(s->pixel(640, 1540), kBlack);
    // The mode was set on the shared Look, not on this scene, so it is put back for whatever runs
    // next.
    Look::shared()->set_dark_mode(false);

    // Overlapping rows: the later one is hit first.
    s->set("controls", "controls", QVariantList{cap("A", 0, 600), cap("B", 400, 600)});
    s->process();
    // 500 lies in both touch boxes, A's 0 to 600 and B's 400 to 1000.
    s->tap(500, 1600);
    EXPECT_EQ(s->log().last("raised").value(0).toInt(), 1);
}

// In landscape the buttons stand right of the layer's 1264-pixel box and
// still answer.
TEST(ChessKeyCaps, ButtonsBeyondTheBoxStillAnswer) {
    auto s = Scene::from_text(R"(
        import QtQuick
        import Velmar.Ui
        import Velmar.Chess
        Rectangle {
            color: Look.paper
            signal raised(int index)
            KeyCaps {
                objectName: "controls"
                controls: [{label: "Undo", kind: 0, cap_x: 1172, cap_y: 307, cap_width: 648, cap_height: 359,
                            hit_x: 1172, hit_y: 307, hit_width: 700, hit_height: 359, on: false, pressed: false,
                            locked: false}]
                onTapped: (i) => parent.raised(i)
            }
        })",
                              1872, 1404);
    ASSERT_TRUE(s) << s.error().text();
    (*s)->watch("raised");
    (*s)->tap(1860, 400);
    // The tap at 1860 is past the drawn face, which ends at 1172 + 648 = 1820, but inside the
    // touch box, which runs to 1872.
    EXPECT_EQ((*s)->log().count("raised"), 1);
}
