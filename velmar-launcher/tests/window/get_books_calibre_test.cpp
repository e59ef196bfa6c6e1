// The Get books page in the session window against calibre's content
// server on 127.0.0.1 (a calibredb library of pandoc-made books), through
// the catalogues module and the real slate-opds helper: the catalogue,
// saved with credentials in its address, shows its host only; taps on the
// page open it and its newest books, page through them and reach Search,
// as the session core answers them.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "calibre_library.h"
#include "features/catalogues/catalogues.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
namespace cat = velmar_launcher::features::catalogues;
namespace opds = velmar_launcher::opds;
using namespace std::chrono_literals;
using session_test::SessionScreen;

QString q(const std::string& s) { return QString::fromStdString(s); }

QString text(QQuickItem* owner, const char* name) {
    QQuickItem* p = owner ? owner->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
    return p ? p->property("text").toString() : QStringLiteral("<none>");
}

TEST(GetBooksOnCalibre, TheHostAloneThenTheFeedsEntriesPagedWithItsCountAndSearch) {
    calibre_library::Server library;
    library.start();
    // The skip has to come before the assertion below: why_not carries the reason in both cases,
    // so in the other order a machine without the tools would fail the test instead of skipping
    // it.
    if (library.tools_missing()) GTEST_SKIP() << library.why_not;
    ASSERT_TRUE(library.why_not.empty()) << library.why_not;

    orvell_testing::TempDir d;
    const fs::path root = d.path / "root";
    fs::create_directories(root / "books");
    fs::create_directories(root / "bin");
    fs::create_directories(d.path / "prefs");
    // The helper is linked into bin under the same temporary root that load() is given below, next
    // to an empty books folder, so the run uses the built program and leaves its files in the
    // temporary directory.
    fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
    auto prefs = std::make_shared<velmar_launcher::modules::HomePreferences>();
    prefs->store.dir = d.path / "prefs";
    auto c = cat::Catalogues::load(root, prefs);
    ASSERT_TRUE(c);
    std::string address = library.base + "/opds";
    address.insert(address.find("://") + 3, "reader:s3cret@");
    ASSERT_TRUE(c->save({{"Home calibre", address}}));

    SessionScreen screen;
    auto& w = screen.window();
    velmar_launcher::modules::Navigation nav{"library", ""};
    cat::Page view;
    // Copies the page's state into a fresh view and applies it to the window. Changes to view
    // reach the window only through this call, so each handler ends with it, and so does settle.
    const auto show = [&] {
        velmar_launcher::ui::CataloguesView shown;
        cat::show(view, shown);
        shown.apply(w);
    };
    // Polls the module until it has no helper left or the guard time runs out, then brings the
    // window up to date. The last line reads the helper again, so a timeout comes back as false.
    // True says only that no helper is running, not that one ran, so callers go on to check the
    // rows.
    const auto settle = [&] {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !c->helper; },
            [&] {
                c->poll(nav, view);
                std::this_thread::sleep_for(5ms);
            });
        show();
        screen.process();
        return !c->helper;
    };
    // The handlers note their calls here in order, so the end of the test can tell that the taps
    // on the window, and not direct calls, moved the page along.
    std::vector<std::string> steps;
    w.on_get_books_row_chosen([&](int row) {
        steps.push_back("row " + std::to_string(row));
        cat::get_books_row_chosen(*c, view, row);
        show();
    });
    w.on_get_books_paged([&](int page) {
        steps.push_back("page " + std::to_string(page));
        cat::get_books_page_chosen(*c, view, page);
        show();
    });
    w.on_open_catalogue_search([&] {
        steps.push_back("search");
        cat::get_books_search(*c, view);
        show();
    });

    // The list is opened and applied before the page becomes current, so the first render already
    // has the saved catalogue in its row.
    cat::open_get_books(*c, nav, view);
    show();
    w.set_current_page(QStringLiteral("get-books"));
    screen.render();
    ASSERT_TRUE(screen.exists("GetBooksPage"));
    EXPECT_EQ(text(screen.item("GetBooksRow0"), "ShelfRowTitle"), QStringLiteral("Home calibre"));
    EXPECT_EQ(text(screen.item("GetBooksRow0"), "ShelfRowRight"), QStringLiteral("127.0.0.1"));
    // This walks every item below the page, not just the row's two texts. An item without a text
    // property gives an empty string, which passes.
    for (QQuickItem* i : screen.item("GetBooksPage")->findChildren<QQuickItem*>())
        EXPECT_FALSE(i->property("text").toString().contains(QStringLiteral("s3cret")));
    // The variable is a path prefix, to which each stage adds its own ending. When it is unset, no
    // picture is written.
    if (const char* png = std::getenv("GET_BOOKS_PNG")) screen.write_png(std::string(png) + "-list.png");

    // The catalogue, then its newest books.
    screen.tap(500, 441 + 60);
    ASSERT_TRUE(settle()) << "the helper never answered";
    // The entry is found by its title, because its place in the server's list isn't fixed here. If
    // it is missing, newest stays -1 and the assertion stops the test before the value is used in
    // an object name and a tap position.
    int newest = -1;
    for (std::size_t i = 0; i < view.get_books_rows.size(); ++i)
        if (view.get_books_rows[i].title == "By Newest") newest = static_cast<int>(i);
    ASSERT_GE(newest, 0) << view.get_books_status;
    EXPECT_EQ(text(screen.item("GetBooksRow" + std::to_string(newest)), "ShelfRowTitle"), QStringLiteral("By Newest"));
    // Rows start at 441 and are 120 high, so the extra 60 aims at the middle of one. For row 1
    // that is 441 + 120 + 60 = 621.
    screen.tap(500, 441 + 120 * newest + 60);
    ASSERT_TRUE(settle()) << "the helper never answered";
    ASSERT_EQ(view.get_books_rows.size(), 1u) << view.get_books_status;  // one book a page on this server
    screen.render();
    EXPECT_EQ(text(screen.item("GetBooksRow0"), "ShelfRowTitle"), q(view.get_books_rows[0].title));
    // The catalogue's own list had its rows in the same places, so a second row here would be one
    // left over from it.
    EXPECT_FALSE(screen.exists("GetBooksRow1"));
    ASSERT_TRUE(screen.exists("GetBooksPager"));
    ASSERT_TRUE(screen.exists("GetBooksSearch"));
    EXPECT_EQ(screen.item("GetBooksSearch")->property("value").toString(), q(view.get_books_search_label));
    // calibre announces no total, so the count line stays empty.
    EXPECT_EQ(screen.item("GetBooksHeader")->property("detail").toString(), q(view.get_books_count_text));
    if (const char* png = std::getenv("GET_BOOKS_PNG")) screen.write_png(std::string(png) + "-feed.png");

    // The pager's down chevron fetches the feed's next page, whose entry
    // joins the first on the page's eight rows.
    screen.tap(1193, screen.item("GetBooksPager")->property("down_y").toDouble());
    ASSERT_TRUE(settle()) << "the helper never answered";
    ASSERT_EQ(view.get_books_rows.size(), 2u) << view.get_books_status;
    screen.render();
    // Two rows alone would also come from fetching the first feed page twice; differing titles
    // show that the second fetch moved on.
    EXPECT_NE(view.get_books_rows[0].title, view.get_books_rows[1].title);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(text(screen.item("GetBooksRow" + std::to_string(i)), "ShelfRowTitle"),
                  q(view.get_books_rows[static_cast<std::size_t>(i)].title));
    if (const char* png = std::getenv("GET_BOOKS_PNG")) screen.write_png(std::string(png) + "-paged.png");

    // There is no settle after this tap: the form is expected to be open as soon as the handler
    // has run, without waiting for a helper.
    screen.tap(67 + 60, 320 + 62);
    EXPECT_TRUE(view.catalogue_form_open);
    // The size is asserted first because the lines below index into steps. Pages count from 0, so
    // the first press of the down chevron is noted as "page 1".
    ASSERT_GE(steps.size(), 4u);
    EXPECT_EQ(steps[0], "row 0");
    EXPECT_EQ(steps[1], "row " + std::to_string(newest));
    EXPECT_EQ(steps[2], "page 1");
    EXPECT_EQ(steps.back(), "search");
}

