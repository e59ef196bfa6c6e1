/*
 * Checks how the library functions order, filter, group and page books, and which texts and cover
 * sizes their rows carry. Each test builds a small list in memory, passes it to the functions and
 * compares the titles, paths, groups or strings with literal answers; no data passes from one test
 * to another. Book lists come back as pointers, so the books behind them must stay alive while
 * titles() or a loop reads the result.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "orvell_testing/log.h"
#include "velmar_launcher/collections.h"
#include "velmar_launcher/library.h"

namespace {

namespace lib = velmar_launcher::library;
using lib::Book;
using lib::Filter;
using lib::ReadingState;
using lib::SortOrder;
using K = ReadingState::Kind;

// Fields not passed here keep Book's defaults, and the tests rely on them: a book given nothing
// more counts as unread and belongs to no series.
Book book(std::string path, std::string title, std::string author = {}) {
    Book b;
    b.path = std::move(path);
    b.title = std::move(title);
    b.author = std::move(author);
    return b;
}

std::vector<std::string> titles(const std::vector<const Book*>& books) {
    std::vector<std::string> out;
    for (const Book* b : books) out.push_back(b->title);
    return out;
}

using Titles = std::vector<std::string>;

TEST(Labels, AreThoseThePageShows) {
    EXPECT_EQ(lib::label(SortOrder::DateAdded), "Date added");
    EXPECT_EQ(lib::label(SortOrder::FileType), "File type");
    EXPECT_EQ(lib::label(Filter::Finished), "Finished");
    EXPECT_EQ(lib::label(lib::Grouping::Collections), "Collections");
}

TEST(BooksList, TitlesSortInFullUnicodeCaseOrder) {
    // Lower-cased with the full mapping, then compared byte by byte: "é"
    // (0xC3 0xA9) after every ASCII letter, a proper prefix first.
    std::vector<Book> books = {book("/1", "Zed"), book("/2", "\u00C9mile"),    book("/3", "eve"), book("/4", "Eve"),
                               book("/5", "Ev"),  book("/6", "\u0130stanbul"), book("/7", "ist")};
    // Folded, "eve" and "Eve" are equal, so path /3 goes before /4. U+0130 folds to i plus a
    // combining dot whose first byte is 0xCC, so "ist", with 0x73 at that place, comes first.
    EXPECT_EQ(titles(lib::books_list(books, Filter::All, SortOrder::Title)),
              (Titles{"Ev", "eve", "Eve", "ist", "\u0130stanbul", "Zed", "\u00C9mile"}));
}

TEST(BooksList, EveryOrderHasItsKeyThenTitleThenPath) {
    auto a = book("/b/a", "Alpha", "Ursula K. Le Guin"), b = book("/b/b", "beta", "  "),
         c = book("/b/c", "Gamma", "Iain Banks");
    auto d = book("/b/d", "Alpha", "ursula le guin");
    a.last_read = 10, b.last_read = 30, c.last_read = 20, d.last_read = 10;
    a.added = 3, b.added = 1, c.added = 2, d.added = 3;
    a.size = 100, b.size = 300, c.size = 300, d.size = 50;
    a.type = "EPUB", b.type = "PDF", c.type = "", d.type = "azw3";
    // The input runs backwards by path, so a and d, equal in title, would come out reversed if the
    // path were not compared.
    const std::vector<Book> books = {d, c, b, a};
    struct Case {
        SortOrder order;
        std::vector<std::string> paths;
    };
    // Recent gives b (30), c (20), then a and d, tied at 10 and on "Alpha", by path. By size, b
    // and c tie at 300 and "beta" precedes "Gamma". The blank author and the empty type sort
    // first. Types are compared without folding: "EPUB", "PDF", then "azw3", since capitals have
    // the lower bytes.
    for (const Case& k : {Case{SortOrder::Recent, {"/b/b", "/b/c", "/b/a", "/b/d"}},
                          Case{SortOrder::DateAdded, {"/b/a", "/b/d", "/b/c", "/b/b"}},
                          Case{SortOrder::Title, {"/b/a", "/b/d", "/b/b", "/b/c"}},
                          Case{SortOrder::Author, {"/b/b", "/b/c", "/b/a", "/b/d"}},
                          Case{SortOrder::FileSize, {"/b/b", "/b/c", "/b/a", "/b/d"}},
                          Case{SortOrder::FileType, {"/b/c", "/b/a", "/b/b", "/b/d"}}}) {
        std::vector<std::string> got;
        for (const auto& x : lib::books_list(books, Filter::All, k.order)) got.push_back(x->path);
        EXPECT_EQ(got, k.paths) << lib::label(k.order);
    }
}

TEST(BooksList, SeriesPutsUnindexedBooksFirstWithinASeriesAndLonersLast) {
    auto one = book("/1", "Book One"), none = book("/2", "Prequel"), two = book("/3", "Book Two"),
         solo = book("/4", "Alone");
    auto other = book("/5", "Other");
    one.series = "saga", one.series_index = 1;
    two.series = "Saga", two.series_index = 2;
    none.series = "Saga";
    other.series = "Aardvark";
    const std::vector<Book> books = {solo, two, one, none, other};
    // "saga" and "Saga" fold together, so they sort as one series here.
    EXPECT_EQ(titles(lib::books_list(books, Filter::All, SortOrder::Series)),
              (Titles{"Other", "Prequel", "Book One", "Book Two", "Alone"}));
    // Inside the group the indexed books come first.
    EXPECT_EQ(titles(lib::sorted_books_by_group(books, "Saga")), (Titles{"Book Two", "Prequel"}));
    // Groups are keyed by the exact series name, so "saga" and "Saga" stay two groups although the
    // sorted list treats them as one. The book without a series makes no group, which leaves
    // three.
    const auto groups = lib::series_groups(books);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0].name, "Aardvark");
    EXPECT_EQ(groups[1].name, "Saga");  // byte order breaks the case-folded tie
    EXPECT_EQ(groups[2].name, "saga");
}

TEST(BooksList, FiltersKeepTheirStatesAndCountThem) {
    auto u = book("/u", "U"), r = book("/r", "R"), f = book("/f", "F"), r2 = book("/r2", "R2");
    r.state = {K::Reading, 10};
    r2.state = {K::Reading, 0};
    f.state = {K::Finished, 0};
    const std::vector<Book> books = {u, r, f, r2};
    EXPECT_EQ(titles(lib::books_list(books, Filter::Reading, SortOrder::Title)), (Titles{"R", "R2"}));
    EXPECT_EQ(titles(lib::books_list(books, Filter::Unread, SortOrder::Title)), (Titles{"U"}));
    // The first count is the whole list. r2 counts as Reading at progress 0, because the kind
    // decides and not the percentage.
    EXPECT_EQ(lib::filter_counts(books), (std::array<std::uint32_t, 4>{4, 1, 2, 1}));
}

TEST(Groups, AuthorsByTrimmedExactNameListedInCaseFoldedOrder) {
    auto a = book("/a", "A", " Mary Shelley "), b = book("/b", "B", "mary shelley"),
         c = book("/c", "C", "Mary Shelley");
    auto d = book("/d", "D", ""), e = book("/e", "E", "Bram Stoker");
    a.last_read = 5, c.last_read = 9, b.last_read = 7;
    const std::vector<Book> books = {a, b, c, d, e};
    const auto groups = lib::author_groups(books);
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (lib::Group{0, "Bram Stoker", 1}));
    // Trimming joins " Mary Shelley " with "Mary Shelley": two books, and the later of their
    // reads, 5 and 9, becomes the group's. The lower-case spelling stays apart, and the empty
    // author of d makes no group.
    EXPECT_EQ(groups[1], (lib::Group{9, "Mary Shelley", 2}));
    EXPECT_EQ(groups[2], (lib::Group{7, "mary shelley", 1}));
    EXPECT_EQ(titles(lib::sorted_books(books, "Mary Shelley")), (Titles{"C", "A"}));
}

TEST(Groups, CollectionsCountBooksOfTheLibraryInMemberOrder) {
    velmar_launcher::collections::Collections all;
    all.create("zeta", 0);
    all.create("Alpha", 0);
    all.set_member("Alpha", "/b", true);
    // A member path with no book in the library is left out of both the count and the list, so
    // Alpha has 2 and not 3.
    all.set_member("Alpha", "/missing", true);
    all.set_member("Alpha", "/a", true);
    const std::vector<Book> books = {book("/a", "A"), book("/b", "B")};
    const auto groups = lib::collection_groups(books, all);
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0], (lib::Group{0, "Alpha", 2}));
    EXPECT_EQ(groups[1], (lib::Group{0, "zeta", 0}));
    EXPECT_EQ(titles(lib::collection_books(books, *all.find("Alpha"))), (Titles{"B", "A"}));
}

TEST(Paging, SizesCountsAndSlices) {
    EXPECT_EQ(lib::page_size(lib::Grouping::Books, true, false), 8u);
    EXPECT_EQ(lib::page_size(lib::Grouping::Books, false, false), 5u);
    EXPECT_EQ(lib::page_size(lib::Grouping::Authors, false, false), 10u);
    EXPECT_EQ(lib::page_size(lib::Grouping::Series, true, true), 5u);
    std::vector<int> eleven(11);
    for (int i = 0; i < 11; ++i) eleven[i] = i;
    EXPECT_EQ(lib::page_count(11, 5), 3u);
    // An empty list still has one page, and a page size of 0 gives one page instead of a division
    // by zero.
    EXPECT_EQ(lib::page_count(0, 5), 1u);
    EXPECT_EQ(lib::page_count(7, 0), 1u);
    EXPECT_EQ(lib::page_of(eleven, 1, 5).size(), 5u);
    // Page indexes start at 0, and one past the end is held to the last: 7 becomes 2, which starts
    // at item 10.
    const auto last = lib::page_of(eleven, 7, 5);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0], 10);
    EXPECT_TRUE(lib::page_of(std::vector<int>{}, 0, 5).empty());
    EXPECT_TRUE(lib::page_of(eleven, 0, 0).empty());
}

TEST(Rows, SizeAndDateTexts) {
    struct Case {
        std::uint64_t bytes;
        const char* text;
    };
    // Units are powers of 1000. KB drops the fraction (999999 gives 999), while MB and GB keep one
    // rounded decimal. The unit is chosen before rounding, so 999999999 stays in MB and reads
    // 1000.0.
    for (const Case& c :
         {Case{0, "0 bytes"}, Case{1, "1 byte"}, Case{999, "999 bytes"}, Case{1500, "1 KB"}, Case{999999, "999 KB"},
          Case{1250000, "1.2 MB"}, Case{999999999, "1000.0 MB"}, Case{2500000000ull, "2.5 GB"}}) {
        EXPECT_EQ(lib::file_size_label(c.bytes), c.text);
    }
    EXPECT_EQ(lib::file_date_label(0), "");
    EXPECT_EQ(lib::file_date_label(-5), "");
    EXPECT_EQ(lib::file_date_label(1700000000), "2023-11-14");
}

TEST(Rows, BookAndGroupRowsWithTheirCoverWidths) {
    auto b = book("/x.epub", "Title", "Author");
    // A percentage above 100 is shown as 100.
    b.state = {K::Reading, 130};
    b.type = "EPUB";
    b.size = 1500;
    auto tall = std::make_shared<orvell_formats::face::Grey>(orvell_formats::face::Grey::paper(100, 400));
    auto r = lib::book_row(b, tall);
    EXPECT_EQ(r.count, "100% Read");
    EXPECT_EQ(r.detail, "EPUB \u00B7 1 KB");
    // 100 by 400 is an aspect of 0.25, raised to 0.55. Rounding comes before doubling: 92.4
    // becomes 92 and then 184, where doubling first would give 185.
    EXPECT_EQ(r.cover_width, 2 * std::round(0.55 * 168));  // clamped aspect
    b.type.clear();
    EXPECT_EQ(lib::book_row(b, nullptr).detail, "1 KB");
    EXPECT_EQ(lib::book_row(b, nullptr).cover_width, 254);
    auto wide = std::make_shared<orvell_formats::face::Grey>(orvell_formats::face::Grey::paper(300, 300));
    // A square cover would be 2 * 168 = 336 wide; 286 shows that the aspect is limited from above
    // too.
    EXPECT_EQ(lib::cover_width(wide), 286);

    EXPECT_EQ(lib::list_row("Poe", 1).count, "1 book");
    EXPECT_EQ(lib::list_row("Poe", 0).count, "0 books");
    EXPECT_EQ(lib::list_row("Poe", 3).cover_width, 254);

    EXPECT_EQ(lib::cover_box(true, 254), (std::pair<std::int32_t, std::int32_t>{254, 336}));
    // A cover wider than 254 is scaled down whole: 336 * 254 / 286 is 298.4, so the height becomes
    // 298.
    EXPECT_EQ(lib::cover_box(true, 286), (std::pair<std::int32_t, std::int32_t>{254, 298}));
    EXPECT_EQ(lib::cover_box(true, 186), (std::pair<std::int32_t, std::int32_t>{186, 336}));
    EXPECT_EQ(lib::cover_box(false, 186), (std::pair<std::int32_t, std::int32_t>{124, 164}));
}

TEST(Rows, DetailsFactsInOrder) {
    auto b = book("/books/x.epub", "T");
    b.size = 999;
    b.added = 1700000000;
    b.series = "Saga";
    b.series_index = 2;
    using Facts = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(lib::details(b), (Facts{{"Format", "Unknown"},
                                      {"File size", "999 bytes"},
                                      {"Date added", "2023-11-14"},
                                      {"State", "Unread"},
                                      {"Series", "Saga (book 2)"},
                                      {"File", "/books/x.epub"}}));
    b.series_index.reset();
    b.type = "EPUB";
    const std::vector<std::string> names = {"One", "Two"};
    // Passing names adds the Collections fact at index 5, the place File held above.
    const auto facts = lib::details(b, names);
    EXPECT_EQ(facts[0].second, "EPUB");
    EXPECT_EQ(facts[4].second, "Saga");
    EXPECT_EQ(facts[5], (std::pair<std::string, std::string>{"Collections", "One, Two"}));
}

TEST(Rows, LibraryViewWord) {
    EXPECT_TRUE(lib::parse_library_view(" cover "));
    EXPECT_FALSE(lib::parse_library_view("list"));
    // An unknown word gives the same answer as "list" but logs one line, which said() collects
    // while it runs the lambda.
    const auto said = orvell_testing::said([] { EXPECT_FALSE(lib::parse_library_view("grid")); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "velmar-launcher2: home.conf: library-view=grid is neither list nor cover - the list is used");
}

}  // namespace
