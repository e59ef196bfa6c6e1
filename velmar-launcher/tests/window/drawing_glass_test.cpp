// The session's drawing on a reMarkable's panel, at its scale (1404 pixels
// for the window's 1264): popup menus sized to their entries as HarfBuzz
// shapes them, frames even on every side and rules one pixel thick.
#include <gtest/gtest.h>

#include <QImage>
#include <QQuickItem>

#include <algorithm>
#include <cmath>

#include "menu_fit.h"
#include "screen.h"
#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/toolkit/key_cap.h"

namespace {

using session_test::SessionScreen;
using velmar_launcher::ui::MenuEntry;

struct Menu {
    const char* what;
    std::vector<std::pair<const char*, const char*>> entries;  // label, detail
    float x, y, width;
    int side;
    float pointer;
    bool checks;
};

// Every menu the library page opens, with the entries and placements the
// session gives them.
TEST(DrawingGlass, EveryLibraryMenuShowsItsEntriesUncutAndStaysOnThePanel) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_library_filter_label(QStringLiteral("All"));
    w.set_library_sort_label(QStringLiteral("Recent"));
    w.set_current_page(QStringLiteral("library"));
    const std::vector<Menu> menus = {
        {"over",
         {{"Cover view", ""}, {"Refresh library", ""}, {"Create collection", ""}, {"Get books", ""}},
         816,
         327,
         380,
         1,
         341,
         false},
        {"over, list",
         {{"List view", ""}, {"Refresh library", ""}, {"Create collection", ""}, {"Get books", ""}},
         816,
         327,
         380,
         1,
         341,
         false},
        {"sort",
         {{"Recent", ""},
          {"Date added", ""},
          {"Title", ""},
          {"Author", ""},
          {"Series", ""},
          {"File size", ""},
          {"File type", ""}},
         300,
         327,
         380,
         1,
         100,
         true},
        {"filter",
         {{"All", "1234"}, {"Unread", "1234"}, {"Reading", "1234"}, {"Finished", "1234"}},
         67,
         327,
         425,
         1,
         120,
         true},
        {"book",
         {{"Read now", ""}, {"View details", ""}, {"Mark as unread", ""}, {"Mark as finished", ""}, {"Remove", ""}},
         689,
         480,
         380,
         3,
         236.5f,
         false},
        {"collection",
         {{"Choose books", ""}, {"Rename", ""}, {"Remove collection", ""}},
         689,
         481.5f,
         380,
         3,
         145.5f,
         false},
    };
    for (const auto& m : menus) {
        SCOPED_TRACE(m.what);
        std::vector<MenuEntry> rows;
        for (const auto& [label, detail] : m.entries) rows.push_back({label, detail, false});
        w.set_library_menu_key(QString());
        screen.render();
        w.set_library_menu_rows(rows);
        w.set_library_menu_x(m.x);
        w.set_library_menu_y(m.y);
        w.set_library_menu_width(m.width);
        w.set_library_menu_pointer_side(m.side);
        w.set_library_menu_pointer_x(m.pointer);
        w.set_library_menu_from_header(m.checks);
        w.set_library_menu_key(QStringLiteral("menu"));
        screen.render();
        QQuickItem* box = screen.item("LibraryMenu");
        ASSERT_NE(box, nullptr);
        const double left = box->x(), right = box->x() + box->width();
        EXPECT_GE(left, 0);
        EXPECT_LE(right, 1264);
        EXPECT_GE(box->width(), m.width);
        // A menu beside its opener on the right keeps its right edge there.
        if (m.side == 3) {
            EXPECT_DOUBLE_EQ(right, m.x + m.width);
        }
        for (std::size_t i = 0; i < m.entries.size(); ++i) {
            QQuickItem* label = screen.item("MenuLabel" + std::to_string(i));
            ASSERT_NE(label, nullptr);
            EXPECT_GE(label->width() + 0.5, menu_fit::label_width(m.entries[i].first)) << m.entries[i].first;
        }
        // The frame is drawn where the box now stands: its left edge is ink
        // at the middle of the box's height.
        const double mid = m.y + (18 + 91 * static_cast<double>(m.entries.size())) / 2;
        EXPECT_LT(screen.grey_at_window(left + 1, mid), 64);
    }
}

