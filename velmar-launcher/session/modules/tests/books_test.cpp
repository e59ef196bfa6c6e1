// The library page: one rescan fills every member, rescans read only what
// changed, the current book survives them, a selected book that changed is
// caught, the empty texts, the paging and the menus at their places.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "calibre_kept_file.h"
#include "library_shelf.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_launcher/artwork.h"

namespace {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;
namespace collection = velmar_launcher::modules::collection;
namespace lib = velmar_launcher::library;
using launcher_test::Meta;
using shelf::Shelf;
using namespace std::chrono_literals;

// Five files go in and three books come out: the picture is no book, and a folder whose name
// starts with a dot is not walked. One call of wire has to fill the rows, the header labels, the
// paging and Home's records together.
TEST(Library, WireFillsThePageAndHomeInOneRescan) {
    Shelf s;
    s.add("Le Guin - Earthsea.epub", {"A Wizard of Earthsea", "Ursula K. Le Guin", "Earthsea", 1, "Ged."});
    s.add("shelf/deep/zola.epub", {"Germinal", "Émile Zola", "", std::nullopt, ""});
    // A text file carries no title of its own, so the file name serves: the extension goes and the
    // underscore becomes a space, giving "plain notes".
    s.add_text("notes/plain_notes.txt");
    s.add_text("notes/cover.jpg");
    s.add_text(".hidden/secret.epub");

    auto& b = s.wire();
    EXPECT_EQ(b.books.size(), 3u);
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"A Wizard of Earthsea", "Germinal", "plain notes"}));
    EXPECT_EQ(s.library.library_rows[0].subtitle, "Ursula K. Le Guin");
    EXPECT_EQ(s.library.library_rows[0].count, "Unread");
    EXPECT_EQ(s.library.library_page_count, 1);
    EXPECT_TRUE(s.library.library_at_top);
    EXPECT_TRUE(s.library.library_grouping_shown);
    EXPECT_EQ(s.library.library_group_choices, (std::vector<std::string>{"Books", "Authors", "Series", "Collections"}));
    EXPECT_EQ(s.library.library_sort_label, "Title");
    EXPECT_EQ(s.library.library_filter_label, "All");
    EXPECT_EQ(s.library.library_empty_title, "");
    EXPECT_FALSE(s.library.library_shows_covers);
    EXPECT_EQ(s.library.library_rows[0].cover_box_width, 124);
    ASSERT_EQ(b.home_records.size(), 3u);
    // Home walks the records in title order; never read, so the last of the
    // equal (zero) reading times is the current book.
    EXPECT_EQ(b.home_records[0].title, "A Wizard of Earthsea");
    EXPECT_EQ(b.position, 2u);
    EXPECT_TRUE(s.library.library_menu_key.empty());

    // Rows lead to their home records; a doubled separator names the same book.
    ASSERT_TRUE(b.index_of_row(1));
    EXPECT_EQ(b.home_records[*b.index_of_row(1)].title, "Germinal");
    // Three rows have the indexes 0 to 2, so row 3 is the first one past the end and leads to no
    // record.
    EXPECT_FALSE(b.index_of_row(3));
    const fs::path doubled = s.root.string() + "/books//shelf/deep/zola.epub";
    EXPECT_TRUE(books::same_book(b.home_records[1], doubled));
    EXPECT_EQ(b.find(doubled), 1u);
    // The same file name in another folder is another book: the whole path counts, not its last
    // part.
    EXPECT_FALSE(books::same_book(b.home_records[1], s.root / "books/shelf/zola.epub"));
}

