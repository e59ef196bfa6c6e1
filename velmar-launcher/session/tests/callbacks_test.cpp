// The window's callbacks of the library, the appearance and clock settings,
// Get books, search, the cloud folder, sync and weather, one row each, run
// through the real window over a scratch install root.
//
// Every row: the state arranged; the arguments that name nothing raised
// first and shown to change nothing; the tap raised from another thread,
// where the handler's weak window handle cannot be made strong, and shown
// to change nothing (a handler whose window has gone does nothing); then
// the tap itself, and the state and the window's members after.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <thread>

#include "callbacks_fixture.h"
#include "modules/library_callbacks.h"
#include "modules/preferences.h"
#include "orvell_testing/files.h"
#include "window/theme.h"
#include "window/window_model.h"
#include "velmar_launcher/collections.h"
#include "features/catalogues/opds/feed.h"
#include "orvell_formats/md5.h"
#include "orvell_records/recents.h"

namespace {

namespace fs = std::filesystem;
namespace mod = velmar_launcher::modules;
namespace lib = velmar_launcher::library;
using callbacks_test::Session;
using namespace std::chrono_literals;

// Reads the literal as UTF-8, so that text beyond ASCII, such as the three bullets of the sync
// form's echo, compares equal to what the window holds.
QString q(const char* s) { return QString::fromUtf8(s); }
// The way back from the window's strings, for checks that compare with a module's std::string or
// search in it.
std::string s_(const QString& s) { return s.toStdString(); }

// One case for run(). The functions may be left empty where a row has nothing to arrange or to
// refuse, but tap and check are called without a test and must be set: calling an empty
// std::function throws. The callback text is a label for the failure trace and nothing looks it
// up, so it need not match the invoke_ call the row makes.
struct Row {
    const char* callback;
    // Brings the fresh session to the state the tap needs. A failed ASSERT in here leaves this
    // function alone, so run() still goes on to the tap and the check, and the first failure
    // reported is the one to read.
    std::function<void(Session&)> arrange;
    // Raised with arguments that name nothing (or while the handler must
    // refuse): nothing may change.
    std::function<void(Session&)> refused;
    // Only raises the callback: it runs on another thread too.
    std::function<void(Session&)> tap;
    // Runs last, on the test's own thread, and is free to raise more callbacks and change state,
    // since the row's session ends right after it.
    std::function<void(Session&)> check;
    // False leaves out the pass on another thread, which counts on a handler that gives up when it
    // has no window. The home_book_tapped row sets it and checks the request cell alone.
    bool holds_window = true;
};

// Takes each row through a session of its own, so rows cannot lean on one another and may be put
// in any order. The session is destroyed at the end of the loop body, before the next is made, as
// one process holds one window at a time. A tap is raised twice where holds_window is true, so a
// toggle that acted both times would end where it began and fail its check.
void run(const std::vector<Row>& rows) {
    for (const Row& r : rows) {
        SCOPED_TRACE(r.callback);
        Session s;
        if (r.arrange) r.arrange(s);
        if (r.refused) {
            // Taken after arrange, so that what the row set up is not counted as a change made by
            // the refused call.
            const std::string before = s.fingerprint();
            r.refused(s);
            EXPECT_EQ(s.fingerprint(), before) << "arguments that name nothing changed something";
        }
        if (r.holds_window) {
            // Taken afresh instead of reusing the one above, so that a change already reported for
            // the refused step is not reported again here.
            const std::string before = s.fingerprint();
            // Joined at once: the lambda borrows r and s, and the fingerprint below must not be
            // read while the tap still runs. Two threads thus never touch the session at the same
            // time.
            std::thread([&] { r.tap(s); }).join();
            EXPECT_EQ(s.fingerprint(), before) << "acted without its window";
        }
        // The raise that counts. Whatever the tap does besides raising its callback, such as
        // moving the test's clock, has by now happened once already on the other thread if
        // holds_window is true.
        r.tap(s);
        r.check(s);
    }
}

// Compares whole paths, not titles, and gives null when the list has no such book. The pointer
// leads into the session's own list, so use it before anything fills that list again.
const lib::Book* book_at(const Session& s, const std::string& title) {
    for (const auto& b : s.books->books)
        if (b.path == s.book(title)) return &b;
    return nullptr;
}

// The request that opens the library's book of that title.
std::optional<fs::path> record_of(const Session& s, const std::string& title) {
    const auto at = s.books->find(s.book(title));
    // A made-up path instead of an empty optional: an empty one would equal a request cell nobody
    // has written, and a check on a book missing from the library would then pass.
    if (!at) return fs::path("no such book");
    return fs::path(s.books->home_records[*at].path);
}

// The titles of the page now shown, not of the whole library. With seven books at five a page,
// page 0 gives Alpha to Echo and page 1 gives Foxtrot and Golf.
std::vector<std::string> row_titles(const Session& s) {
    std::vector<std::string> out;
    for (const auto& r : s.window().model()->library_rows_list()) out.push_back(s_(r.title));
    return out;
}

// Parses the saved file and not the editor's state, so a check through it shows what reached the
// disk. Choices still pending in the chooser do not appear here.
std::vector<fs::path> members(const Session& s, const std::string& collection) {
    const auto all = velmar_launcher::collections::parse(s.file("data/collections.tab"));
    const auto* c = all.find(collection);
    // A missing collection gives one marker entry, because an empty list is a valid answer: it is
    // what the new collection "To read" must have.
    return c ? c->members : std::vector<fs::path>{"(no such collection)"};
}

// ---- the library page, Home's books, the menus and sheets ----

void open_holiday(Session& s) {
    // Mode 3 groups the library by collection. The rows are then groups, so choosing row 0 opens
    // the single collection, Holiday, where in the plain list the same call would ask for a book
    // to be opened.
    s.window().invoke_library_group_chosen(3);
    s.window().invoke_book_chosen(0);
}

// Leaves the chooser open over Holiday, whose one member is Alpha. Its rows are all the library's
// books, six a page, with the members marked.
void choose_books_of_holiday(Session& s) {
    open_holiday(s);
    s.window().invoke_edit_collection_books();
}

// The book menu of a row of the first page, and one of its entries.
void book_menu(Session& s, int row, int entry) {
    // The order matters: the library's menus share one entry callback, and the number is taken
    // from whichever menu is open. Choosing the row first makes it the book menu, where entry 1 is
    // the details, 3 marks the book as finished and 4 is Remove.
    s.window().invoke_library_row_chosen(row);
    s.window().invoke_library_menu_entry_chosen(entry);
}

// Covers paging, grouping, collections, the menus and the two sheets of a book. Many rows begin
// with another row's callback as their arrangement, so one broken opener can fail several rows
// below it; look at the earliest failure first.
TEST(Callbacks, LibraryPageHomeMenusAndSheets) {
    // The rows' functions hold this by reference. That is sound because run() calls them all
    // before the test body returns; rows kept for later would be left with a dangling reference.
    const auto& W = [](Session& s) -> const velmar_launcher::ui::MainWindow& { return s.window(); };
    run({
        {"collection_entry_cancelled",
         [&](Session& s) {
             W(s).invoke_open_library_menu();
             W(s).invoke_library_menu_entry_chosen(2);  // Create collection
             ASSERT_TRUE(W(s).model()->get_collection_entry_open());
         },
         {},
         [&](Session& s) { W(s).invoke_collection_entry_cancelled(); },
         [&](Session& s) {
             // Both halves must close: the window's form and the editor's own flag. With creating
             // left set, the module and the window would disagree about whether a name is still
             // awaited.
             EXPECT_FALSE(W(s).model()->get_collection_entry_open());
             EXPECT_FALSE(s.books->editor.creating);
             EXPECT_EQ(s.file("data/collections.tab").find("To read"), std::string::npos);
         }},
        {"collection_entry_accepted",
         [&](Session& s) {
             W(s).invoke_open_library_menu();
             W(s).invoke_library_menu_entry_chosen(2);
         },
         {},
         [&](Session& s) { W(s).invoke_collection_entry_accepted(q("  To read  ")); },
         [&](Session& s) {
             // The name is trimmed before it is saved: "  To read  " is found as "To read". The
             // empty list also proves that the collection exists, since a missing one would give
             // the marker entry.
             EXPECT_EQ(members(s, "To read"), std::vector<fs::path>{});
             EXPECT_FALSE(W(s).model()->get_collection_entry_open());
             // The new collection is shown open, its book chooser over it.
             EXPECT_EQ(W(s).model()->get_library_group_mode(), 3);
             EXPECT_EQ(W(s).model()->get_library_group_title(), q("To read"));
             EXPECT_EQ(W(s).model()->get_chooser_collection(), q("To read"));
             EXPECT_EQ(W(s).model()->get_chooser_message(), q("Adding: 0   Removing: 0"));
         }},
        {"collection_edit_opened",
         open_holiday,
         {},
         [&](Session& s) { W(s).invoke_edit_collection_books(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).model()->get_chooser_collection(), q("Holiday"));
             const auto& rows = W(s).model()->chooser_rows_list();
             // Seven books make two chooser pages, of six rows and of one. Holiday holds Alpha, so
             // row 0 comes up marked and row 1, Bravo, does not.
             ASSERT_EQ(rows.size(), 6u);   // six books a page
             EXPECT_TRUE(rows[0].marked);  // Alpha
             EXPECT_FALSE(rows[1].marked);
         }},
        {"chooser_row_toggled", choose_books_of_holiday,
         [&](Session& s) {
             // A full page has rows 0 to 5, so these two calls lie just past each end.
             W(s).invoke_chooser_book_toggled(6);
             W(s).invoke_chooser_book_toggled(-1);
         },
         [&](Session& s) { W(s).invoke_chooser_book_toggled(1); },
         [&](Session& s) {
             // Twice: once on the other thread (nothing), once here.
             EXPECT_EQ(W(s).model()->get_chooser_message(), q("Adding: 1   Removing: 0"));
             // The mark and the message follow the pending choice. Had the raise on the other
             // thread acted too, Bravo would have been marked and unmarked again, and the message
             // would read "Adding: 0".
             EXPECT_TRUE(W(s).model()->chooser_rows_list()[1].marked);
             EXPECT_EQ(members(s, "Holiday"), std::vector<fs::path>{s.book("Alpha")});  // nothing saved yet
         }},
        {"chooser_paged",
         choose_books_of_holiday,
         {},
         [&](Session& s) { W(s).invoke_chooser_paged(5); },
         [&](Session& s) {
             // Steps are clamped, not refused: page 0 plus 5 gives 1, which holds the seventh book
             // alone, and page 1 minus 3 gives 0.
             EXPECT_EQ(W(s).model()->get_chooser_page(), 1);  // the last of two pages
             EXPECT_EQ(W(s).model()->chooser_rows_list().size(), 1u);
             W(s).invoke_chooser_paged(-3);
             EXPECT_EQ(W(s).model()->get_chooser_page(), 0);
         }},
        {"chooser_cancelled",
         choose_books_of_holiday,
         {},
         [&](Session& s) { W(s).invoke_close_collection_editor(); },
         [&](Session& s) {
             // An empty collection name is how the window knows that no chooser is open, so
             // leaving the editor must empty it as well as drop the module's own edit.
             EXPECT_EQ(W(s).model()->get_chooser_collection(), q(""));
             EXPECT_FALSE(s.books->editor.edited);
         }},
        {"chooser_accepted",
         [&](Session& s) {
             choose_books_of_holiday(s);
             W(s).invoke_chooser_book_toggled(1);  // Bravo
             // A member whose book has left the card since.
             s.books->editor.member_copy.push_back(s.root() / "books/Gone.txt");
         },
         {},
         [&](Session& s) { W(s).invoke_chooser_done(); },
         [&](Session& s) {
             // The exact list shows two things at once: Bravo's pending mark was saved, and
             // Gone.txt, which sat in the editor's copy but has no file, was left out of it.
             EXPECT_EQ(members(s, "Holiday"), (std::vector<fs::path>{s.book("Alpha"), s.book("Bravo")}));
             EXPECT_EQ(W(s).model()->get_chooser_collection(), q(""));
         }},
        {"open_library",
         [&](Session& s) { W(s).set_current_page(q("home")); },
         {},
         [&](Session& s) { W(s).invoke_open_library(); },
         [&](Session& s) { EXPECT_EQ(W(s).get_current_page(), q("library")); }},
        {"library_group_chosen",
         {},
         [&](Session& s) {
             // The groupings run from 0 to 3, so 4 is the first number past them.
             W(s).invoke_library_group_chosen(4);
             W(s).invoke_library_group_chosen(-1);
         },
         [&](Session& s) { W(s).invoke_library_group_chosen(2); },
         [&](Session& s) {
             EXPECT_EQ(s.books->grouping, lib::Grouping::Series);
             EXPECT_EQ(W(s).model()->get_library_group_mode(), 2);
             // None of the books belongs to a series, so the page has to say so in place of
             // showing rows.
             EXPECT_EQ(W(s).model()->get_library_empty_title(), q("No series"));
         }},
        {"library_row_tapped", [&](Session& s) { W(s).set_current_page(q("library")); },
         [&](Session& s) {
             W(s).invoke_book_chosen(5);  // five rows a page
             W(s).invoke_book_chosen(-1);
         },
         [&](Session& s) {
             // The cell holds one request. The second tap replaces the first, so Alpha is
             // forgotten and the check finds Bravo.
             W(s).invoke_book_chosen(0);
             W(s).invoke_book_chosen(1);  // before the loop took the first
         },
         [&](Session& s) {
             EXPECT_EQ(*s.open_request, record_of(s, "Bravo"));
             EXPECT_EQ(W(s).get_current_page(), q("library"));  // the loop opens it, nothing here
         }},
        {"home_book_tapped",
         {},
         [&](Session& s) {
             // Home keeps a record for each of the seven books, numbered 0 to 6, so 7 is one past
             // the last.
             W(s).invoke_home_book_tapped(7);
             W(s).invoke_home_book_tapped(-1);
         },
         [&](Session& s) { W(s).invoke_home_book_tapped(2); },
         [&](Session& s) { EXPECT_EQ(*s.open_request, fs::path(s.books->home_records[2].path)); },
         false},
        {"library_row_menu_opened",
         {},
         [&](Session& s) {
             W(s).invoke_library_row_chosen(5);
             W(s).invoke_library_row_chosen(-1);
         },
         [&](Session& s) { W(s).invoke_library_row_chosen(1); },
         [&](Session& s) {
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q("book"));
             ASSERT_EQ(W(s).model()->library_menu_rows_list().size(), 5u);
             EXPECT_EQ(W(s).model()->library_menu_rows_list()[4].label, q("Remove"));
             // The ASSERT guards the next line, which reads through selected. Opening the menu
             // already sets it, before an entry is chosen.
             ASSERT_TRUE(s.books->selected);
             EXPECT_EQ(s.books->selected->path, s.book("Bravo"));
         }},
        {"library_paged",
         {},
         {},
         [&](Session& s) { W(s).invoke_library_paged(7); },
         [&](Session& s) {
             // Five rows a page put seven books on two pages, so a step of 7 from page 0 is
             // clamped to page 1.
             EXPECT_EQ(W(s).model()->get_library_page(), 1);  // the last
             EXPECT_EQ(row_titles(s), (std::vector<std::string>{"Foxtrot", "Golf"}));
             W(s).invoke_library_paged(-2);
             EXPECT_EQ(W(s).model()->get_library_page(), 0);
         }},
        {"carousel_swiped",
         [&](Session& s) { s.books->position = 6; },
         {},
         [&](Session& s) { W(s).invoke_carousel_swiped(1); },
         [&](Session& s) { EXPECT_EQ(s.books->position, 0u); }},  // seven books wrap round
        {"library_menu_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_library_menu_toggled(q("sort"), 300, 200); },
         [&](Session& s) {
             // The key names the one menu that is open, and an empty key means none. This menu was
             // opened by the second raise; had the first acted too, the same key given again would
             // have closed it.
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q("sort"));
             EXPECT_EQ(W(s).model()->library_menu_rows_list().size(), 7u);
             // Another menu's key replaces the open menu without closing it first, and the same
             // key once more closes it: sort, then filter, then empty.
             W(s).invoke_library_menu_toggled(q("filter"), 67, 240);
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q("filter"));
             W(s).invoke_library_menu_toggled(q("filter"), 67, 240);
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q(""));
         }},
        {"library_overflow_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_open_library_menu(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q("over"));
             const auto& rows = W(s).model()->library_menu_rows_list();
             ASSERT_EQ(rows.size(), 4u);
             EXPECT_EQ(rows[0].label, q("Cover view"));
             EXPECT_EQ(rows[3].label, q("Get books"));
         }},
        {"library_menu_closed",
         [&](Session& s) { W(s).invoke_library_menu_toggled(q("filter"), 67, 240); },
         {},
         [&](Session& s) { W(s).invoke_library_menu_closed(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q(""));
             // The module keeps its own copy of the key and must clear it along with the window's;
             // a key left behind would make the next toggle of the same menu close instead of
             // open.
             EXPECT_EQ(s.books->menu_key, "");
         }},
        {"library_menu_chosen", [&](Session& s) { W(s).invoke_library_menu_toggled(q("sort"), 300, 200); },
         [&](Session& s) { W(s).invoke_library_menu_entry_chosen(-1); },
         [&](Session& s) { W(s).invoke_library_menu_entry_chosen(0); },
         [&](Session& s) {
             // The entry's place in the sort menu is the value of the sort order, so the menu's
             // entries and the enum have to stay in the same order. Choosing also closes the menu,
             // while the refused -1 leaves it as it was.
             EXPECT_EQ(s.books->sort, static_cast<lib::SortOrder>(0));
             EXPECT_EQ(W(s).model()->get_library_menu_key(), q(""));
         }},
        {"details_closed",
         [&](Session& s) {
             book_menu(s, 0, 1);  // View details
             // Makes sure that the sheet is really open. Without this, a menu entry that did
             // nothing would leave an empty title, and the check after closing would pass for the
             // wrong reason.
             ASSERT_EQ(W(s).get_details_title(), q("Alpha"));
         },
         {},
         [&](Session& s) { W(s).invoke_close_library_sheet(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_details_title(), q(""));
             EXPECT_FALSE(s.books->selected);
         }},
        {"details_tab_chosen",
         [&](Session& s) { book_menu(s, 0, 1); },
         {},
         [&](Session& s) { W(s).invoke_details_tab_chosen(q("details")); },
         [&](Session& s) {
             EXPECT_EQ(W(s).model()->get_details_tab(), q("details"));
             EXPECT_EQ(W(s).get_details_title(), q("Alpha"));  // nothing else
         }},
        {"details_read_now",
         [&](Session& s) { book_menu(s, 2, 1); },
         {},
         [&](Session& s) { W(s).invoke_open_selected_book(); },
         [&](Session& s) {
             // Row 2 of the first page is Charlie. Reading from the details puts the book in the
             // same request cell as a tap on its row, and closes the sheet as well.
             EXPECT_EQ(*s.open_request, record_of(s, "Charlie"));
             EXPECT_EQ(W(s).get_details_title(), q(""));
         }},
        {"remove_cancelled",
         [&](Session& s) {
             book_menu(s, 0, 4);  // Remove
             // The sheet that asks before removing shows the file's name, with its extension,
             // where the details sheet shows the title. An empty opening title means that this
             // sheet is closed.
             ASSERT_EQ(W(s).get_opening_title(), q("Alpha.txt"));
         },
         {},
         [&](Session& s) { W(s).invoke_keep_book(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_opening_title(), q(""));
             // Cancelling must drop the guard that times the confirming tap together with the
             // sheet, so that nothing is left over for the next book to be removed.
             EXPECT_FALSE(s.books->removal_guard);
             EXPECT_TRUE(fs::exists(s.book("Alpha")));
         }},
        {"remove_confirmed", [&](Session& s) { book_menu(s, 0, 4); },
         // Inside the 0.8 s after "Remove": the tap is dropped.
         [&](Session& s) {
             s.steady += 799ms;
             W(s).invoke_delete_book();
         },
         [&](Session& s) {
             // Moves the clock at each raise. The refused call left it 799 ms after Remove, the
             // raise on the other thread makes it 800 ms, and this row's last raise comes at 801
             // ms, past the wait.
             s.steady += 1ms;
             W(s).invoke_delete_book();
         },
         [&](Session& s) {
             EXPECT_FALSE(fs::exists(s.book("Alpha")));
             // Deleting the file is half of the work; the library's list and the rows shown must
             // lose the book at once, without waiting for a later poll. The empty notice at the
             // end says that no failure was reported.
             EXPECT_EQ(book_at(s, "Alpha"), nullptr);
             EXPECT_EQ(row_titles(s).front(), "Bravo");
             EXPECT_EQ(W(s).get_opening_title(), q(""));
             EXPECT_EQ(W(s).model()->get_library_notice(), q(""));
         }},
        {"library_back",
         open_holiday,
         {},
         [&](Session& s) { W(s).invoke_leave_library(); },
         [&](Session& s) {
             EXPECT_FALSE(s.books->open_group);
             EXPECT_EQ(W(s).model()->get_library_group_title(), q(""));
             // Opening the group never changed the current page, so the test sets it to the
             // library here; otherwise a session that was on Home from the start could pass the
             // last check without a step being made. Back goes one level at a time: out of the
             // group first, then to Home.
             W(s).set_current_page(q("library"));
             W(s).invoke_leave_library();  // at the top: Home
             EXPECT_EQ(W(s).get_current_page(), q("home"));
         }},
    });
}

