// The search page's entries and what a chosen result opens.
#include <gtest/gtest.h>

#include "library_shelf.h"
#include "features/search/search.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace search = velmar_launcher::features::search;
namespace apps = velmar_launcher::features::apps;
namespace lib = velmar_launcher::library;
using shelf::Shelf;
using velmar_launcher::search::Kind;

// A shelf with two books and two apps, and the search page over them. The constructor only lays
// out the files; wire reads them and must be called before titles, which dereferences the pointers
// it sets.
struct World {
    Shelf s;
    // Declared before apps_state, so it is destroyed after that pointer lets go of the apps.
    lib::AppsListView apps_view;
    std::shared_ptr<apps::Applications> apps_state;
    velmar_launcher::search::SearchView view;
    std::shared_ptr<search::SearchPage> page;

    World() {
        s.add("earthsea.epub", {"A Wizard of Earthsea", "Ursula K. Le Guin", "The Earthsea Cycle", 1, ""});
        // No series, which is the case where the keywords end in a space.
        s.add("dune.epub", {"Dune", "Frank Herbert", "", {}, ""});
        orvell_testing::put(s.root / "bin/velmar-chess", "#!/bin/sh\n");
        orvell_testing::put(s.root / "app-assets/velmar-chess/gnuchess", "x");
        orvell_testing::put(s.root / "bin/velmar-notes", "#!/bin/sh\n");
    }
    void wire() {
        s.wire();
        apps_state = apps::Applications::wire(apps_view, s.root, nullptr);
        page = search::load(s.root);
    }
    // Rebuilds the entries, runs the query and gives the titles without the headings. The rows
    // stay in view, where row_of and choose read them, so a test calls this first.
    std::vector<std::string> titles(std::string_view query) {
        search::refresh(*page, *s.state, *apps_state, view, query);
        std::vector<std::string> out;
        for (const auto& r : view.search_rows) {
            if (!r.heading) out.push_back(r.title);
        }
        return out;
    }
    // The row of the first result with that title.
    std::size_t row_of(const std::string& title) {
        // The index counts the headings too, because choose takes a row of the whole list.
        for (std::size_t i = 0; i < view.search_rows.size(); ++i) {
            if (!view.search_rows[i].heading && view.search_rows[i].title == title) return i;
        }
        // This records a failure but does not stop the test, which goes on with row 0.
        ADD_FAILURE() << title << " is not shown";
        return 0;
    }
};

TEST(SearchPage, EntriesInOrder) {
    World w;
    w.wire();
    const auto entries = search::search_entries(w.s.state->books, w.apps_state->apps, false);
    // Two books, two apps and six settings pages. It is an ASSERT because the lines below index up
    // to 9.
    ASSERT_EQ(entries.size(), 2u + 2u + 6u);
    EXPECT_EQ(entries[0].title, "Dune");  // library order: by path
    EXPECT_EQ(entries[0].keywords, "Frank Herbert ");
    EXPECT_EQ(entries[1].keywords, "Ursula K. Le Guin The Earthsea Cycle");
    EXPECT_EQ(entries[1].target, w.s.book_path("earthsea.epub").string());
    EXPECT_EQ(entries[2].title, "Chess");
    EXPECT_EQ(entries[2].target, "velmar-chess");
    EXPECT_EQ(entries[2].kind, Kind::Apps);
    EXPECT_EQ(entries[4].title, "Appearance");
    EXPECT_EQ(entries[9].title, "Device information");
    EXPECT_EQ(entries[9].target, "device");
    for (std::size_t i = 4; i < 10; ++i) EXPECT_EQ(entries[i].subtitle, "Settings");

    const auto with_cloud = search::search_entries(w.s.state->books, w.apps_state->apps, true);
    ASSERT_EQ(with_cloud.size(), 11u);
    // The cloud folder takes index 4, ahead of Appearance, and moves the six pages to 5 to 10.
    EXPECT_EQ(with_cloud[4].title, "Cloud folder");
    EXPECT_EQ(with_cloud[4].target, "cloud");
}