// The cache's reads() counts the files opened by the latest rescan alone, not a running total: six
// at first, then none while nothing changed, then two.
TEST(Library, RescansReadOnlyTheBooksThatChanged) {
    Shelf s;
    for (int i = 0; i < 6; ++i)
        s.add("b" + std::to_string(i) + ".epub", {"Book " + std::to_string(i), "A", "", {}, ""});
    auto& b = s.wire();
    EXPECT_EQ(b.scan_cache.reads(), 6u);
    b.poll(s.views());
    EXPECT_EQ(b.scan_cache.reads(), 0u);

    s.add("b3.epub", {"Book three, revised", "A", "", {}, "longer now"});
    // Sets a time far from that of the first write, so the change is noticed even if both writes
    // fell within one tick of the file system's clock.
    launcher_test::set_mtime(s.book_path("b3.epub"), 1700000000);
    s.add("new.epub", {"A new one", "B", "", {}, ""});
    fs::remove(s.book_path("b5.epub"));
    b.poll(s.views());
    // One read for the rewritten b3 and one for the new book; the removed b5 costs none.
    EXPECT_EQ(b.scan_cache.reads(), 2u);
    // A list page holds five rows and there are six books now. "Book three, revised" sorts behind
    // "Book 4" because digits come before letters, so it falls to the second page.
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"A new one", "Book 0", "Book 1", "Book 2", "Book 4"}));
    // Emptied by hand to prove that reload fills the rows itself and does not lean on what the
    // last poll left there.
    s.library.library_rows.clear();
    b.reload(s.views(), 1);
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"Book three, revised"}));
}

TEST(Library, TheCurrentBookSurvivesRescansElseTheLastReadOneIsCurrent) {
    Shelf s;
    const auto mid = s.add("mid.epub", {"Middle", "", "", {}, ""});
    const auto old = s.add("old.epub", {"Older", "", "", {}, ""});
    const auto recent = s.add("recent.epub", {"Zebra", "", "", {}, ""});
    // The reading records are written before wire, so that its first rescan already finds them and
    // can pick the current book by reading time.
    s.read_record(old, 1600000000);
    s.read_record(recent, 1700000000);
    auto& b = s.wire();
    ASSERT_EQ(b.home_records[b.position].path, recent.string());

    // Home's order: the books read last first, then the unread ones by title.
    const auto order = [&] {
        // Collects the titles in the order of Home's records, which is not the order of the
        // library's rows.
        std::vector<std::string> titles;
        for (const auto& r : b.home_records) titles.push_back(r.title);
        return titles;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"recent", "old", "Middle"}));
    EXPECT_EQ(b.position, 0u);

    // An unread book is chosen on purpose: if the rescan fell back to the last read book, the path
    // checked after the poll would differ.
    ASSERT_TRUE(b.select_path(mid));
    // Books that sort before it arrive; it stays the current book.
    s.add("a1.epub", {"Aardvark", "", "", {}, ""});
    s.add("a2.epub", {"Abacus", "", "", {}, ""});
    b.poll(s.views());
    EXPECT_EQ(b.home_records[b.position].path, mid.string());
    EXPECT_EQ(order(), (std::vector<std::string>{"recent", "old", "Aardvark", "Abacus", "Middle"}));
    // The position is an index and has to follow its book: two new titles sort before "Middle",
    // which moves from index 2 to 4.
    EXPECT_EQ(b.position, 4u);

    // It is deleted: Home starts again at the most recently read book.
    fs::remove(mid);
    b.poll(s.views());
    EXPECT_EQ(b.home_records[b.position].path, recent.string());
    EXPECT_EQ(b.home_records[b.position].title, "recent");  // as the reader's record names it

    // The older one read again: it leads Home, the current book kept.
    s.read_record(old, 1800000000);
    b.poll(s.views());
    EXPECT_EQ(order(), (std::vector<std::string>{"old", "recent", "Aardvark", "Abacus"}));
    // The new reading time changes the order only. "recent" moves from index 0 to 1 and is still
    // the current book, because a rescan looks for the current book by its path first.
    EXPECT_EQ(b.home_records[b.position].path, recent.string());
}

