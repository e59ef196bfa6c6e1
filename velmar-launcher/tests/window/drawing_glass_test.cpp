// The session's drawing on a reMarkable's panel, at its scale (1404 pixels
// for the window's 1264): popup menus sized to their entries as HarfBuzz
// shapes them.
#include <gtest/gtest.h>

#include <QQuickItem>

#include "menu_fit.h"
#include "screen.h"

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
        {"over", {{"Cover view", ""}, {"Refresh library", ""}, {"Create collection", ""}, {"Get books", ""}},
         816, 327, 380, 1, 341, false},
        {"over, list", {{"List view", ""}, {"Refresh library", ""}, {"Create collection", ""}, {"Get books", ""}},
         816, 327, 380, 1, 341, false},
        {"sort",
         {{"Recent", ""}, {"Date added", ""}, {"Title", ""}, {"Author", ""}, {"Series", ""}, {"File size", ""},
          {"File type", ""}},
         300, 327, 380, 1, 100, true},
        {"filter", {{"All", "1234"}, {"Unread", "1234"}, {"Reading", "1234"}, {"Finished", "1234"}}, 67, 327, 425, 1,
         120, true},
        {"book",
         {{"Read now", ""}, {"View details", ""}, {"Mark as unread", ""}, {"Mark as finished", ""}, {"Remove", ""}},
         689, 480, 380, 3, 236.5f, false},
        {"collection", {{"Choose books", ""}, {"Rename", ""}, {"Remove collection", ""}}, 689, 481.5f, 380, 3, 145.5f,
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
        if (m.side == 3) EXPECT_DOUBLE_EQ(right, m.x + m.width);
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

}  // namespace