// ---- the appearance and clock settings ----

TEST(Callbacks, AppearanceAndClockSettings) {
    // Settings are checked against home.conf itself, so each row proves that its handler saved the
    // choice and did not just keep it in memory.
    const auto& W = [](Session& s) -> const velmar_launcher::ui::MainWindow& { return s.window(); };
    // Prints the whole of home.conf on failure, because a missing line is often there under
    // another value.
    const auto says = [](Session& s, const char* line) {
        EXPECT_TRUE(s.home_conf_says(line)) << line << " not in:\n" << s.home_conf();
    };
    run({
        {"covers_full_screen_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_covers_full_screen_toggled(true); },
         [&](Session& s) {
             says(s, "covers-full-screen=on");
             // Beside the saved line, a change of setting raises this flag on the shared settings
             // state, and so does a save made by another page.
             EXPECT_TRUE(s.settings->changed);
         }},
        {"sleep_without_text_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_sleep_without_text_toggled(true); },
         [&](Session& s) { says(s, "sleep-without-text=on"); }},
        {"sleep_screen_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_sleep_images_toggled(true); },
         [&](Session& s) { says(s, "sleep-screen=images"); }},
        {"library_view_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_library_view_toggled(1); },
         [&](Session& s) {
             says(s, "library-view=cover");
             // View 1 is the covers, and any other number tested gives the list. Each pass goes
             // back to 1 first, so the list line it finds was written in that pass and is not left
             // from the one before.
             for (int other : {0, 2, -1}) {
                 W(s).invoke_library_view_toggled(1);
                 W(s).invoke_library_view_toggled(other);
                 says(s, "library-view=list");
             }
         }},
        {"dark_mode_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_dark_mode_chosen(true); },
         [&](Session& s) {
             says(s, "dark-mode=on");
             // The saved line alone would take effect at the next start; the theme has to follow
             // in the running window too.
             EXPECT_TRUE(W(s).theme().get_dark_mode());
         }},
        {"battery_percentage_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_show_battery_percentage_toggled(true); },
         [&](Session& s) { says(s, "show-battery-percentage=on"); }},
        {"tile_style_chosen",
         {},
         [&](Session& s) { W(s).invoke_tile_style_chosen(q("Ink")); },
         [&](Session& s) { W(s).invoke_tile_style_chosen(q("Ink plate, bold glyph")); },
         [&](Session& s) {
             // The choice arrives as the label on the page and must match it whole: "Ink" on its
             // own was refused above. "Ink plate, bold glyph" is index 1 and is saved as ink-bold,
             // "Line glyph" is index 3 and is saved as line, so a reworded label must be changed
             // on both sides.
             says(s, "app-tiles=ink-bold");
             EXPECT_EQ(W(s).model()->get_app_tile_index(), 1);
             EXPECT_EQ(W(s).model()->get_app_tile_style(), q("ink-bold"));
             W(s).invoke_tile_style_chosen(q("Line glyph"));
             EXPECT_EQ(W(s).model()->get_app_tile_style(), q("line"));
             EXPECT_EQ(W(s).model()->get_app_tile_index(), 3);
         }},
        {"home_layout_chosen",
         {},
         [&](Session& s) { W(s).invoke_home_layout_chosen(q("Wide")); },
         [&](Session& s) { W(s).invoke_home_layout_chosen(q("Wide carousel")); },
         [&](Session& s) {
             says(s, "home-layout=wide-carousel");
             // One choice sets two flags, since the wide carousel is also a carousel. "Wide", a
             // part of the label, was refused.
             EXPECT_TRUE(W(s).model()->get_home_carousel());
             EXPECT_TRUE(W(s).model()->get_home_wide_carousel());
             EXPECT_EQ(W(s).model()->get_home_layout_index(), 2);
         }},
        {"stats_card_chosen",
         {},
         [&](Session& s) { W(s).invoke_stats_card_chosen(q("This month")); },
         [&](Session& s) { W(s).invoke_stats_card_chosen(q("This year")); },
         [&](Session& s) {
             // "This month" is not among the labels and was refused. "This year" is index 2 and is
             // saved by the short word, not by its label.
             says(s, "stats-card=year");
             EXPECT_EQ(W(s).model()->get_stats_card_index(), 2);
         }},
        {"home_card_chosen",
         {},
         [&](Session& s) {
             // Each call puts one argument out of range, so the two checks are tried apart. The
             // accepted call, 1 and 0, names the right-hand card and then the weather.
             W(s).invoke_home_card_chosen(2, 0);
             W(s).invoke_home_card_chosen(0, 2);
         },
         [&](Session& s) { W(s).invoke_home_card_chosen(1, 0); },
         [&](Session& s) { says(s, "card-right=weather"); }},
        {"open_time_zones",
         [&](Session& s) { s.settings->prefs.time_zone = "Europe/Berlin"; },
         {},
         [&](Session& s) { W(s).invoke_open_time_zones(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_current_page(), q("time-zone"));
             EXPECT_EQ(s.settings->clock.area, "Europe");  // opened at the chosen zone's area
             EXPECT_FALSE(W(s).model()->time_zone_rows_list().empty());
         }},
        {"time_zone_row_chosen",
         [&](Session& s) {
             s.settings->prefs.time_zone = "Europe/Berlin";
             W(s).invoke_open_time_zones();
         },
         {},
         [&](Session& s) {
             // The row of Berlin on the page the list opened at.
             const auto rows = s.settings->clock.rows(s.wall);
             // The callback takes a row number, which depends on how the zones are sorted and
             // paged, so it is looked up by title. It stays -1 when no row names Berlin.
             int at = -1;
             for (std::size_t i = 0; i < rows.size(); ++i)
                 if (rows[i].title.find("Berlin") != std::string::npos) at = static_cast<int>(i);
             // Ends this tap without raising the callback. The check still runs after it and fails
             // too, so this failure is the one that tells the cause.
             ASSERT_GE(at, 0);
             s.settings->prefs.time_zone = "UTC";  // so the choice shows in home.conf
             W(s).invoke_time_zone_chosen(at);
         },
         [&](Session& s) {
             says(s, "time-zone=Europe/Berlin");
             EXPECT_EQ(W(s).get_current_page(), q("time"));
         }},
        {"time_zone_paged",
         [&](Session& s) { W(s).invoke_open_time_zones(); },
         {},
         [&](Session& s) { W(s).invoke_time_zone_paged(500); },
         [&](Session& s) {
             const int last = W(s).model()->get_time_zone_page_count() - 1;
             // With a single page, the steps of 500 and -3 would both end at page 0 and prove
             // nothing, so the list must have at least two.
             EXPECT_GT(last, 0);
             EXPECT_EQ(W(s).model()->get_time_zone_page(), last);
             // The step back is clamped at the first page. The expected 0 holds while the last
             // page is no later than page 3; a list that grew longer would need a bigger step
             // here.
             W(s).invoke_time_zone_paged(-3);
             EXPECT_EQ(W(s).model()->get_time_zone_page(), 0);
         }},
        {"time_zone_back",
         [&](Session& s) {
             s.settings->prefs.time_zone = "Europe/Berlin";
             W(s).invoke_open_time_zones();
         },
         {},
         [&](Session& s) { W(s).invoke_close_time_zones(); },
         [&](Session& s) {
             // An area open: back to the areas at page 0, still on the list.
             EXPECT_EQ(s.settings->clock.area, "");
             EXPECT_EQ(W(s).get_current_page(), q("time-zone"));
             // At the top during the first-run setup: the setup steps back.
             int setup_backs = 0;
             // The counter stands in for the setup's own handler, so the test sees whether the
             // time-zone page passes Back on without running the setup. A step of 0 or more means
             // that the setup is running, and -1 that it is not.
             W(s).on_setup_back([&] { ++setup_backs; });
             W(s).set_setup_step(2);
             W(s).invoke_close_time_zones();
             EXPECT_EQ(setup_backs, 1);
             EXPECT_EQ(W(s).get_current_page(), q("time-zone"));
             // Outside it: the time page.
             W(s).set_setup_step(-1);
             // The third Back from the same page. The area was closed by the first, and the step
             // set to -1 is what now sends this one to the time page and not to the setup.
             W(s).invoke_close_time_zones();
             EXPECT_EQ(W(s).get_current_page(), q("time"));
         }},
        {"clock_24h_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_clock_24h_toggled(false); },
         [&](Session& s) {
             says(s, "time-24=off");
             EXPECT_FALSE(W(s).model()->get_clock_24h());
         }},
        {"open_time_set",
         // A clock that reads the first day of 1970: the build's own day.
         [&](Session& s) { s.wall = 0; },
         {},
         [&](Session& s) { W(s).invoke_open_set_time(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_current_page(), q("time-set"));
             // The wall clock at 0 gives day 0, which is taken as a clock that was never set, and
             // the build's day is offered instead. Days count from 1970: 20454 times 86400 is
             // 1767225600, midnight UTC at the start of 2026.
             EXPECT_EQ(s.settings->clock.set_time.days, 20454);  // 2026-01-01, VELMAR_BUILD_EPOCH's
             // With no build time to fall back on, the page has to show the clock's own day, 0.
             s.settings->build_epoch.reset();
             W(s).invoke_open_set_time();
             EXPECT_EQ(s.settings->clock.set_time.days, 0);
         }},
        {"time_set_stepped",
         [&](Session& s) {
             W(s).invoke_open_set_time();
             // Set after the page is opened, because opening it fills these fields from the clock
             // and would overwrite them.
             s.settings->clock.set_time.minute = 59;
             s.settings->clock.set_time.hour = 13;
         },
         [&](Session& s) { W(s).invoke_set_time_step(q("second"), 1); },
         [&](Session& s) { W(s).invoke_set_time_step(q("minute"), 5); },
         [&](Session& s) {
             // One step whatever the size, wrapping without carrying.
             EXPECT_EQ(s.settings->clock.set_time.minute, 0);
             // Minute 59 went to 0 and the hour stayed at 13, so each field turns on its own.
             EXPECT_EQ(s.settings->clock.set_time.hour, 13);
             // The sign gives the direction and the size is ignored: -7 moves from day 20454 to
             // 20453, just as the 5 above moved the minutes by one.
             W(s).invoke_set_time_step(q("day"), -7);
             EXPECT_EQ(s.settings->clock.set_time.days, 20453);
             W(s).invoke_set_time_step(q("hour"), 1);
             EXPECT_EQ(s.settings->clock.set_time.hour, 14);
         }},
    });
}