// Each case selects a book, opens its menu and fills its details title, then acts on the file
// behind the library's back. The next poll must close all of it with a notice when the file is no
// longer the one selected, and leave the menu open when it is.
TEST(Library, ASelectedBookThatChangedOrVanishedIsCaughtByTheRescan) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> act;
        bool caught;
    };
    const std::vector<Case> cases = {
        {"untouched", [](const fs::path&) {}, false},
        {"rewritten",
         [](const fs::path& p) {
             // The path stays the same and only the content differs, so a check that the file
             // still exists would not catch this case.
             orvell_testing::spill(p, launcher_test::epub({"Other", "", "", {}, "x"}));
         },
         true},
        {"removed", [](const fs::path& p) { fs::remove(p); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shelf s;
        const auto p = s.add("one.epub", {"One", "", "", {}, ""});
        auto& b = s.wire();
        // The selection is taken before the case acts on the file, so it holds the state that the
        // rescan compares with.
        b.selected = books::selection(s.root, p, 0);
        ASSERT_TRUE(b.selected);
        b.menu_key = "book";
        collection::apply_menu_choice(b, s.library);
        ASSERT_EQ(s.library.library_menu_key, "book");
        // Set by hand in place of an opened details sheet, to see whether the rescan closes it.
        s.library.details_title = "One";
        c.act(p);
        b.poll(s.views());
        if (c.caught) {
            EXPECT_EQ(s.library.library_notice, books::kChanged);
            EXPECT_FALSE(b.selected);
            EXPECT_EQ(s.library.library_menu_key, "");
            EXPECT_EQ(s.library.details_title, "");
        } else {
            EXPECT_EQ(s.library.library_notice, "");
            EXPECT_EQ(s.library.library_menu_key, "book");
        }
    }
}

TEST(Library, EmptyStatesOfEachGroupingAndFilter) {
    // What setup does comes before wire, so the first rescan sees it; what choose does comes
    // after, followed by show alone, since a changed filter or grouping needs no new scan.
    struct Case {
        const char* what;
        std::function<void(Shelf&)> setup;
        std::function<void(books::Books&)> choose;
        std::string title;
        std::string text;
        bool hint = false;
    };
    const auto one_book = [](Shelf& s) { s.add("x.epub", {"X", "", "", {}, ""}); };
    const std::vector<Case> cases = {
        {"no Books folder", [](Shelf& s) { fs::remove(s.root / "books"); }, [](books::Books&) {}, "No books",
         "Add EPUB books to your library to start reading."},
        {"empty Books folder", [](Shelf&) {}, [](books::Books&) {}, "No books",
         "Add EPUB books to your library to start reading."},
        {"filter Finished, none finished", one_book, [](books::Books& b) { b.filter = lib::Filter::Finished; },
         "No books", "No books match this filter. Choose All to see your library."},
        {"Authors, none known", one_book, [](books::Books& b) { b.grouping = lib::Grouping::Authors; }, "No authors",
         "Books without this information remain in Books."},
        {"Series, none known", one_book, [](books::Books& b) { b.grouping = lib::Grouping::Series; }, "No series",
         "Books without this information remain in Books."},
        {"Collections, none made", one_book, [](books::Books& b) { b.grouping = lib::Grouping::Collections; },
         "No collections", "Use the menu to create a collection."},
        {"an empty collection open",
         [](Shelf& s) {
             s.add("x.epub", {"X", "", "", {}, ""});
             // A collection with a header and a creation time but no books in it. It is the one
             // case that sets the hint, as it is the only one with a group open.
             orvell_testing::put(s.root / "data/collections.tab", "[Later]\ncreated=1\n");
         },
         [](books::Books& b) {
             b.grouping = lib::Grouping::Collections;
             b.open_group = "Later";
         },
         "No books", "No books remain in this group. Go back to see the other groups.", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shelf s;
        c.setup(s);
        testing::internal::CaptureStderr();
        auto& b = s.wire();
        c.choose(b);
        b.show(s.views());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(s.library.library_empty_title, c.title);
        EXPECT_EQ(s.library.library_empty_text, c.text);
        EXPECT_EQ(s.library.collections_hint, c.hint);
        EXPECT_TRUE(s.library.library_rows.empty());
        // The page count stays at 1 even without rows, so the page number shown never reads "of
        // 0".
        EXPECT_EQ(s.library.library_page_count, 1);
    }
}

TEST(Library, AFailedWalkKeepsTheLibraryAsItWas) {
    Shelf s;
    s.add("x.epub", {"X", "", "", {}, ""});
    auto& b = s.wire();
    fs::remove_all(s.root / "books");
    // A plain file at the folder's name makes the walk fail, which differs from a missing folder:
    // that one empties the library, while this one must leave it alone.
    orvell_testing::put(s.root / "books", "not a folder");
    testing::internal::CaptureStderr();
    b.poll(s.views());
    EXPECT_EQ(orvell_testing::stamped(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"slate-session: library scan failed: Books root is not a directory"});
    // The book's file is gone from the disk by now, yet the list still has it: a failed walk
    // replaces nothing.
    EXPECT_EQ(b.books.size(), 1u);
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"X"}));

    // Wired over a broken Books folder, the page still shows its empty state.
    Shelf broken;
    fs::remove_all(broken.root / "books");
    orvell_testing::put(broken.root / "books", "not a folder");
    testing::internal::CaptureStderr();
    broken.wire();
    EXPECT_EQ(orvell_testing::stamped(testing::internal::GetCapturedStderr()),
              std::vector<std::string>{"slate-session: library scan failed: Books root is not a directory"});
    EXPECT_EQ(broken.library.library_empty_title, "No books");
    EXPECT_EQ(broken.library.library_filter_label, "All");
}