TEST(SearchPage, WhatTheQueriesFind) {
    World w;
    w.wire();
    // The first three queries need more than titles: network is a keyword of Wi-Fi, cycle comes
    // from the series and herbert from the author.
    EXPECT_EQ(w.titles("network"), (std::vector<std::string>{"Wi-Fi"}));
    EXPECT_EQ(w.titles("earthsea cycle"), (std::vector<std::string>{"A Wizard of Earthsea"}));
    EXPECT_EQ(w.titles("herbert"), (std::vector<std::string>{"Dune"}));
    EXPECT_EQ(w.titles("game of chess"), (std::vector<std::string>{"Chess"}));
    EXPECT_TRUE(w.titles("rclone").empty());
    EXPECT_TRUE(w.titles("cloud").empty());

    // Once rclone is there (looked at when the page is wired).
    orvell_testing::put(w.s.root / "bin/rclone", "#!/bin/sh\n");
    // The file is there now, but refresh uses the flag kept in the page; only the load below looks
    // at the root again.
    EXPECT_TRUE(w.titles("cloud").empty());
    w.page = search::load(w.s.root);
    EXPECT_EQ(w.titles("cloud"), (std::vector<std::string>{"Cloud folder"}));
    EXPECT_EQ(w.titles("dropbox"), (std::vector<std::string>{"Cloud folder"}));
}

TEST(SearchPage, AChosenResultAndOneThatHasGone) {
    World w;
    w.wire();
    // A letter found in both Dune and Notes, so that one query shows both rows.
    w.titles("e");
    auto chosen = search::choose(*w.page, *w.s.state, *w.apps_state, w.view, w.row_of("Dune"));
    ASSERT_TRUE(std::holds_alternative<search::OpenBook>(chosen));
    // Looking the returned path up again shows that it leads back to the same book in the library.
    const auto at = w.s.state->find(std::get<search::OpenBook>(chosen).path);
    ASSERT_TRUE(at);
    EXPECT_EQ(w.s.state->home_records[*at].title, "Dune");

    chosen = search::choose(*w.page, *w.s.state, *w.apps_state, w.view, w.row_of("Notes"));
    ASSERT_TRUE(std::holds_alternative<search::StartApp>(chosen));
    EXPECT_EQ(w.apps_state->apps[std::get<search::StartApp>(chosen).app_index].id, "velmar-notes");

    w.titles("hardware");
    chosen = search::choose(*w.page, *w.s.state, *w.apps_state, w.view, w.row_of("Device information"));
    ASSERT_TRUE(std::holds_alternative<search::OpenPage>(chosen));
    EXPECT_EQ(std::get<search::OpenPage>(chosen).page, "device");

    // A heading asks for nothing and says nothing.
    ASSERT_TRUE(w.view.search_rows[0].heading);
    // Compared with its earlier value and not with an empty text, as what matters is that choose
    // leaves it alone.
    const std::string status = w.view.search_status;
    EXPECT_TRUE(std::holds_alternative<std::monostate>(search::choose(*w.page, *w.s.state, *w.apps_state, w.view, 0)));
    EXPECT_EQ(w.view.search_status, status);

    // The book was deleted and the app went since the results were made.
    w.titles("e");
    // The results are not made again after this, and the library's list is left as it is, so the
    // missing file has to be noticed by the stat in choose.
    fs::remove(w.s.book_path("dune.epub"));
    chosen = search::choose(*w.page, *w.s.state, *w.apps_state, w.view, w.row_of("Dune"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(chosen));
    EXPECT_EQ(w.view.search_status, search::kGone);
    // Without this the last check could pass on the message left by the book.
    w.view.search_status.clear();
    // The opposite case: the app's files stay and only its record goes, so the lookup by id fails.
    w.apps_state->apps.erase(w.apps_state->apps.begin() +
                             static_cast<std::ptrdiff_t>(*w.apps_state->find("velmar-notes")));
    chosen = search::choose(*w.page, *w.s.state, *w.apps_state, w.view, w.row_of("Notes"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(chosen));
    EXPECT_EQ(w.view.search_status, search::kGone);
}

}  // namespace