// How many dark panel pixels (below 128) run from (x, y) on in one
// direction, after skipping the paper before them.
int run_of_ink(const QImage& glass, int x, int y, int dx, int dy) {
    const auto inside = [&] { return glass.valid(x, y); };
    while (inside() && qGray(glass.pixel(x, y)) >= 128) x += dx, y += dy;
    int n = 0;
    while (inside() && qGray(glass.pixel(x, y)) < 128) ++n, x += dx, y += dy;
    return n;
}

// The keyboard's keys at the panel's scale: every outlined key's frame is
// two panel pixels on all four sides, wherever the key lands between
// pixels, and the dark action key is dark to its very corners.
TEST(DrawingGlass, KeyFramesAreEvenOnEverySideAndTheDarkKeyIsWhole) {
    SessionScreen screen;
    auto& w = screen.window();
    const auto caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    std::vector<velmar_ui::toolkit::KeyCap> rows;
    for (const auto& cap : caps) rows.push_back(velmar_ui::toolkit::key_cap_of(cap, false));
    w.set_keyboard_rows(rows);
    w.set_current_page(QStringLiteral("terminal"));
    screen.render();
    const QImage glass = screen.image();
    const double k = screen.scale();
    int dark_keys = 0;
    for (std::size_t i = 0; i < caps.size(); ++i) {
        SCOPED_TRACE(rows[i].label.toStdString());
        QQuickItem* face = screen.item("Key" + std::to_string(i))->findChild<QQuickItem*>(QStringLiteral("KeyFace"));
        ASSERT_NE(face, nullptr);
        const QRectF r = face->mapRectToItem(w.root(), QRectF(0, 0, face->width(), face->height()));
        const QRectF d(r.x() * k, r.y() * k, r.width() * k, r.height() * k);
        if (rows[i].on) {
            // Everything inside the outline's curve is ink: no paper line
            // where a corner meets its sides. The corner's radius is 12
            // units; a pixel this far in from both edges lies inside it.
            ++dark_keys;
            const double radius = 12 * k;
            for (int y = static_cast<int>(d.top()) + 1; y < static_cast<int>(d.bottom()) - 1; ++y) {
                for (int x = static_cast<int>(d.left()) + 1; x < static_cast<int>(d.right()) - 1; ++x) {
                    const double cx = std::clamp<double>(x + 0.5, d.left() + radius, d.right() - radius);
                    const double cy = std::clamp<double>(y + 0.5, d.top() + radius, d.bottom() - radius);
                    if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > radius - 1.5) continue;
                    // Only the band along the outline: the middle holds the
                    // label.
                    const double in = std::min({x - d.left(), d.right() - x, y - d.top(), d.bottom() - y});
                    if (in > radius + 3) continue;
                    ASSERT_LT(qGray(glass.pixel(x, y)), 128) << "paper at " << x << "," << y;
                }
            }
            continue;
        }
        // Across each side, clear of the label and of the corners' curves
        // (12 units): two pixels of ink.
        const int in_x = static_cast<int>(d.left() + 12 * k + 3);
        const int low_y = static_cast<int>(d.bottom() - 12 * k - 3);
        EXPECT_EQ(run_of_ink(glass, in_x, static_cast<int>(d.top()) - 3, 0, 1), 2) << "top";
        EXPECT_EQ(run_of_ink(glass, in_x, static_cast<int>(d.bottom()) + 3, 0, -1), 2) << "bottom";
        EXPECT_EQ(run_of_ink(glass, static_cast<int>(d.left()) - 3, low_y, 1, 0), 2) << "left";
        EXPECT_EQ(run_of_ink(glass, static_cast<int>(d.right()) + 3, low_y, -1, 0), 2) << "right";
    }
    EXPECT_EQ(dark_keys, 1);
}

// The date and time page's rules, at window rows that fall anywhere
// between panel pixels: each is one panel pixel, none two.
TEST(DrawingGlass, RulesAreOnePanelPixelWherePixelsFall) {
    SessionScreen screen;
    screen.window().set_current_page(QStringLiteral("time"));
    screen.render();
    // A column right of the rows' words and left of the check box.
    const int x = static_cast<int>(1000 * screen.scale());
    std::vector<int> runs;
    for (int y = static_cast<int>(240 * screen.scale()); y < static_cast<int>(800 * screen.scale()); ++y) {
        if (screen.grey(x, y) > 250) continue;
        int n = 0;
        while (screen.grey(x, y) <= 250) ++n, ++y;
        runs.push_back(n);
    }
    // The header's divider and the rules under the date, time, zone and
    // 24-hour rows.
    EXPECT_EQ(runs, std::vector<int>(5, 1));
}

}  // namespace