// Eleven books make three list pages (5, 5 and 1) but two cover pages of up to eight. A page asked
// for out of range goes to the nearest one there is: 7 becomes 2 and -5 becomes 0.
TEST(Library, PagesAreClampedAndTheViewChangeStartsAgain) {
    Shelf s;
    // Counting from 10 keeps the numbers at two digits, so that sorting by title equals sorting by
    // number and "t20" is the last.
    for (int i = 0; i < 11; ++i) s.add_text("t" + std::to_string(10 + i) + ".txt");
    auto& b = s.wire();
    EXPECT_EQ(s.library.library_page_count, 3);
    b.reload(s.views(), 7);
    EXPECT_EQ(s.library.library_page, 2);
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"t20"}));
    b.reload(s.views(), -5);
    EXPECT_EQ(s.library.library_page, 0);
    b.reload(s.views(), 1);
    EXPECT_EQ(s.library.library_page, 1);

    b.set_library_view(s.views(), "cover");
    EXPECT_EQ(s.library.library_page, 0);
    EXPECT_TRUE(s.library.library_shows_covers);
    EXPECT_EQ(s.library.library_page_count, 2);
    EXPECT_EQ(s.library.library_rows.size(), 8u);
    EXPECT_EQ(s.library.library_rows[0].cover_box_width, 254);
    EXPECT_EQ(s.library.library_rows[0].cover_box_height, 336);
    b.reload(s.views(), 1);
    // Choosing the view already in use is no change, so the page stays at 1 instead of starting
    // again at 0.
    b.set_library_view(s.views(), "cover");
    EXPECT_EQ(s.library.library_page, 1);
    // The page survives a rescan, clamped when the library shrank.
    for (int i = 0; i < 6; ++i) fs::remove(s.book_path("t" + std::to_string(10 + i) + ".txt"));
    b.poll(s.views());
    EXPECT_EQ(s.library.library_page, 0);
}

// What one menu must look like once open has run. The pointer is measured along the menu's edge
// from its start, and side tells which edge: 1 is the top, 2 the left (the menu stands right of
// its anchor), 3 the right (the menu stands left of it). On the left and right edges the pointer
// counts downwards.
struct MenuCase {
    const char* what;
    std::function<void(Shelf&, books::Books&)> open;
    std::vector<std::string> labels;
    float x, y, width, pointer;
    std::int32_t side;
    bool from_header;
};

