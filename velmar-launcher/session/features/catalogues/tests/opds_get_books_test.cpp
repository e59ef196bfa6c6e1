/*
 * Drives GetBooks, the state behind the catalogue browser, without a network or a screen. Feeds
 * made by feed_of go in through open_feed, append_entries and replace_feed; the tests then read
 * back page position, rows, texts and history. Page numbers run over the loaded entries plus one
 * placeholder page for a previous link and one for a next link, so most paging expectations depend
 * on which links a feed has. Finally show copies the state into a GetBooksWindow, the plain set of
 * values the screen would use.
 */
#include "features/catalogues/opds/get_books.h"

#include <gtest/gtest.h>

namespace {

using namespace velmar_launcher::opds;

// Titles are numbered from 1 while entries are indexed from 0, so entries[19] is "e20". A
// different first letter shows which feed an entry came from.
Feed feed_of(std::size_t entries, bool next = false, bool previous = false,
             std::optional<std::uint64_t> total = std::nullopt, std::string first = "e") {
    Feed f;
    for (std::size_t i = 0; i < entries; ++i) f.entries.push_back(Entry{first + std::to_string(i + 1), "", "", "", {}});
    if (next) f.next = "https://h/next";
    if (previous) f.previous = "https://h/prev";
    f.total_results = total;
    return f;
}

TEST(GetBooks, Paging) {
    GetBooks g;
    // The pair is current page and page count. The count is 1 even with nothing open.
    EXPECT_EQ(g.page_position(), std::make_pair(0u, 1u));
    EXPECT_EQ(g.row_kind(0), PageKind::Nothing);
    g.open_feed("https://h/1", feed_of(17));
    // Eight rows fit on a page, so 17 entries need three pages, 24 still three and 25 four.
    EXPECT_EQ(g.page_position(), std::make_pair(0u, 3u));
    g.open_feed("https://h/2", feed_of(24));
    EXPECT_EQ(g.page_position().second, 3u);
    g.open_feed("https://h/3", feed_of(25));
    EXPECT_EQ(g.page_position().second, 4u);
    g.open_feed("https://h/4", feed_of(0, false, false, 0));
    EXPECT_EQ(g.page_position(), std::make_pair(0u, 1u));
    g.open_feed("https://h/5", feed_of(8, true, true));
    // Page 0 stands for the previous link, so the feed opens at page 1, its first loaded one: one
    // placeholder, one loaded page and one placeholder make 3.
    EXPECT_EQ(g.page_position(), std::make_pair(1u, 3u));
    // 99 is a marker that row_kind has to overwrite with the index among loaded pages: page 1 less
    // the placeholder is 0.
    std::uint32_t shown = 99;
    EXPECT_EQ(g.row_kind(0), PageKind::Previous);
    EXPECT_EQ(g.row_kind(1, &shown), PageKind::Loaded);
    EXPECT_EQ(shown, 0u);
    EXPECT_EQ(g.row_kind(2), PageKind::Next);
    // Pages past the end also count as Next while there is a next link; without one they are
    // Nothing, as below.
    EXPECT_EQ(g.row_kind(3), PageKind::Next);
    g.open_feed("https://h/6", feed_of(8, false, true));
    EXPECT_EQ(g.row_kind(2), PageKind::Nothing);
    // A known total counts its pages, unless there is a previous link.
    g.open_feed("https://h/7", feed_of(8, true, false, 100));
    // 100 entries at 8 a page round up to 13.
    EXPECT_EQ(g.page_position(), std::make_pair(0u, 13u));
    g.open_feed("https://h/8", feed_of(8, true, true, 100));
    EXPECT_EQ(g.page_position(), std::make_pair(1u, 3u));
}

TEST(GetBooks, MorePagesAndTheStepBack) {
    GetBooks g;
    g.open_feed("https://h/1", feed_of(8, true));
    Feed more = feed_of(10, false, false, 500, "m");
    more.title = "dropped";
    // The count has to be taken before appending: 8 / 8 is page 1, the first page of new entries.
    std::size_t before = g.feed.entries.size();
    g.append_entries(more);
    g.page = static_cast<std::uint32_t>(before / page_rows);
    EXPECT_EQ(g.page, 1u);
    EXPECT_EQ(g.feed.entries.size(), 18u);
    // The next link comes from the feed just added, so the last one ends the paging. The total is
    // taken over too, but the title is not.
    EXPECT_FALSE(g.feed.next);
    EXPECT_EQ(g.feed.total_results, 500u);
    EXPECT_EQ(g.feed.title, "");

    GetBooks p;
    p.open_feed("https://h/2", feed_of(8, false, true));
    p.replace_feed(feed_of(5, false, false, std::nullopt, "p"));
    // The page is unsigned, so stepping back from 0 would wrap to a huge number.
    if (p.page > 0) --p.page;
    EXPECT_EQ(p.page, 0u);
    EXPECT_EQ(p.feed.entries.front().title, "p1");
    EXPECT_FALSE(p.feed.previous);
    p.replace_feed(feed_of(16, false, true, std::nullopt, "q"));
    EXPECT_EQ(p.page, 2u);
    EXPECT_EQ(p.feed.entries.front().title, "q1");
    EXPECT_EQ(p.entry_at_row(0)->title, "p1");  // the page the user was on
}

TEST(GetBooks, HistoryAndSearch) {
    GetBooks g(default_catalogues());
    EXPECT_EQ(g.catalogue_at_row(1)->name, "Project Gutenberg");
    // The four catalogues fill rows 0 to 3; row 4 is the one for adding another.
    EXPECT_FALSE(g.catalogue_at_row(4));
    g.row_menu = 2;
    // There is no history to return to, yet the call still closes the open row menu.
    EXPECT_FALSE(g.go_back());
    EXPECT_FALSE(g.row_menu);

    Feed root = feed_of(3);
    root.search = SearchLink{SearchLink::Kind::Description, "https://h/os.xml"};
    g.catalogue_name = "Cat";
    g.open_feed("https://h/root", root);
    // Set by hand, as if the description at os.xml had been fetched and read.
    g.search_template = "https://h/s?q={searchTerms}";
    g.page = 0;
    g.open_feed("https://h/sub", feed_of(20));
    // While a feed is open the rows hold its entries, not catalogues.
    EXPECT_FALSE(g.catalogue_at_row(0));
    EXPECT_TRUE(g.search_template);  // a sub-section keeps the catalogue's search
    g.query = "words";
    g.page = 2;
    // Page 2 starts at index 16, so row 3 is index 19, the last of 20 entries.
    EXPECT_EQ(g.entry_at_row(3)->title, "e20");
    EXPECT_FALSE(g.entry_at_row(4));
    Feed other = feed_of(1);
    other.search = SearchLink{SearchLink::Kind::Description, "https://h/other.xml"};
    g.open_feed("https://h/x", other);
    // This feed names a different search description, so the old template no longer applies.
    EXPECT_FALSE(g.search_template);
    // Opening root from the list of catalogues stores nothing; only root and sub were left behind
    // for another feed.
    ASSERT_EQ(g.history.size(), 2u);
    EXPECT_EQ(g.history[1].page, 2u);
    EXPECT_EQ(g.history[1].query, "words");
    EXPECT_TRUE(g.go_back());
    EXPECT_EQ(g.url, "https://h/sub");
    EXPECT_EQ(g.query, "words");
    EXPECT_EQ(g.page, 2u);
    g.notice = "kept";
    // leave_feed drops the feed, history and search but keeps the notice; close_feed clears the
    // notice as well.
    g.leave_feed();
    EXPECT_EQ(g.notice, "kept");
    EXPECT_FALSE(g.feed_open);
    EXPECT_TRUE(g.history.empty());
    EXPECT_FALSE(g.search);
    EXPECT_EQ(g.catalogue_name, "");
    g.close_feed();
    EXPECT_EQ(g.notice, "");
}

TEST(GetBooks, RowsAndTexts) {
    GetBooks g(default_catalogues());
    auto rows = g.rows();
    // Four catalogues, the row for adding one and the download format row.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (BrowserRow{"Standard Ebooks", "", "standardebooks.org", true, RowKind::Catalogue}));
    EXPECT_EQ(rows[4].kind, RowKind::AddCatalogue);
    EXPECT_EQ(rows[5], (BrowserRow{"Download", "", "Any format", false, RowKind::FormatRow}));
    g.catalogues.resize(8, Catalogue{"x", "http://x/"});
    g.epub3_only = true;
    rows = g.rows();
    // With eight catalogues the adding row disappears, leaving eight and the format row.
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[8].note, "EPUB 3 only");
    EXPECT_EQ(g.heading_and_trail(), std::make_pair(std::string("Get books"), std::string()));