// The moment the set-time page asks for, across a change of daylight-saving
// time: a day in summer is set with summer's offset, though the clock reads
// winter. The real job runs, against the stand-ins of the test's namespace.
TEST(Callbacks, SetTimeAcrossDaylightSaving) {
    // Must come before anything that could start a job. The variable is set once both clock
    // programs have been bound over, so without it the apply below would run the machine's real
    // tools.
    const char* standins = std::getenv("CLOCK_STANDINS");
    if (!standins) GTEST_SKIP() << "no private mount namespace with clock stand-ins (needs root)";
    // The stand-ins append their arguments: what an earlier test of this
    // process asked of them is not this one's.
    for (const char* args : {"date.args", "hwclock.args"}) fs::remove(fs::path(standins) / args);
    Session s;
    const auto& w = s.window();
    s.settings->prefs.time_zone = "Europe/Berlin";
    w.invoke_open_set_time();
    EXPECT_EQ(s.settings->clock.set_time.hour, 13);  // 12:00 UTC in Berlin's winter
    // 181 days after 1 January. Berlin is two hours ahead of UTC on that day, so 13:00 there is
    // 11:00 UTC; using January's one hour would give 12:00 and fail the comparison below.
    s.settings->clock.set_time.days = 20635;         // 2026-07-01, in summer
    w.invoke_set_time_apply();
    // Has to hold for the rest to mean anything: with no job running, the loop below would end at
    // once and the refusals would not be put to the test.
    ASSERT_TRUE(s.settings->clock_jobs.running());
    // Refused while the job runs: neither a step nor a second apply.
    w.invoke_set_time_step(q("day"), 1);
    EXPECT_EQ(s.settings->clock.set_time.days, 20635);
    w.invoke_set_time_apply();
    // The loop's tick finishes date and starts hwclock in the same poll.
    const auto until = std::chrono::steady_clock::now() + 10s;
    // Real time, not the session's own clock, because the jobs are real processes. The limit keeps
    // a hung job from blocking the whole run.
    while (s.settings->clock_jobs.running() && std::chrono::steady_clock::now() < until) {
        (void)mod::preferences::tick(*s.settings);
        // Gives the child processes time to finish between two polls instead of keeping a core
        // busy.
        std::this_thread::sleep_for(5ms);
    }
    // Tells a finished job from a loop that ran out of its ten seconds.
    EXPECT_FALSE(s.settings->clock_jobs.running());
    // As date -u -d 'TZ="Europe/Berlin" 2026-07-01 13:00' gives it.
    EXPECT_EQ(orvell_testing::slurp(fs::path(standins) / "date.args"), "-u\n-s\n2026-07-01 11:00:00\n--\n");
    EXPECT_EQ(orvell_testing::slurp(fs::path(standins) / "hwclock.args"), "-w\n-u\n-f\n/dev/rtc0\n--\n");
    EXPECT_EQ(s.settings->clock.status, "The time is set.");
}

