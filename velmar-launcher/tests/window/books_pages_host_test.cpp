// The Get books, apps and manage-books pages in the session window: what
// the catalogue logic and the apps list publish shows on them, and every
// tap reaches the window's callback of its role (the manage page's pager
// only moves the window's page).
#include <filesystem>
#include <string>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "screen.h"
#include "window/rows.h"
#include "features/apps/apps_list.h"
#include "features/catalogues/opds/get_books.h"
#include "features/apps/apps.h"
#include "features/catalogues/catalogues.h"
#include "velmar_ui/services/apps.h"

namespace {

namespace fs = std::filesystem;
namespace opds = velmar_launcher::opds;
using session_test::SessionScreen;

QString q(const std::string& s) { return QString::fromStdString(s); }

QQuickItem* part(QQuickItem* owner, const char* name) {
    return owner ? owner->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
}
QString text(QQuickItem* owner, const char* name) {
    QQuickItem* p = part(owner, name);
    return p ? p->property("text").toString() : QStringLiteral("<none>");
}

// Get books as its feature writes it into the window.
void show_get_books(const velmar_launcher::ui::MainWindow& w, const velmar_launcher::features::catalogues::Page& page) {
    velmar_launcher::ui::CataloguesView view;
    velmar_launcher::features::catalogues::show(page, view);
    view.apply(w);
}

TEST(GetBooksInWindow, TheCatalogueListShowsHostsWithoutCredentialsAndTapsReachTheWindow) {
    opds::GetBooks g({{"Gutenberg", "https://www.gutenberg.org/ebooks.opds/"},
                      {"Home shelf", "http://reader:s3cret@192.168.1.20:8080/opds#top"}});
    velmar_launcher::features::catalogues::Page view;
    g.show(view);
    SessionScreen screen;
    auto& w = screen.window();
    show_get_books(w, view);
    w.set_current_page(QStringLiteral("get-books"));
    screen.render();
    ASSERT_TRUE(screen.exists("GetBooksPage"));
    EXPECT_EQ(screen.item("GetBooksHeader")->property("title").toString(), QStringLiteral("Get books"));
    EXPECT_EQ(text(screen.item("GetBooksRow0"), "ShelfRowRight"), QStringLiteral("www.gutenberg.org"));
    EXPECT_EQ(text(screen.item("GetBooksRow1"), "ShelfRowRight"), QStringLiteral("192.168.1.20"));
    EXPECT_EQ(text(screen.item("GetBooksRow2"), "ShelfRowTitle"), QStringLiteral("Add a catalogue"));
    EXPECT_EQ(text(screen.item("GetBooksRow3"), "ShelfRowTitle"), QStringLiteral("Download"));
    for (QQuickItem* i : screen.item("GetBooksPage")->findChildren<QQuickItem*>())
        EXPECT_FALSE(i->property("text").toString().contains(QStringLiteral("s3cret")));

    std::vector<std::string> seen;
    auto note = [&](std::string s) { seen.push_back(std::move(s)); };
    w.on_get_books_row_chosen([&](int i) { note("row " + std::to_string(i)); });
    w.on_catalogue_row_selected([&](int i) { note("menu " + std::to_string(i)); });
    w.on_catalogue_selection_cleared([&] { note("closed"); });
    w.on_catalogue_menu_chosen([&](int i) { note("chosen " + std::to_string(i)); });
    w.on_open_catalogue_search([&] { note("search"); });
    w.on_get_books_back([&] { note("back"); });
    w.on_get_books_paged([&](int p) { note("page " + std::to_string(p)); });
    screen.tap(500, 441 + 120 + 60);
    screen.tap(1100, 441 + 120 + 60);
    screen.tap(100, 230);
    // The search button and the pager of an open feed, then the row menu
    // the logic opens: it takes every tap but its entries.
    view.get_books_search_label = "this catalogue";
    view.get_books_page_count = 3;
    show_get_books(w, view);
    screen.process();
    screen.tap(120, 380);
    screen.tap(1193, screen.item("GetBooksPager")->property("down_y").toDouble());
    view.get_books_menu_key = "row";
    view.get_books_menu_rows = {"Edit", "Remove"};
    view.get_books_menu_x = 700;
    view.get_books_menu_y = 620;
    view.get_books_menu_width = 380;
    show_get_books(w, view);
    screen.process();
    QQuickItem* menu = screen.item("GetBooksMenu");
    ASSERT_TRUE(menu);
    screen.tap(500, 441 + 60);
    screen.tap(700 + 150, 620 + 9 + 91 + 45);
    EXPECT_EQ(seen, (std::vector<std::string>{"row 1", "menu 1", "back", "search", "page 1", "closed", "chosen 1"}));
}

// Twelve app folders, one for each icon word, across the four categories.
struct AppFolders {
    orvell_testing::TempDir dir;
    std::vector<velmar_ui::apps::App> apps;