    Feed f = feed_of(20, false, false, 1000);
    f.title = "A::B::C";
    // Index 16 is the first row of page 2, the page shown below. A blank title becomes "Untitled",
    // and without an acquisition link the entry is a section.
    f.entries[16].title = "   ";
    Link acq;
    acq.kind = LinkKind::Acquire;
    acq.type = "application/epub+zip";
    acq.href = "https://h/b.epub";
    f.entries[17].links = {acq};
    f.entries[17].author = " Writer ";
    g.open_feed("https://h/f", f);
    g.page = 2;
    rows = g.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].title, "Untitled");
    EXPECT_EQ(rows[0].kind, RowKind::Section);
    EXPECT_EQ(rows[1], (BrowserRow{"e18", "Writer", "EPUB", false, RowKind::Book}));
    // The last part of a title split at "::" is the heading and the parts before it form the
    // trail. Once there is a query, the trail shows that instead.
    EXPECT_EQ(g.heading_and_trail(), std::make_pair(std::string("C"), std::string("A \u00B7 B")));
    // Loaded entries first, then the total the catalogue claims.
    EXPECT_EQ(g.count_text(), "20 of 1000");
    EXPECT_EQ(g.search_label(), "");
    g.search_template = "https://h/s?q={searchTerms}";
    EXPECT_EQ(g.search_label(), "this catalogue");
    g.query = "war peace";
    EXPECT_EQ(g.heading_and_trail().second, "war peace");
    EXPECT_EQ(g.search_label(), "war peace");

    // Only pages 0 to 2 hold entries. The message for an empty page stays away while a request is
    // pending, since its answer may fill the page.
    g.page = 3;
    EXPECT_EQ(g.empty_text(), "That catalogue answered with nothing on this page.");
    g.pending = FetchRequest{FetchRequest::Kind::More, "https://h/more", "", 0};
    EXPECT_EQ(g.empty_text(), "");
    g.feed.total_results.reset();
    EXPECT_EQ(g.count_text(), "");
    g.feed.title = "";
    g.catalogue_name = "Cat";
    EXPECT_EQ(g.heading(), "Cat");
}