// ---- Get books ----

TEST(Callbacks, GetBooks) {
    const auto& W = [](Session& s) -> const velmar_launcher::ui::MainWindow& { return s.window(); };
    // Messages are read from the window and not from the feature, so a message that was set but
    // not shown fails the check.
    const auto status = [](Session& s) { return s_(s.window().model()->get_get_books_status()); };
    const auto form_message = [](Session& s) { return s_(s.window().model()->get_catalogue_form_message()); };
    run({
        {"open_get_books",
         [&](Session& s) { W(s).set_current_page(q("transfer")); },
         {},
         [&](Session& s) { W(s).invoke_open_get_books(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_current_page(), q("get-books"));
             // The page it was opened from is remembered, and Back at the top of the list returns
             // there: here from transfer to transfer.
             EXPECT_EQ(W(s).model()->get_get_books_return_page(), q("transfer"));
             W(s).invoke_get_books_back();  // at the catalogue list: back where it came from
             EXPECT_EQ(W(s).get_current_page(), q("transfer"));
         }},
        {"get_books_back",
         [&](Session& s) {
             // Opened from Home, the page does not return there: the check expects the library.
             W(s).set_current_page(q("home"));
             W(s).invoke_open_get_books();
         },
         {},
         [&](Session& s) { W(s).invoke_get_books_back(); },
         [&](Session& s) { EXPECT_EQ(W(s).get_current_page(), q("library")); }},
        {"get_books_paged", [&](Session& s) { W(s).invoke_open_get_books(); },
         // No feed is open: no page names anything.
         [&](Session& s) {
             // With the catalogue list showing, a page step has nothing to move through. The tap
             // is such a step too, and its check is that no helper was started to fetch anything.
             W(s).invoke_get_books_paged(3);
             W(s).invoke_get_books_paged(-1);
         },
         [&](Session& s) { W(s).invoke_get_books_paged(1); }, [&](Session& s) { EXPECT_FALSE(s.get_books->helper); }},
        {"get_books_row_tapped", [&](Session& s) { W(s).invoke_open_get_books(); },
         [&](Session& s) { W(s).invoke_get_books_row_chosen(9); },
         [&](Session& s) { W(s).invoke_get_books_row_chosen(2); },  // "Download"
         [&](Session& s) {
             // Each tap flips the format choice and writes home.conf.
             EXPECT_TRUE(s.get_books->browser.epub3_only);
             // The browser's flag, the saved line and the shared record have to change together.
             // Row 0 is the single catalogue, so "Add a catalogue" and "Download" follow as rows 1
             // and 2; a second catalogue in the fixture would move both.
             EXPECT_TRUE(s.home_conf_says("books-epub3-only=on"));
             EXPECT_TRUE(s.settings->prefs.books_epub3_only);  // the session's one record
             W(s).invoke_get_books_row_chosen(2);
             EXPECT_FALSE(s.get_books->browser.epub3_only);
             EXPECT_TRUE(s.home_conf_says("books-epub3-only=off"));
             W(s).invoke_get_books_row_chosen(1);  // "Add a catalogue"
             EXPECT_TRUE(W(s).model()->get_catalogue_form_open());
         }},
        {"catalogue_row_held", [&](Session& s) { W(s).invoke_open_get_books(); },
         [&](Session& s) { W(s).invoke_catalogue_row_selected(1); },   // not a catalogue
         [&](Session& s) { W(s).invoke_catalogue_row_selected(-4); },  // taken as row 0
         [&](Session& s) {
             // Raised twice (once without its window): the menu is open.
             EXPECT_EQ(s.get_books->browser.row_menu, std::optional<std::uint32_t>(0));
             // Holding the row whose menu is open closes it. For the same reason, two raises that
             // both acted would have left the menu closed above.
             W(s).invoke_catalogue_row_selected(0);
             EXPECT_FALSE(s.get_books->browser.row_menu);
             // A row tap while the menu is open only closes it.
             W(s).invoke_catalogue_row_selected(0);
             W(s).invoke_get_books_row_chosen(1);
             EXPECT_FALSE(s.get_books->browser.row_menu);
             // Row 1 is "Add a catalogue" and would open the form if no menu were open; the closed
             // form shows that the tap went no further than the menu.
             EXPECT_FALSE(W(s).model()->get_catalogue_form_open());
         }},
        {"catalogue_menu_closed",
         [&](Session& s) {
             W(s).invoke_open_get_books();
             W(s).invoke_catalogue_row_selected(0);
         },
         {},
         [&](Session& s) { W(s).invoke_catalogue_selection_cleared(); },
         [&](Session& s) { EXPECT_FALSE(s.get_books->browser.row_menu); }},
        {"catalogue_menu_chosen",
         [&](Session& s) {
             W(s).invoke_open_get_books();
             W(s).invoke_catalogue_row_selected(0);
         },
         {},
         [&](Session& s) { W(s).invoke_catalogue_menu_chosen(1); },
         [&](Session& s) {
             // Entry 1 removes the catalogue. The message names it, and the file is read as well,
             // because a catalogue dropped from memory alone would be back at the next start.
             EXPECT_EQ(status(s), "Closed shop removed.");
             EXPECT_EQ(s.file("data/catalogues.tab").find("Closed shop"), std::string::npos);
             // Without an open menu nothing happens.
             W(s).invoke_catalogue_menu_chosen(0);
             EXPECT_FALSE(W(s).model()->get_catalogue_form_open());
         }},
        {"catalogue_search_opened",
         [&](Session& s) { W(s).invoke_open_get_books(); },
         {},
         [&](Session& s) { W(s).invoke_open_catalogue_search(); },
         [&](Session& s) {
             EXPECT_TRUE(W(s).model()->get_catalogue_form_open());
             // Blanks count as nothing typed: the form answers with a message instead of sending
             // an empty search.
             W(s).invoke_catalogue_form_accepted(q("   "));
             EXPECT_EQ(form_message(s), "Type something to search for.");
         }},
        {"catalogue_form_cancelled",
         [&](Session& s) {
             W(s).invoke_open_get_books();
             W(s).invoke_get_books_row_chosen(1);
         },
         {},
         [&](Session& s) { W(s).invoke_catalogue_form_cancelled(); },
         [&](Session& s) {
             EXPECT_FALSE(W(s).model()->get_catalogue_form_open());
             // The browser's form must go together with the window's, or the next text accepted
             // could be taken for the form that was given up.
             EXPECT_FALSE(s.get_books->browser.form);
         }},
        {"catalogue_form_accepted",
         [&](Session& s) {
             W(s).invoke_open_get_books();
             W(s).invoke_get_books_row_chosen(1);
         },
         {},
         [&](Session& s) { W(s).invoke_catalogue_form_accepted(q(" ftp://books.example/opds ")); },
         [&](Session& s) {
             // The address is complete but its scheme is neither http nor https, so it is refused
             // before a helper starts. The form stays open for the text to be corrected.
             EXPECT_EQ(form_message(s), "Enter a complete http:// or https:// address.");
             EXPECT_TRUE(W(s).model()->get_catalogue_form_open());
             EXPECT_FALSE(s.get_books->helper);
         }},
    });
}