TEST(Library, TheFiveMenusAtTheirPlaces) {
    // Builds the action that opens a header menu: the key goes into the state, then
    // apply_menu_choice puts the menu on the page.
    const auto key = [](const char* k) {
        return [k](Shelf& s, books::Books& b) {
            b.menu_key = k;
            collection::apply_menu_choice(b, s.library);
        };
    };
    // Builds the action that opens the menu of a book on the page. The view must change first,
    // because page_paths holds only the books of the page shown: tile 5 does not exist on a list
    // page of five rows, and at() would throw. The selection comes before the key, as a book menu
    // without a chosen book is closed at once.
    const auto book_menu = [](std::size_t row, bool covers) {
        return [row, covers](Shelf& s, books::Books& b) {
            if (covers) b.set_library_view(s.views(), "cover");
            b.selected = books::selection(s.root, b.page_paths.at(row), row);
            b.menu_key = "book";
            collection::apply_menu_choice(b, s.library);
        };
    };
    // The numbers follow from the anchors. List row 1 at 716.5 has the menu centred on it: 716.5 -
    // 236.5 = 480. For cover tile 5 the same half height would put the bottom at 1449 + 236.5 =
    // 1685.5, beyond 1553, so the menu moves up to 1080 and its pointer down to 1449 - 1080 = 369.
    // Sideways both keep 41 from the anchor: 371 + 41 = 412, and 1110 - 41 - 380 = 689.
    const std::vector<MenuCase> cases = {
        {"sort",
         key("sort"),
         {"Recent", "Date added", "Title", "Author", "Series", "File size", "File type"},
         300,
         327,
         380,
         100,
         1,
         true},
        {"filter", key("filter"), {"All", "Unread", "Reading", "Finished"}, 67, 327, 425, 120, 1, true},
        {"over",
         key("over"),
         {"Cover view", "Refresh library", "Create collection", "Get books"},
         816,
         327,
         380,
         341,
         1,
         false},
        {"over in Collections",
         [](Shelf& s, books::Books& b) {
             b.grouping = lib::Grouping::Collections;
             b.menu_key = "over";
             b.show(s.views());
         },
         {"Create collection"},
         816,
         327,
         380,
         341,
         1,
         false},
        // Row 1 of the list: anchored at (1110, 716.5); too wide to the right.
        {"book, list row 1",
         book_menu(1, false),
         {"Read now", "View details", "Mark as unread", "Mark as finished", "Remove"},
         689,
         480,
         380,
         236.5f,
         3,
         false},
        // Tile 5 of the cover grid: anchored at (371, 1449), kept above 1553.
        {"book, cover tile 5",
         book_menu(5, true),
         {"Read now", "View details", "Mark as unread", "Mark as finished", "Remove"},
         412,
         1080,
         380,
         369,
         2,
         false},
        {"collection row 2",
         [](Shelf& s, books::Books& b) {
             orvell_testing::put(s.root / "data/collections.tab", "[A]\n[B]\n[C]\n");
             b.grouping = lib::Grouping::Collections;
             // The collections file was written after wire, so a rescan must read it before row 2
             // has a menu to show.
             b.poll(s.views());
             ASSERT_TRUE(collection::show_collection_menu(b, s.library, 2));
         },
         {"Choose books", "Rename", "Remove collection"},
         689,
         481.5f,
         380,
         145.5f,
         3,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Shelf s;
        // Nine books give the list its row 1 and the cover grid its tile 5.
        for (int i = 0; i < 9; ++i) s.add_text("b" + std::to_string(i) + ".txt");
        auto& b = s.wire();
        // No window lays the header out here, so the button places are given by hand. The sort
        // menu starts at its button's left edge, 300, and points at the middle of it, 200 / 2 =
        // 100; the filter menu points at 240 / 2 = 120.
        s.library.library_sort_button_x = 300;
        s.library.library_sort_button_width = 200;
        s.library.library_filter_button_width = 240;
        c.open(s, b);
        std::vector<std::string> labels;
        for (const auto& r : s.library.library_menu_rows) labels.push_back(r.label);
        EXPECT_EQ(labels, c.labels);
        EXPECT_FLOAT_EQ(s.library.library_menu_x, c.x);
        EXPECT_FLOAT_EQ(s.library.library_menu_y, c.y);
        EXPECT_FLOAT_EQ(s.library.library_menu_width, c.width);
        EXPECT_FLOAT_EQ(s.library.library_menu_pointer_x, c.pointer);
        EXPECT_EQ(s.library.library_menu_pointer_side, c.side);
        EXPECT_EQ(s.library.library_menu_from_header, c.from_header);
    }
}

// The three books are one being read, one finished and one unread, so each filter counts one and
// All counts three. The counts cover the whole library, though the filter in force leaves a single
// row on the page.
TEST(Library, MenuRowsMarkTheChoiceAndCountTheFilters) {
    Shelf s;
    const auto a = s.add_text("a.txt");
    s.add_text("b.txt");
    s.add_text("c.txt");
    // A record that stops at 40 makes the book count as Reading; c.txt has no record at all and
    // stays Unread.
    s.read_record(a, 1600000000, 40);
    s.finished_record(s.book_path("b.txt"));
    auto& b = s.wire();
    b.menu_key = "filter";
    b.filter = lib::Filter::Reading;
    b.show(s.views());
    ASSERT_EQ(s.library.library_menu_rows.size(), 4u);
    EXPECT_EQ(s.library.library_menu_rows[0], lib::menu_row("All", false, "3"));
    EXPECT_EQ(s.library.library_menu_rows[1], lib::menu_row("Unread", false, "1"));
    EXPECT_EQ(s.library.library_menu_rows[2], lib::menu_row("Reading", true, "1"));
    EXPECT_EQ(s.library.library_menu_rows[3], lib::menu_row("Finished", false, "1"));
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"a"}));

    // The book menu needs a chosen book; an unknown key closes the menu.
    b.menu_key = "book";
    b.show(s.views());
    // The refused menu is seen in the view's key, which show writes back empty.
    EXPECT_EQ(s.library.library_menu_key, "");
    b.menu_key = "nonsense";
    b.show(s.views());
    EXPECT_EQ(s.library.library_menu_key, "");
}