    AppFolders() {
        const char* words[] = {"text",  "folder", "terminal", "calculator",  "chess", "sudoku",
                               "tiles", "notes",  "blocks",   "fiveletters", "stats", "listen"};
        const char* categories[] = {"reading", "tools", "system"};  // no games
        for (int i = 0; i < 12; ++i) {
            const fs::path app = dir.path / ("app" + std::to_string(i));
            fs::create_directories(app);
            orvell_testing::put(app / "run", "#!/bin/sh\nexit 0\n");
            fs::permissions(app / "run", fs::perms::owner_all);
            orvell_testing::put(app / "app.conf", std::string("name=") + char('A' + i) + " " + words[i] +
                                                      "\nexec=run\nicon=" + words[i] + "\nblurb=The " + words[i] +
                                                      " app\nversion=1." + std::to_string(i) +
                                                      "\ncategory=" + categories[i % 3] + "\n");
        }
        apps = velmar_ui::apps::scan({dir.path});
    }
};

TEST(AppsPage, TwelveRealAppsShowFiveAPageWithTheirCategoryAndVersion) {
    AppFolders folders;
    ASSERT_EQ(folders.apps.size(), 12u);
    velmar_launcher::library::AppsListView view;
    velmar_launcher::library::show_apps_list(view, folders.apps, velmar_ui::apps::kAll, 0);
    SessionScreen screen;
    auto& w = screen.window();
    velmar_launcher::ui::AppsView shown;
    velmar_launcher::features::apps::show(view, shown);
    shown.apply(w);
    w.set_current_page(QStringLiteral("apps"));
    screen.render();
    ASSERT_TRUE(screen.exists("AppsPage"));
    EXPECT_TRUE(screen.exists("AppsPager"));
    EXPECT_TRUE(screen.exists("AppsSortButton"));
    for (int i = 0; i < 5; ++i) {
        QQuickItem* row = screen.item("AppEntry" + std::to_string(i));
        ASSERT_TRUE(row) << i;
        const auto& r = view.apps_rows[static_cast<std::size_t>(i)];
        EXPECT_EQ(text(row, "AppEntryTitle"), q(r.name));
        EXPECT_EQ(text(row, "AppEntrySubtitle"), q(r.blurb));
        EXPECT_EQ(text(row, "AppEntryTag"), q(std::string(velmar_ui::apps::name(r.category))));
        EXPECT_EQ(text(row, "AppEntryNote"), q(r.version));
        EXPECT_EQ(part(row, "AppEntryTile")->property("app_kind").toInt(), static_cast<int>(r.glyph));
    }
    EXPECT_FALSE(screen.exists("AppEntry5"));
    // No game: the fourth chip is empty and the fifth stands where it would.
    QQuickItem* games = screen.item("Label3");
    QQuickItem* system = screen.item("Label4");
    ASSERT_TRUE(games && system);
    EXPECT_FALSE(games->isVisible());
    EXPECT_DOUBLE_EQ(system->x(), games->x());

    std::vector<std::string> seen;
    auto note = [&](std::string s) { seen.push_back(std::move(s)); };
    w.on_app_chosen([&](int i) { note("open " + std::to_string(i)); });
    w.on_open_app_tile_menu([&](int i) { note("menu " + std::to_string(i)); });
    w.on_apps_category_chosen([&](int i) { note("chip " + std::to_string(i)); });
    w.on_apps_paged([&](int p) { note("page " + std::to_string(p)); });
    w.on_open_apps_sort_menu([&] { note("sort"); });
    w.on_open_apps_menu([&] { note("overflow"); });
    w.on_close_menu([&] { note("closed"); });
    w.on_menu_entry_chosen([&](int i) { note("chosen " + std::to_string(i)); });
    screen.tap(500, 562 + 100);
    screen.tap(1050, 805 + 100);
    screen.tap(system->mapToScene({10, 35}).x(), 167);
    screen.tap(120, 270);
    screen.tap(1200, 270);
    const double down = screen.item("AppsPager")->property("down_y").toDouble();
    screen.tap(1193, down);
    // The row menu the logic opens takes every tap but its entries.
    w.set_menu_key(QStringLiteral("row"));
    w.set_menu_rows({{QStringLiteral("Open"), {}, false},
                     {QStringLiteral("Details"), {}, false},
                     {QStringLiteral("Remove"), {}, false}});
    w.set_menu_x(700);
    w.set_menu_y(900);
    screen.process();
    ASSERT_TRUE(screen.exists("AppsMenu"));
    EXPECT_EQ(screen.item("AppsMenu")->property("height").toDouble(), 291);
    screen.tap(500, 562 + 100);
    screen.tap(700 + 150, 900 + 9 + 91 * 2 + 45);
    EXPECT_EQ(seen, (std::vector<std::string>{"open 1", "menu 2", "chip 4", "sort", "overflow", "page 1", "closed",
                                              "chosen 2"}));
}

TEST(ManageBooksHost, TwentyEntriesAPagerThatMovesTheWindowsPageAndTapsByWholeIndex) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_current_page(QStringLiteral("manage"));
    screen.process();
    // Nothing fills it: the no-card state.
    EXPECT_EQ(screen.item("ManageHeader")->property("title").toString(), QStringLiteral("No card"));
    EXPECT_TRUE(screen.exists("ManageCardNotice"));