// ---- search and the cloud folder ----

// The row (headings counted) that shows the title.
int result_row(const Session& s, const std::string& title) {
    // The number returned counts headings because the window's callback counts them too. Headings
    // themselves are passed over, as one could bear the same text as a result.
    const auto& rows = s.window().model()->search_rows_list();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (s_(rows[i].title) == title && !rows[i].heading) return static_cast<int>(i);
    // Also a row number that the result callback refuses, so a tap on a title that was not found
    // does nothing and the row fails in its check.
    return -1;
}

// Search hands a chosen book to the request cell like the library does. The cloud rows need no
// network: they end at refusals, forms and saved settings, or import an rclone file from the
// scratch card.
TEST(Callbacks, SearchAndCloudFolder) {
    const auto& W = [](Session& s) -> const velmar_launcher::ui::MainWindow& { return s.window(); };
    const auto cloud_status = [](Session& s) { return s.cloud->status; };
    run({
        {"open_search",
         [&](Session& s) {
             W(s).set_current_page(q("home"));
             W(s).set_setup_step(3);
             W(s).invoke_search_query_edited(q("left over"));  // typed on an earlier visit
         },
         {},
         [&](Session& s) { W(s).invoke_open_search(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_current_page(), q("search"));
             EXPECT_EQ(W(s).model()->get_search_return_page(), q("home"));
             EXPECT_EQ(W(s).model()->get_search_query(), q(""));
             // Opening search from within the setup leaves the setup, so step 3 becomes -1. The
             // query is emptied on the way in from another page, but must survive when search is
             // opened from search itself.
             EXPECT_EQ(W(s).get_setup_step(), -1);
             // Raised again on the search page: the typed query stays.
             W(s).invoke_search_query_edited(q("Gol"));
             W(s).invoke_open_search();
             EXPECT_EQ(W(s).model()->get_search_query(), q("Gol"));
         }},
        {"search_submitted",
         [&](Session& s) {
             W(s).invoke_open_search();
             // A book that came after the page opened is found: the entries are made again.
             orvell_testing::put(s.book("Hotel"), "The text of Hotel.\n");
             // The poll brings the new file into the library's list, after the search page has
             // already made its entries. The order is the point: with the file put first, opening
             // the page would find it and the submit would prove nothing.
             s.books->poll({s.library});
         },
         {},
         [&](Session& s) { W(s).invoke_search_submitted(q("Hotel")); },
         [&](Session& s) {
             EXPECT_GE(result_row(s, "Hotel"), 0);
             EXPECT_EQ(W(s).model()->get_search_query(), q("Hotel"));
         }},
        {"search_query_edited",
         [&](Session& s) { W(s).invoke_open_search(); },
         {},
         [&](Session& s) { W(s).invoke_search_query_edited(q("Golf")); },
         [&](Session& s) {
             // Typing alone already narrows the rows; no submit was made.
             EXPECT_GE(result_row(s, "Golf"), 0);
             EXPECT_EQ(result_row(s, "Alpha"), -1);
         }},
        {"search_result_chosen",
         [&](Session& s) {
             W(s).invoke_open_search();
             // The letter is in both Golf and Echo, which the tap and the check each need among
             // the results.
             W(s).invoke_search_query_edited(q("o"));
         },
         [&](Session& s) {
             W(s).invoke_search_result_chosen(-1);
             W(s).invoke_search_result_chosen(500);
         },
         [&](Session& s) { W(s).invoke_search_result_chosen(result_row(s, "Golf")); },
         [&](Session& s) {
             // The cell is a shared pointer to an optional. The star reaches the optional, and the
             // reset through the arrow below empties it while the modules keep the same cell;
             // resetting the pointer itself would cut the test off from them.
             EXPECT_EQ(*s.open_request, record_of(s, "Golf"));
             // A book deleted after the search: said, and nothing opened.
             s.open_request->reset();
             fs::remove(s.book("Echo"));
             W(s).invoke_search_result_chosen(result_row(s, "Echo"));
             EXPECT_FALSE(*s.open_request);
             EXPECT_EQ(W(s).model()->get_search_status(), q("This item is no longer available. Search again."));
         }},
        {"cloud_action",
         {},
         [&](Session& s) { W(s).invoke_cloud_action(q("dance")); },
         [&](Session& s) { W(s).invoke_cloud_action(q("on")); },  // the switch flipped on
         [&](Session& s) {
             // No account: refused, and the switch shows off.
             EXPECT_EQ(cloud_status(s), "Import an account and choose its folder first.");
             // The window may already show the switch as on when the refusal comes, so both the
             // state and the window's member have to read off afterwards.
             EXPECT_FALSE(s.cloud->enabled);
             EXPECT_FALSE(W(s).model()->get_cloud_auto_sync());
             // A plain rclone.conf on the card, imported; the account chosen.
             orvell_testing::put(s.root() / "books/rclone.conf", "[shelf]\ntype = local\n");
             W(s).invoke_cloud_action(q("import"));
             // Stops here if the import failed, with the reason printed, since choosing an account
             // needs one to choose. The account's name is the section heading of the file,
             // "shelf".
             ASSERT_EQ(s.cloud->accounts.size(), 1u) << s.cloud->status;
             W(s).invoke_cloud_action(q("account"));
             EXPECT_EQ(s.cloud->remote, "shelf");
             W(s).invoke_cloud_action(q("folder"));
             EXPECT_TRUE(W(s).model()->get_cloud_folder_entry_open());
         }},
        {"cloud_folder_entered",
         [&](Session& s) {
             s.cloud->remote = "shelf";
             s.cloud->folder = "Old";
             s.cloud->enabled = true;
         },
         [&](Session& s) {
             // Refused: said, the old folder kept, nothing saved.
             W(s).invoke_cloud_folder_entry_accepted(q("/etc"));
             EXPECT_EQ(s.cloud->status, "Use a folder relative to your account, without .. or a leading slash.");
             EXPECT_EQ(s.cloud->folder, "Old");
             // A refusal is meant to leave a message, and the fingerprint would count that as a
             // change. The test has checked it by now, so it clears both the module's copy and the
             // window's, leaving run() to see whether anything else moved.
             s.cloud->status.clear();
             s.window().model()->set_cloud_status_text(q(""));
         },
         [&](Session& s) { W(s).invoke_cloud_folder_entry_accepted(q("  Books/Novels  ")); },
         [&](Session& s) {
             // Blanks at the ends are trimmed, and a relative path with a slash inside is
             // accepted.
             EXPECT_EQ(s.cloud->folder, "Books/Novels");
             EXPECT_FALSE(s.cloud->enabled);  // a new folder switches the automatic sync off
             EXPECT_NE(s.file("data/cloud/settings.conf").find("Books/Novels"), std::string::npos);
             EXPECT_FALSE(W(s).model()->get_cloud_folder_entry_open());
         }},
        {"cloud_folder_entry_cancelled",
         [&](Session& s) {
             s.cloud->remote = "shelf";
             W(s).invoke_cloud_action(q("folder"));
         },
         {},
         [&](Session& s) { W(s).invoke_cloud_folder_entry_cancelled(); },
         [&](Session& s) {
             EXPECT_FALSE(W(s).model()->get_cloud_folder_entry_open());
             EXPECT_EQ(W(s).model()->get_cloud_folder_entry_text(), q(""));
             EXPECT_EQ(s.cloud->folder, "");
         }},
    });
}