TEST(Library, DetailsSheet) {
    Shelf s;
    const auto p =
        s.add("series/one.epub", {"The Tombs", "Ursula K. Le Guin", "Earthsea", 2, "<p>Tenar &amp; Ged.</p>"});
    auto& b = s.wire();
    // A path that is not in the library opens no sheet: the title, whose being empty means closed,
    // stays empty.
    b.show_details(s.library, s.root / "books/nothing.epub");
    EXPECT_EQ(s.library.details_title, "");

    b.show_details(s.library, p);
    EXPECT_EQ(s.library.details_title, "The Tombs");
    EXPECT_EQ(s.library.details_author, "Ursula K. Le Guin");
    EXPECT_EQ(s.library.details_tab, "synopsis");
    EXPECT_NE(s.library.details_synopsis.find("Tenar"), std::string::npos);
    EXPECT_FALSE(s.library.details_has_cover);
    // One row a fact: the labels in one list, each value at the same index
    // of the other.
    const auto& labels = s.library.details_facts;
    const auto& values = s.library.details_fact_texts;
    ASSERT_EQ(labels.size(), values.size());
    ASSERT_GE(labels.size(), 5u);
    EXPECT_EQ(labels[0], "Format");
    EXPECT_EQ(values[0], "EPUB");
    EXPECT_EQ(labels[4], "Series");
    EXPECT_EQ(values[4], "Earthsea (book 2)");
    EXPECT_EQ(labels.back(), "File");
    EXPECT_EQ(values.back(), p.string());
    // None of the labels may turn up among the values, which would happen if both were put into
    // one list in turn.
    for (const auto& label : labels) EXPECT_EQ(std::count(values.begin(), values.end(), label), 0) << label;
    EXPECT_FALSE(b.is_at_root(s.library));

    // With its cover made by the cover queue, the sheet shows it.
    const auto art = velmar_launcher::artwork::art_path(s.root / "cache/home-art", p);
    ASSERT_TRUE(art);
    // Puts a picture at the very path where the sheet looks for the cover, in place of a run of
    // the queue.
    orvell_testing::put(*art, launcher_test::pgm(300, 450, 90));
    // The sheet takes its cover when it is filled, so it has to be filled again to notice the new
    // file.
    b.show_details(s.library, p);
    EXPECT_TRUE(s.library.details_has_cover);
    ASSERT_TRUE(s.library.details_cover);

    b.close_sheets(s.library);
    EXPECT_EQ(s.library.details_title, "");
    EXPECT_TRUE(b.is_at_root(s.library));
}

