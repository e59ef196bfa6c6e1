// The more menu: its box, rules and notch, its three row places, picks and
// dismissals through the host's touch events, and its condition.
#include <string>
#include <vector>

#include "screen_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

std::vector<MenuRow> rows(std::initializer_list<const char*> labels) {
    std::vector<MenuRow> out;
    for (const char* l : labels) out.push_back(MenuRow{QString::fromUtf8(l), false});
    return out;
}

class MoreMenuTest : public ScreenTest {
protected:
    void open(std::vector<MenuRow> r) {
        auto batch = w().batch();
        w().set_bars_shown(true);
        w().set_more_open(true);
        w().set_more_rows(std::move(r));
    }
};

TEST_F(MoreMenuTest, BoxRowsRulesAndNotch) {
    open(rows({"View Details", "Dictionary", "Hints and Tips"}));
    render();
    EXPECT_EQ(box("MoreBox"), QRectF(858, 162, 396, 290));
    const auto made = items("MoreRow");
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(box(made[0]), QRectF(861, 165, 390, 96));
    EXPECT_EQ(box(made[1]), QRectF(861, 262, 390, 91));
    EXPECT_EQ(box(made[2]), QRectF(861, 353, 390, 96));
    EXPECT_EQ(count(858, 300, 3, 1, kBlack), 3);  // the 3-pixel border
    EXPECT_EQ(pixel(862, 300), kWhite);
    EXPECT_EQ(pixel(900, 261), kBlack);  // the rules
    EXPECT_EQ(pixel(900, 352), kBlack);
    EXPECT_EQ(pixel(900, 260), kWhite);
    EXPECT_EQ(box("MoreNotch"), QRectF(1187, 157, 24, 8));
    // The notch opens the border: paper inside it, ink on its slopes.
    EXPECT_EQ(pixel(1199, 163), kWhite);
    EXPECT_LT(grey(1199, 159), 128);
    EXPECT_EQ(pixel(1170, 163), kBlack);
    // Labels at x 43 of their rows, in ink.
    EXPECT_GT(count(904, 190, 200, 50, kBlack), 50);

    dark(true);
    render();
    EXPECT_EQ(pixel(862, 300), kBlack);
    EXPECT_EQ(pixel(858, 300), kWhite);
    EXPECT_EQ(pixel(1199, 163), kBlack);
    EXPECT_GT(count(904, 190, 200, 50, kWhite), 50);
}

TEST_F(MoreMenuTest, PicksAndDismissals) {
    open(rows({"View Details", "Dictionary", "Hints and Tips"}));
    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"View Details", 1000, 200, {"more_picked 0"}},     {"Dictionary", 1000, 300, {"more_picked 1"}},
        {"Hints and Tips", 1000, 400, {"more_picked 2"}},   {"the box's lower border", 1000, 451, {}},
        {"outside the box", 400, 800, {"panel_dismissed"}}, {"just left of the box", 857, 300, {"panel_dismissed"}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;

    // Later rows share the third place; the last lies on top and takes the tap.
    w().set_more_rows(rows({"A", "B", "C", "D", "E"}));
    EXPECT_EQ(tap(1000, 400), Calls{"more_picked 4"});
    // No rows: the box still swallows, the rest dismisses.
    w().set_more_rows({});
    EXPECT_EQ(tap(1000, 200), Calls{});
    EXPECT_EQ(tap(100, 200), Calls{"panel_dismissed"});
}

TEST_F(MoreMenuTest, ItNeedsTheBarsAndFollowsTheWindowsWidth) {
    open(rows({"View Details"}));
    w().set_bars_shown(false);
    EXPECT_EQ(item("MoreMenu"), nullptr);
    w().set_bars_shown(true);
    ASSERT_NE(item("MoreMenu"), nullptr);
    w().set_surface_width(400);
    EXPECT_EQ(box("MoreBox").x(), 10);
    EXPECT_EQ(box("MoreNotch").x(), 323);
    w().set_surface_width(1404);
    EXPECT_EQ(box("MoreBox").x(), 998);
    // A long label ends in an ellipsis.
    w().set_more_rows(rows({"A label far too long to fit in the menu's row"}));
    QQuickItem* label = items("MoreRow").front()->childItems().front();
    EXPECT_TRUE(label->property("truncated").toBool());
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
