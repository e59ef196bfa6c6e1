// My Apps in the session's window over the feature: the page's own taps
// reach the feature, which alone writes the page's rows back (the pager's
// page, the menu, the details sheet), and a menu the window's back control
// closed stays closed through the feature's later writes.
#include "features/apps/apps.h"

#include <filesystem>
#include <memory>
#include <string>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
namespace apps = velmar_launcher::features::apps;
using session_test::SessionScreen;

// Seven of the system's own apps present (their programs in "bin"), no
// terminal (no known device): two pages, five and two.
struct AppsOnScreen {
    orvell_testing::TempDir root;
    std::shared_ptr<std::int64_t> request = std::make_shared<std::int64_t>(-1);
    SessionScreen screen;
    std::shared_ptr<apps::Feature> feature;

    AppsOnScreen() {
        for (const char* program : {"velmar-2048", "velmar-blocks", "velmar-calculator", "velmar-files",
                                    "velmar-minesweeper", "velmar-notes", "velmar-sudoku"})
            orvell_testing::put(root.path / "bin" / program, "#!/bin/sh\n");
        feature = apps::Feature::wire(screen.window(), root.path, request, nullptr);
        screen.window().set_current_page(QStringLiteral("apps"));
        screen.render();
    }
    std::string title_of(int tile) {
        QQuickItem* row = screen.item("AppEntry" + std::to_string(tile));
        if (!row) return "-";
        const auto* t = row->findChild<QQuickItem*>(QStringLiteral("AppEntryTitle"));
        return t ? t->property("text").toString().toStdString() : "-";
    }
    void tap_centre(std::string_view name) {
        QQuickItem* it = screen.item(name);
        ASSERT_TRUE(it) << name;
        const QPointF c = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
        screen.tap(c.x(), c.y());
        screen.render();
    }
    QString menu_key() { return screen.model().get_menu_key(); }
};

TEST(AppsPage, ThePagersTurnReachesTheFeatureWhichWritesThePageBack) {
    AppsOnScreen a;
    auto& m = a.screen.model();
    ASSERT_EQ(m.get_apps_page_count(), 2);
    EXPECT_EQ(a.title_of(0), "2048");
    const double down = a.screen.item("AppsPager")->property("down_y").toDouble();
    a.screen.tap(1193, down);
    a.screen.render();
    EXPECT_EQ(a.feature->state().page, 1);
    EXPECT_EQ(m.get_apps_page(), 1);
    EXPECT_EQ(a.title_of(0), "Notes");
    EXPECT_EQ(a.title_of(1), "Sudoku");
    EXPECT_FALSE(a.screen.exists("AppEntry2"));
    EXPECT_EQ(a.screen.item("AppsPager")->property("page").toInt(), 1);

    // The category chip: Games alone, from its first page.
    a.feature->apps_category_chosen(3);
    a.screen.render();
    EXPECT_EQ(m.get_apps_page(), 0);
    EXPECT_EQ(m.get_apps_category_index(), 3);
    EXPECT_EQ(a.title_of(0), "2048");
    EXPECT_FALSE(a.screen.exists("AppsPager"));
}

TEST(AppsPage, AMenuTheBackControlClosedStaysClosedAndDetailsOpenTheirApp) {
    AppsOnScreen a;
    auto& m = a.screen.model();

    // The overflow menu, closed by the window's back control: the page's
    // next turn (the feature writing its view) leaves it closed.
    a.tap_centre("AppsOverflowOpener");
    ASSERT_EQ(a.menu_key(), QStringLiteral("over"));
    EXPECT_TRUE(m.fn_close_popup());
    a.screen.render();
    EXPECT_TRUE(a.menu_key().isEmpty());
    EXPECT_FALSE(a.screen.exists("AppsMenu"));
    a.feature->turn_page(1);
    a.screen.render();
    EXPECT_EQ(m.get_apps_page(), 1);
    EXPECT_TRUE(a.menu_key().isEmpty());
    EXPECT_FALSE(a.screen.exists("AppsMenu"));
    a.feature->turn_page(-1);
    a.screen.render();

    // The third tile's menu, "Details": the sheet over Calculator; its
    // "Open" closes it and leaves the app for the loop.
    a.feature->open_app_tile_menu(2);
    a.screen.render();
    ASSERT_EQ(a.menu_key(), QStringLiteral("row"));
    a.feature->menu_entry_chosen(1);
    a.screen.render();
    EXPECT_TRUE(a.menu_key().isEmpty());
    ASSERT_TRUE(a.screen.exists("DetailsCard"));
    EXPECT_EQ(a.screen.item("DetailsTitle")->property("text").toString(), QStringLiteral("Calculator"));
    EXPECT_EQ(*a.request, -1);
    a.tap_centre("DetailsActionArea");
    EXPECT_EQ(*a.request, 2);
    EXPECT_TRUE(m.get_app_details_id().isEmpty());
    EXPECT_FALSE(a.screen.exists("DetailsCard"));
}

}  // namespace