// ---- sync and weather ----

TEST(Callbacks, SyncAndWeather) {
    const auto& W = [](Session& s) -> const velmar_launcher::ui::MainWindow& { return s.window(); };
    // Saves a whole account through the feature's own function, so the session has a user name and
    // key without a server being asked. Returning nothing lets it serve as a row's arrange step
    // and lets it use ASSERT.
    const auto logged_in = [](Session& s) {
        auto account = s.sync->account;
        account.username = "ann";
        account.userkey = "0123456789abcdef0123456789abcdef";
        ASSERT_TRUE(velmar_launcher::features::sync::save_settings(*s.sync, account));
    };
    run({
        {"sync_opened",
         [&](Session& s) { s.sync->pending_key = "5ebe2294ecd0e0f08eab7690d2a6ee69"; },
         {},
         [&](Session& s) { W(s).invoke_open_sync(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_current_page(), q("sync"));
             // A key left waiting from an earlier visit is dropped when the page opens; the
             // password has to be typed again.
             EXPECT_EQ(s.sync->pending_key, "");
             EXPECT_FALSE(W(s).model()->get_sync_form_open());
         }},
        {"sync_form_opened",
         {},
         [&](Session& s) { W(s).invoke_sync_field_tapped(q("Server")); },
         [&](Session& s) { W(s).invoke_sync_field_tapped(q("password")); },
         [&](Session& s) {
             EXPECT_TRUE(W(s).model()->get_sync_form_open());
             EXPECT_EQ(W(s).model()->get_sync_form_prompt(), q("What password?"));
             EXPECT_TRUE(W(s).model()->get_sync_form_secret());
             EXPECT_EQ(W(s).model()->get_sync_form_text(), q(""));
             // Field names are compared exactly: "Server" was refused above and "server" opens the
             // form. This field starts with its present value, while the password starts empty and
             // is marked secret.
             W(s).invoke_sync_field_tapped(q("server"));
             EXPECT_EQ(W(s).model()->get_sync_form_prompt(), q("Which sync server?"));
             EXPECT_EQ(s_(W(s).model()->get_sync_form_text()), s.sync->account.server);
             EXPECT_FALSE(W(s).model()->get_sync_form_secret());
         }},
        {"sync_form_edited",
         [&](Session& s) { W(s).invoke_sync_field_tapped(q("password")); },
         {},
         [&](Session& s) { W(s).invoke_sync_form_edited(q("aéb")); },  // three characters, four bytes
         [&](Session& s) { EXPECT_EQ(W(s).model()->get_sync_form_echo(), q("•••")); }},
        {"sync_form_cancelled",
         [&](Session& s) {
             W(s).invoke_sync_field_tapped(q("password"));
             W(s).invoke_sync_form_edited(q("half typed"));
         },
         {},
         [&](Session& s) { W(s).invoke_sync_form_cancelled(); },
         [&](Session& s) {
             EXPECT_FALSE(W(s).model()->get_sync_form_open());
             EXPECT_FALSE(s.sync->form_field);
             // A password given up on does not wait in the window.
             EXPECT_EQ(W(s).model()->get_sync_form_text(), q(""));
             EXPECT_EQ(W(s).model()->get_sync_form_echo(), q(""));
         }},
        {"sync_form_accepted",
         [&](Session& s) {
             // The user name goes first because accepting a different one empties the waiting key,
             // which would undo a password typed before it.
             W(s).invoke_sync_field_tapped(q("username"));
             W(s).invoke_sync_form_accepted(q("ann"));
             W(s).invoke_sync_field_tapped(q("password"));
         },
         {},
         [&](Session& s) { W(s).invoke_sync_form_accepted(q("secret")); },
         [&](Session& s) {
             // As printf %s secret | md5sum gives it; the password itself goes nowhere.
             EXPECT_EQ(s.sync->pending_key, "5ebe2294ecd0e0f08eab7690d2a6ee69");
             EXPECT_EQ(W(s).model()->get_sync_status(), q("Press Log in, or Register if this is a new account."));
             EXPECT_EQ(s.file("preferences/sync/sync.conf").find("secret"), std::string::npos);
             EXPECT_EQ(W(s).model()->get_sync_form_text(), q(""));  // nor into the window
             // The same user name again keeps the key; another one empties it.
             W(s).invoke_sync_field_tapped(q("username"));
             W(s).invoke_sync_form_accepted(q("ann"));
             EXPECT_EQ(s.sync->pending_key, "5ebe2294ecd0e0f08eab7690d2a6ee69");
             W(s).invoke_sync_field_tapped(q("username"));
             W(s).invoke_sync_form_accepted(q("bob"));
             EXPECT_EQ(s.sync->pending_key, "");
             EXPECT_EQ(s.sync->account.username, "bob");
         }},
        {"sync_login_pressed",
         logged_in,
         {},
         [&](Session& s) { W(s).invoke_sync_log_in_out(); },
         [&](Session& s) {
             // One callback serves both directions. The arranged account has a key, so the press
             // logs out: the key goes and syncing is switched off, so it cannot go on without one.
             EXPECT_EQ(W(s).model()->get_sync_status(),
                       q("Logged out. This device keeps its own pages and shares nothing until somebody logs in      "
                         "again."));
             EXPECT_EQ(s.sync->account.userkey, "");
             EXPECT_EQ(s.sync->account.username, "ann");  // kept for the next log-in
             EXPECT_FALSE(s.sync->account.enabled);
         }},
        {"sync_register_pressed", logged_in, [&](Session& s) { W(s).invoke_sync_register(); },
         [&](Session& s) { W(s).invoke_sync_register(); }, [&](Session& s) { EXPECT_FALSE(s.sync->job); }},
        {"sync_switch_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_sync_toggled(); },
         [&](Session& s) {
             EXPECT_EQ(W(s).model()->get_sync_status(), q("Log in before turning on reading progress sync."));
             EXPECT_FALSE(s.sync->account.enabled);
             // The switch was refused while there was no account. With one saved, the same call
             // turns it on, which shows that the missing log-in was the reason.
             logged_in(s);
             W(s).invoke_sync_toggled();
             EXPECT_TRUE(s.sync->account.enabled);
         }},
        {"place_entry_opened",
         [&](Session& s) { W(s).model()->set_place_entry_text(q("Old")); },
         {},
         [&](Session& s) { W(s).invoke_open_place_entry(); },
         [&](Session& s) {
             EXPECT_TRUE(W(s).model()->get_place_entry_open());
             // Text from an earlier visit is cleared when the entry opens, not when it closes, so
             // the arranged "Old" must be gone.
             EXPECT_EQ(W(s).model()->get_place_entry_text(), q(""));
         }},
        {"place_entry_closed",
         [&](Session& s) { W(s).invoke_open_place_entry(); },
         {},
         [&](Session& s) { W(s).invoke_place_entry_cancelled(); },
         [&](Session& s) { EXPECT_FALSE(W(s).model()->get_place_entry_open()); }},
        {"place_search_submitted",
         [&](Session& s) { W(s).invoke_open_place_entry(); },
         {},
         [&](Session& s) { W(s).invoke_place_entry_accepted(q("   ")); },
         [&](Session& s) {
             EXPECT_EQ(s.weather->status, "Type the name of a town to search for it.");
             EXPECT_FALSE(s.weather->job);
             // Unlike the catalogue form, this entry closes even on blank text, and the message
             // appears on the page behind it.
             EXPECT_FALSE(W(s).model()->get_place_entry_open());
         }},
        {"place_chosen",
         [&](Session& s) {
             // Filled as a finished search would leave it: latitude, longitude, name and country.
             // With one place in the list, 0 is its sole valid number, and 1 and -1 are the
             // refused ones.
             s.weather->places = {{52.52, 13.405, "Berlin", "Germany"}};
             // Home's weather card before a place is chosen.
             EXPECT_EQ(W(s).model()->get_home_weather_message(), q("Set your location"));
             EXPECT_EQ(W(s).model()->get_home_weather_caption(), q("WEATHER"));
         },
         [&](Session& s) {
             W(s).invoke_weather_place_chosen(1);
             W(s).invoke_weather_place_chosen(-1);
         },
         [&](Session& s) { W(s).invoke_weather_place_chosen(0); },
         [&](Session& s) {
             EXPECT_EQ(W(s).get_current_page(), q("weather"));
             EXPECT_TRUE(s.home_conf_says("weather-place=Berlin")) << s.home_conf();
             // The list found by the search is used up by the choice, so a second tap has no place
             // left to name.
             EXPECT_TRUE(s.weather->places.empty());
             // The card names the place while its forecast is still to come.
             EXPECT_EQ(W(s).model()->get_home_weather_message(), q("Berlin"));
             EXPECT_EQ(W(s).model()->get_home_weather_caption(), q("WEATHER"));
             EXPECT_EQ(W(s).model()->get_home_weather_icon(), 0);
         }},
        {"weather_units_toggled",
         {},
         {},
         [&](Session& s) { W(s).invoke_weather_units_toggled(); },
         [&](Session& s) {
             // Units start as metric. One toggle gives imperial and the next goes back; had the
             // raise on the other thread acted as well, metric would be saved here.
             EXPECT_TRUE(s.home_conf_says("weather-units=imperial"));
             W(s).invoke_weather_units_toggled();
             EXPECT_TRUE(s.home_conf_says("weather-units=metric"));
         }},
    });
}