    std::vector<velmar_launcher::ui::ManageRowData> rows;
    for (int i = 0; i < 20; ++i)
        rows.push_back({QStringLiteral("%1 KB").arg(i), QStringLiteral("Entry %1").arg(i), true, false});
    m.set_manage_rows(rows);
    m.set_manage_card_present(true);
    m.set_manage_page_count(3);
    m.set_manage_page(1);
    screen.process();
    EXPECT_EQ(screen.item("ManageHeader")->property("title").toString(), QStringLiteral("Manage books"));
    EXPECT_FALSE(screen.exists("ManageRow7"));
    ASSERT_TRUE(screen.exists("ManageRow8"));
    EXPECT_EQ(text(screen.item("ManageRow8"), "ManageRowName"), QStringLiteral("Entry 8"));

    std::vector<std::string> seen;
    auto note = [&](std::string s) { seen.push_back(std::move(s)); };
    w.on_manage_row_tapped([&](int i) { note("row " + std::to_string(i)); });
    w.on_manage_pencil_tapped([&](int i) { note("pencil " + std::to_string(i)); });
    w.on_manage_bin_tapped([&](int i) { note("bin " + std::to_string(i)); });
    w.on_manage_back([&] { note("back"); });
    screen.tap(400, 336 + 136 + 60);
    screen.tap(940, 336 + 60);
    screen.tap(1070, 336 + 60);
    screen.tap(100, 230);
    const double down = screen.item("ManagePager")->property("down_y").toDouble();
    screen.tap(1193, down);
    screen.process();
    EXPECT_EQ(seen, (std::vector<std::string>{"row 9", "pencil 8", "bin 8", "back"}));
    EXPECT_EQ(m.get_manage_page(), 2);
    EXPECT_TRUE(screen.exists("ManageRow16"));
    EXPECT_FALSE(screen.exists("ManageRow15"));
}

}  // namespace
