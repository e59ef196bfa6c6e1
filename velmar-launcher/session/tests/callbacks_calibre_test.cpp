// The glue against a real catalogue: calibre's content server over a
// calibredb library, browsed and downloaded from through the window's
// callbacks alone (this tree's slate-opds fetching), the book put into the
// Books folder through a stage, then the library, Home and search picking it
// up as the loop does.
#include <gtest/gtest.h>

#include <thread>

#include "calibre_library.h"
#include "callbacks_fixture.h"
#include "window/window_model.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int row_titled(const callbacks_test::Session& s, const std::string& title) {
    const auto& rows = s.get_books_feature->page().get_books_rows;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].title == title) return static_cast<int>(i);
    return -1;
}

TEST(WiresAgainstCalibre, AddBrowseAndDownloadThroughTheWindowIntoTheLibrary) {
    calibre_library::Server library;
    library.start();
    if (library.tools_missing()) GTEST_SKIP() << library.why_not;
    ASSERT_TRUE(library.why_not.empty()) << library.why_not;

    callbacks_test::Session s;
    fs::create_symlink(SLATE_OPDS_PROGRAM, s.root() / "bin/slate-opds");
    const auto& w = s.window();
    // The loop's poll of Get books, and its rescan of the library when a
    // book landed.
    int landed = 0;
    const auto settle = [&] {
        const auto until = std::chrono::steady_clock::now() + 60s;
        const velmar_launcher::modules::Navigation nav{w.get_current_page().toStdString(), ""};
        while (s.get_books->helper && std::chrono::steady_clock::now() < until) {
            if (s.get_books_feature->poll(nav)) {
                ++landed;
                s.books->poll({s.library});
            }
            std::this_thread::sleep_for(5ms);
        }
        ASSERT_FALSE(s.get_books->helper) << "the catalogue helper never answered";
    };

    w.set_current_page(QStringLiteral("library"));
    w.invoke_open_get_books();
    ASSERT_EQ(w.get_current_page(), QStringLiteral("get-books"));
    w.invoke_get_books_row_chosen(row_titled(s, "Add a catalogue"));
    ASSERT_TRUE(w.model()->get_catalogue_form_open());
    w.invoke_catalogue_form_accepted(QString::fromStdString("  " + library.base + "/opds "));
    EXPECT_EQ(w.model()->get_catalogue_form_message(), QStringLiteral("Checking the catalogue address…"));
    settle();
    ASSERT_FALSE(w.model()->get_catalogue_form_open()) << w.model()->get_catalogue_form_message().toStdString();
    EXPECT_NE(s.file("data/catalogues.tab").find(library.base), std::string::npos);

    w.invoke_get_books_row_chosen(row_titled(s, "127.0.0.1"));
    settle();
    const int newest = row_titled(s, "By Newest");
    ASSERT_GE(newest, 0) << w.model()->get_get_books_status().toStdString();
    w.invoke_get_books_row_chosen(newest);
    settle();
    w.invoke_get_books_paged(1);  // one book a page on this server: the next page is fetched
    settle();
    const int third = row_titled(s, "Third Book");
    ASSERT_GE(third, 0) << w.model()->get_get_books_status().toStdString();
    w.invoke_get_books_row_chosen(third);
    // While the download runs, Get books refuses what would start another.
    ASSERT_TRUE(s.get_books->helper);
    w.invoke_open_catalogue_search();
    EXPECT_FALSE(w.model()->get_catalogue_form_open());
    settle();
    EXPECT_EQ(w.model()->get_get_books_status(), QStringLiteral("Third Book is in My Library."));
    EXPECT_EQ(landed, 1);

    const fs::path placed = s.root() / "books/127.0.0.1/Third Book - Three Writer.epub";
    EXPECT_TRUE(fs::is_regular_file(placed));
    for (const auto& e : fs::directory_iterator(s.root() / "books"))
        EXPECT_FALSE(e.path().filename().string().starts_with(".opds-")) << e.path();
    ASSERT_TRUE(s.books->find(placed)) << "the library did not pick the book up";

    // Found by search and opened from it.
    w.invoke_get_books_back();
    w.invoke_get_books_back();
    w.invoke_get_books_back();
    w.invoke_open_search();
    w.invoke_search_query_edited(QStringLiteral("Third"));
    const auto& rows = w.model()->search_rows_list();
    int row = -1;
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].title == QStringLiteral("Third Book") && !rows[i].heading) row = static_cast<int>(i);
    ASSERT_GE(row, 0);
    w.invoke_search_result_chosen(row);
    EXPECT_EQ(*s.open_request, placed);
}

}  // namespace