// A book calibre sent, whose metadata calibre changed since ("update
// metadata on device" sends the metadata alone): the library's rows, its
// details sheet and Home name it as calibre does. A book copied by hand,
// and one calibre sent but replaced by hand since, keep their files' own.
TEST(Library, WhatCalibreSentIsWhatTheLibraryAndHomeShow) {
    Shelf s;
    const auto sent = s.add("Ana Ferro/The Ember Glacier 4.epub", {"The Ember Glacier 4", "Ana Ferro", "", {}, ""});
    const auto hand = s.add("By hand/Own.epub", {"An Own Title", "Own Author", "Own Series", 3, ""});
    // This book gets an entry in calibre's list too, but with a size one byte off, so it counts as
    // replaced since.
    const auto replaced = s.add("Replaced.epub", {"Replaced By Hand", "Someone", "", {}, ""});
    const auto size_of = [](const fs::path& p) { return static_cast<std::uint64_t>(fs::file_size(p)); };
    const fs::path books = s.root / "books";
    s.read_record(sent, 1700000000);  // the reader's Home record, named by the file
    // An entry holds for a file only when both the path and the size agree. The first one does and
    // renames its book; the second has size + 1, so "Calibre's Old Book" must not appear anywhere.
    calibre_kept::put(books, {{"Ana Ferro/The Ember Glacier 4.epub",
                               size_of(sent),
                               "Renamed Harbour Chronicle",
                               {"Quentin Marlowe", "Ana Ferro"},
                               "Harbour Tales",
                               2.0},
                              {"Replaced.epub", size_of(replaced) + 1, "Calibre's Old Book", {"Old"}, "", {}}});
    auto& b = s.wire();
    EXPECT_EQ(s.titles(), (std::vector<std::string>{"An Own Title", "Renamed Harbour Chronicle", "Replaced By Hand"}));
    // Searches b.books anew at each call, because a rescan may rebuild the list and leave an
    // earlier reference dangling. The path must be in the list, as the result is used without a
    // check.
    const auto at = [&](const fs::path& p) -> const lib::Book& {
        return *std::find_if(b.books.begin(), b.books.end(), [&](const lib::Book& x) { return x.path == p.string(); });
    };
    // Several authors become one line, joined by " & " in calibre's order.
    EXPECT_EQ(at(sent).author, "Quentin Marlowe & Ana Ferro");
    EXPECT_EQ(at(sent).series, "Harbour Tales");
    EXPECT_EQ(at(sent).series_index, 2u);
    EXPECT_EQ(at(hand).title, "An Own Title");
    EXPECT_EQ(at(hand).author, "Own Author");
    EXPECT_EQ(at(hand).series, "Own Series");
    EXPECT_EQ(at(replaced).author, "Someone");
    EXPECT_EQ(s.library.library_rows[1].subtitle, "Quentin Marlowe & Ana Ferro");
    b.show_details(s.library, sent);
    EXPECT_EQ(s.library.details_title, "Renamed Harbour Chronicle");
    EXPECT_EQ(s.library.details_author, "Quentin Marlowe & Ana Ferro");
    const auto& values = s.library.details_fact_texts;
    EXPECT_NE(std::find(values.begin(), values.end(), "Harbour Tales (book 2)"), values.end());
    b.show_details(s.library, hand);
    EXPECT_EQ(s.library.details_title, "An Own Title");
    EXPECT_EQ(s.library.details_author, "Own Author");
    // Home: the book read, first, under calibre's name.
    ASSERT_FALSE(b.home_records.empty());
    EXPECT_EQ(b.home_records[0].path, sent.string());
    // The reader's record alone would name this book by its file; calibre's title goes before that
    // as well.
    EXPECT_EQ(b.home_records[0].title, "Renamed Harbour Chronicle");
    EXPECT_EQ(b.home_records[0].author, "Quentin Marlowe & Ana Ferro");

    // calibre changes the metadata again, the file stays as it was.
    calibre_kept::put(books, {{"Ana Ferro/The Ember Glacier 4.epub", size_of(sent), "Second Name", {"Q. Marlowe"}}});
    b.poll(s.views());
    // No book was opened again: calibre's names are laid over what the cache holds, so they can
    // change without the file changing.
    EXPECT_EQ(b.scan_cache.reads(), 0u);
    EXPECT_EQ(at(sent).title, "Second Name");
    EXPECT_EQ(at(sent).author, "Q. Marlowe");
    // The series of the earlier entry must not linger, nor may the file's own take its place,
    // since the file has none.
    EXPECT_FALSE(at(sent).series);
    EXPECT_EQ(b.home_records[0].title, "Second Name");
}