// A library of twelve books served twenty-five to a feed page: the
// newest-books feed comes whole, and the page shows eight of its entries
// with the pager; the pager's down chevron shows the other four, with no
// fetch of the feed's next page.
TEST(GetBooksOnCalibre, ABiggerFeedShowsEightEntriesAPage) {
    calibre_library::Server library;
    library.start(25, 10);
    if (library.tools_missing()) GTEST_SKIP() << library.why_not;
    ASSERT_TRUE(library.why_not.empty()) << library.why_not;

    orvell_testing::TempDir d;
    const fs::path root = d.path / "root";
    fs::create_directories(root / "books");
    fs::create_directories(root / "bin");
    fs::create_directories(d.path / "prefs");
    fs::create_symlink(SLATE_OPDS_PROGRAM, root / "bin/slate-opds");
    auto prefs = std::make_shared<velmar_launcher::modules::HomePreferences>();
    prefs->store.dir = d.path / "prefs";
    auto c = cat::Catalogues::load(root, prefs);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->save({{"Shelf", library.base + "/opds"}}));

    SessionScreen screen;
    auto& w = screen.window();
    velmar_launcher::modules::Navigation nav{"library", ""};
    cat::Page view;
    const auto show = [&] {
        velmar_launcher::ui::CataloguesView shown;
        cat::show(view, shown);
        shown.apply(w);
    };
    // As in the test above, this also returns true when no helper was started. The second page
    // below relies on that, since it is expected to come without a fetch.
    const auto settle = [&] {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !c->helper; },
            [&] {
                c->poll(nav, view);
                std::this_thread::sleep_for(5ms);
            });
        show();
        screen.process();
        return !c->helper;
    };
    // Counts the page changes that start a helper. The handler looks right after the page is
    // chosen, and settle has already seen the earlier helper finish, so a helper found there
    // belongs to this page change.
    int fetches = 0;
    w.on_get_books_row_chosen([&](int row) {
        cat::get_books_row_chosen(*c, view, row);
        show();
    });
    w.on_get_books_paged([&](int page) {
        cat::get_books_page_chosen(*c, view, page);
        fetches += c->helper ? 1 : 0;
        show();
    });
    cat::open_get_books(*c, nav, view);
    show();
    w.set_current_page(QStringLiteral("get-books"));
    screen.render();
    screen.tap(500, 441 + 60);
    ASSERT_TRUE(settle()) << "the helper never answered";
    int newest = -1;
    for (std::size_t i = 0; i < view.get_books_rows.size(); ++i)
        if (view.get_books_rows[i].title == "By Newest") newest = static_cast<int>(i);
    ASSERT_GE(newest, 0) << view.get_books_status;
    screen.tap(500, 441 + 120 * newest + 60);
    ASSERT_TRUE(settle()) << "the helper never answered";
    screen.render();

    // Eight is a full page. The exact count is asserted before the loop below indexes the rows.
    ASSERT_EQ(view.get_books_rows.size(), 8u) << view.get_books_status;
    std::vector<QString> titles;
    for (int i = 0; i < 8; ++i) {
        const QString t = text(screen.item("GetBooksRow" + std::to_string(i)), "ShelfRowTitle");
        EXPECT_EQ(t, q(view.get_books_rows[static_cast<std::size_t>(i)].title));
        // This also pins the layout the taps rely on: row 0 at 441, row 7 at 441 + 840 = 1281.
        EXPECT_EQ(screen.item("GetBooksRow" + std::to_string(i))->y(), 441 + 120 * i);
        titles.push_back(t);
    }
    EXPECT_FALSE(screen.exists("GetBooksRow8"));
    ASSERT_TRUE(screen.exists("GetBooksPager"));
    // Twelve entries at eight to a page make two pages, the second one partly filled.
    EXPECT_EQ(screen.item("GetBooksPager")->property("page_count").toInt(), 2);

    // The height of the chevron is read from the pager itself, so the tap follows it if the pager
    // moves.
    screen.tap(1193, screen.item("GetBooksPager")->property("down_y").toDouble());
    ASSERT_TRUE(settle()) << "the helper never answered";
    screen.render();
    EXPECT_EQ(fetches, 0) << "the second page of a whole feed is fetched again";
    // 12 - 8 = 4 entries are left. They replace the first eight, unlike in the test above, where a
    // fetched entry joined the one already shown.
    ASSERT_EQ(view.get_books_rows.size(), 4u) << view.get_books_status;
    EXPECT_EQ(screen.item("GetBooksPager")->property("page").toInt(), 1);
    for (int i = 0; i < 4; ++i) {
        const QString t = text(screen.item("GetBooksRow" + std::to_string(i)), "ShelfRowTitle");
        // By now titles holds the first page's eight and the rows of this page already passed, so
        // a count of 0 rules out a repeat from either.
        EXPECT_EQ(std::count(titles.begin(), titles.end(), t), 0) << t.toStdString();
        titles.push_back(t);
    }
    // std::unique compares neighbours only, so the twelve titles are sorted first. It returns
    // end() just when it found nothing to drop.
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(std::unique(titles.begin(), titles.end()), titles.end()) << "an entry shows twice";
}

}  // namespace