// A book replaced by another file of the same name after its menu opened is
// never the one read, marked or removed.
TEST(Callbacks, AStaleBookIsNeverActedOn) {
    // The same words are expected in all three cases, since they share one outcome whichever step
    // met the changed file.
    const std::string changed = "This book changed or was removed. Select it again.";
    // Here act brings the session up to the last tap, and what is both the trace label and the key
    // that chooses that tap further down.
    struct Case {
        const char* what;
        std::function<void(Session&)> act;
    };
    const Case cases[] = {
        {"remove confirmed",
         [](Session& s) {
             book_menu(s, 0, 4);
             // Past the 0.8 s wait after Remove. Without it the confirming tap would be dropped
             // for coming too soon, and the file would survive without the change having been
             // noticed.
             s.steady += 1s;
         }},
        {"read from the details", [](Session& s) { book_menu(s, 0, 1); }},
        {"marked as finished", [](Session& s) { s.window().invoke_library_row_chosen(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        c.act(s);
        // Another file now, under the same name.
        orvell_testing::put(s.book("Alpha"), "Something else entirely, and longer than the text before it.\n");
        // The label decides which tap follows, and one that matches neither text falls to the last
        // branch, which marks as finished. A renamed or added case needs its branch here as well.
        if (std::string(c.what) == "remove confirmed")
            s.window().invoke_delete_book();
        else if (std::string(c.what) == "read from the details")
            s.window().invoke_open_selected_book();
        else
            s.window().invoke_library_menu_entry_chosen(3);
        // The notice shows that the tap was answered, not dropped. The lines after it show that
        // nothing was done: the new file is still there, no book was requested, and both sheets
        // are closed.
        EXPECT_EQ(s_(s.window().model()->get_library_notice()), changed);
        EXPECT_TRUE(fs::exists(s.book("Alpha")));
        EXPECT_FALSE(*s.open_request);
        EXPECT_EQ(s_(s.window().get_opening_title()), "");
        EXPECT_EQ(s_(s.window().get_details_title()), "");
    }
}

// Get books, weather and the setup save the one Home preferences record
// through its shared base: every such save shows the appearance choices
// and the theme again, with no call of the appearance feature's own.
TEST(Callbacks, ASaveByAnotherPageShowsTheChoicesAgain) {
    Session s;
    const auto* m = s.window().model();
    // The choices have to start off, or the checks after the save would pass without anything
    // having been shown. ASSERT ends the test here if the defaults ever change.
    ASSERT_FALSE(m->get_home_wide_carousel());
    ASSERT_FALSE(s.window().theme().get_dark_mode());
    // Taken as the shared base on purpose: the save below goes through the type the other pages
    // use, so it has to reach the appearance feature from there.
    velmar_launcher::modules::HomePreferences& shared = *s.settings;
    shared.prefs.home_layout = orvell_records::prefs::HomeLayout::WideCarousel;
    shared.prefs.dark_mode = true;
    shared.prefs.show_battery_percentage = true;
    (void)shared.save();
    EXPECT_TRUE(s.home_conf_says("home-layout=wide-carousel")) << s.home_conf();
    EXPECT_TRUE(m->get_home_carousel());
    EXPECT_TRUE(m->get_home_wide_carousel());
    EXPECT_EQ(m->get_home_layout_index(), 2);
    EXPECT_TRUE(m->get_show_battery_percentage());
    EXPECT_TRUE(s.window().theme().get_dark_mode());
    EXPECT_TRUE(s.settings->changed);
    // Turned off again by the window's own callback, so the theme is seen to follow in both
    // directions.
    s.window().invoke_dark_mode_chosen(false);
    EXPECT_FALSE(s.window().theme().get_dark_mode());
}

// The preferences' own edges: a home.conf written by another program is
// read again and shown, and the zone offsets dated lists use.
TEST(Callbacks, PreferencesReloadedAndZoneOffsets) {
    Session s;
    orvell_testing::put(s.root() / "prefs/home.conf", "home-layout=wide-carousel\napp-tiles=line\ntime-zone=\n");
    // Reload fills the record from the file, and show() then copies it to the window. Both are
    // needed, in this order: showing first would put the old choices up.
    mod::preferences::reload(*s.settings);
    s.appearance_feature->show();
    const auto* m = s.window().model();
    EXPECT_TRUE(m->get_home_carousel());
    EXPECT_TRUE(m->get_home_wide_carousel());
    EXPECT_EQ(m->get_home_layout_index(), 2);
    EXPECT_EQ(m->get_app_tile_style(), q("line"));
    EXPECT_EQ(m->get_app_tile_index(), 3);
    EXPECT_TRUE(s.settings->changed);
    EXPECT_EQ(mod::preferences::zone_offset(*s.settings, s.wall), 0);  // no zone: UTC
    s.settings->prefs.time_zone = "Europe/Berlin";
    // The offset belongs to the moment passed in, not to the present: 3600 s in January, and 7200
    // s for the July moment below while the session's clock still reads January.
    EXPECT_EQ(mod::preferences::zone_offset(*s.settings, s.wall), 3600);
    EXPECT_EQ(mod::preferences::zone_offset(*s.settings, 1782907200), 7200);  // 2026-07-01 12:00 UTC
    // The set-time page's date: the local day under the zone. Late on the
    // last evening of 2025 in UTC is already the new year in Berlin.
    s.wall = 1767222000;  // 2025-12-31 23:00 UTC
    // Opening the page makes the text from the clock as it now stands. 1767222000 plus Berlin's
    // 3600 is 1767225600, exactly the first second of 1 January, so a date taken in UTC would
    // still read 31 December.
    s.window().invoke_open_set_time();
    EXPECT_EQ(m->get_date_time_text(), q("1 January 2026"));
}

}  // namespace