// A database planted at the daemon's name in the Books folder (a view of a
// query that never ends, a pipe at its journal's name, ...) held the
// session's loop in the library's rescan for ever: the rescan returns, the
// books keep their files' own names, and once the planted journal is gone
// the sound database beside it is read again.
TEST(Library, APlantedCalibreDatabaseLeavesTheRescanToItsBooks) {
    // Runs through each planted form with a fresh library, so that one form's leftovers cannot
    // affect the next.
    for (const calibre_kept::Planted planted : calibre_kept::kAllPlanted) {
        SCOPED_TRACE(calibre_kept::planted_name(planted));
        Shelf s;
        const auto p = s.add("Own.epub", {"Own Title", "Own Author", "", {}, ""});
        // The entry has the book's right path and size, so "Planted Title" would show as soon as
        // the database was read. That makes the title on the page tell whether it was.
        calibre_kept::plant(s.root / "books", planted,
                            {"Own.epub", static_cast<std::uint64_t>(fs::file_size(p)), "Planted Title"});
        auto& b = s.wire();
        EXPECT_EQ(s.titles(), std::vector<std::string>{"Own Title"});
        // The second rescan must come back as well, with the file's own title still in place.
        b.poll(s.views());
        EXPECT_EQ(s.titles(), std::vector<std::string>{"Own Title"});
        // SQLite keeps a database's rollback journal beside it, under the same name with
        // "-journal" added.
        const fs::path journal = calibre_kept::database_in(s.root / "books").string() + "-journal";
        // symlink_status looks at the name itself and not at where it leads, so a link with a
        // missing target is found and removed too. Forms that plant no journal end here, as there
        // is nothing to take away.
        if (fs::exists(fs::symlink_status(journal)) && fs::remove_all(journal) > 0) {
            b.poll(s.views());
            // With the journal gone the database is read at the next poll, so an earlier refusal
            // is not remembered for good.
            EXPECT_EQ(s.titles(), std::vector<std::string>{"Planted Title"});
        }
    }
}

// While the removal guard runs, rescan_due asks for another pass of the page; the time comes from
// s.now, so the test moves it by hand and does not wait.
TEST(Library, SheetsRootAndTheRemovalWait) {
    Shelf s;
    const auto p = s.add_text("a.txt");
    auto& b = s.wire();
    EXPECT_TRUE(b.is_at_root(s.library));
    EXPECT_FALSE(b.rescan_due());
    b.selected = books::selection(s.root, p, 0);
    b.removal_guard = s.now + books::kRemovalGuard;
    // Being at the root needs all sheets closed; a book that is just opening counts as one of
    // them.
    s.library.opening_title = "a.txt";
    EXPECT_FALSE(b.is_at_root(s.library));
    EXPECT_TRUE(b.rescan_due());
    // The guard has run out by now, so no rescan is due on its account any more, although the
    // guard is still set until the sheets are closed.
    s.now += 800ms;
    EXPECT_FALSE(b.rescan_due());
    b.menu_key = "sort";
    b.show(s.views());
    s.library.collection_entry_open = true;
    // One call has to undo every state set above: the chosen book, the guard, the opening title,
    // the menu and the collection entry. Any one left over would show in the checks that follow.
    b.close_sheets(s.library);
    EXPECT_FALSE(b.selected);
    EXPECT_FALSE(b.removal_guard);
    EXPECT_EQ(s.library.opening_title, "");
    EXPECT_EQ(s.library.library_menu_key, "");
    EXPECT_FALSE(s.library.collection_entry_open);
    EXPECT_TRUE(b.is_at_root(s.library));
}

TEST(Library, CoversWantedFollowTheCarouselThenThePageThenTheFirstBooks) {
    Shelf s;
    std::vector<fs::path> p;
    // None of the books has a reading record, so Home holds them in title order and p[i] is also
    // the record at index i.
    for (int i = 0; i < 14; ++i) p.push_back(s.add_text("b" + std::to_string(10 + i) + ".txt"));
    auto& b = s.wire();
    // The carousel's centre and the page shown are set apart on purpose, books 3 to 7 against 10
    // to 13, so that the order of the two sources can be told from the result.
    ASSERT_TRUE(b.select_path(p[5]));
    b.reload(s.views(), 2);  // page 2: books 10 to 13
    const auto wanted = b.covers_wanted();
    // Steps 0, -1, +1, -2, +2 around book 5 among the first eight, then the
    // page's books, cut at ten.
    EXPECT_EQ(wanted, (std::vector<fs::path>{p[5], p[4], p[6], p[3], p[7], p[10], p[11], p[12], p[13], p[0]}));

    Shelf empty;
    // Without books there is no centre to step around, and the list must come back empty.
    EXPECT_TRUE(empty.wire().covers_wanted().empty());
}

}  // namespace