TEST(GetBooks, ShowWritesTheWindowAndTheRowMenu) {
    GetBooks g(default_catalogues());
    g.notice = "Could not save catalogues: disk full";
    g.progress = Progress{4194304, 1048576, "Book", "/books/x.epub"};
    g.row_menu = 0;
    GetBooksWindow w;
    g.show(w);
    // 1048576 of 4194304 is 25%. Progress comes first and the notice on the line below, so neither
    // hides the other.
    EXPECT_EQ(w.get_books_status, "Book   25%\nCould not save catalogues: disk full");
    EXPECT_EQ(w.get_books_heading, "Get books");
    EXPECT_EQ(w.get_books_page_count, 1);
    EXPECT_EQ(w.get_books_menu_key, "row");
    EXPECT_EQ(w.get_books_menu_rows, (std::vector<std::string>{"Edit", "Remove"}));
    EXPECT_FLOAT_EQ(w.get_books_menu_x, 689);
    EXPECT_FLOAT_EQ(w.get_books_menu_y, 401);
    EXPECT_FLOAT_EQ(w.get_books_menu_pointer_offset, 100);
    EXPECT_EQ(w.get_books_menu_pointer_side, 3);
    g.row_menu = 7;
    g.show(w);
    // Seven rows further down at 120 each: 401 + 840 = 1241. The pointer offset stays the same, so
    // the menu moves with its row.
    EXPECT_FLOAT_EQ(w.get_books_menu_y, 1241);
    EXPECT_FLOAT_EQ(w.get_books_menu_pointer_offset, 100);
    g.row_menu.reset();
    // The same window is written again, so show has to empty the menu values left by the last
    // call.
    g.show(w);
    EXPECT_EQ(w.get_books_menu_key, "");
    EXPECT_TRUE(w.get_books_menu_rows.empty());
}

}  // namespace
