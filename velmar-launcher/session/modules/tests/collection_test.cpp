// Collections from the library: the name entry with its checks, the chooser
// six books a page with its counts, the row menu and the guarded removal,
// and a collections file that could not be read, which is never written.
#include <gtest/gtest.h>

#include <cerrno>

#include "library_shelf.h"
#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace {

namespace fs = std::filesystem;
namespace books = velmar_launcher::modules::books;
namespace collection = velmar_launcher::modules::collection;
namespace collections = velmar_launcher::collections;
namespace lib = velmar_launcher::library;
using shelf::Shelf;
using namespace std::chrono_literals;

// Parses the file afresh from the disk, so an expectation on the result tells what was really
// written and not what the Books state holds in memory.
collections::Collections on_disk(const Shelf& s) {
    return collections::parse(orvell_testing::slurp(s.root / "data/collections.tab"));
}

TEST(Collections, CreatingChecksTheNameThenOpensTheChooser) {
    Shelf s;
    s.add_text("a.txt");
    // Written before wire(), which already loads the collections: the tests on unreadable files
    // find collections_error set right after it.
    orvell_testing::put(s.root / "data/collections.tab", "[Holiday]\ncreated=5\n");
    auto& b = s.wire();
    collection::show_library_menu(b, s.library, "");
    EXPECT_TRUE(s.library.collection_entry_open);
    EXPECT_EQ(s.library.collection_entry_title, "Create collection");
    EXPECT_EQ(s.library.collection_entry_mode, 0);

    // The checks look at the name without the spaces round it: the first is then empty and the
    // second equals Holiday. The tab stands inside its name, so trimming leaves it there and it is
    // refused as a character.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"   ", "A collection needs a name."},
        {" Holiday ", "There is already a collection with that name."},
        {"tab\there", "That name has a character this device cannot keep."},
    };
    for (const auto& [name, message] : refused) {
        collection::on_name_submitted(b, s.views(), name);
        EXPECT_EQ(s.library.collection_entry_message, message) << name;
        EXPECT_TRUE(s.library.collection_entry_open);
    }
    // Still the one Holiday entry: a refused name must not reach the file.
    EXPECT_EQ(on_disk(s).items.size(), 1u);

    collection::on_name_submitted(b, s.views(), "  To read  ");
    EXPECT_FALSE(s.library.collection_entry_open);
    const auto saved = on_disk(s);
    // The new collection goes behind the one already there, so Holiday keeps index 0.
    ASSERT_EQ(saved.items.size(), 2u);
    EXPECT_EQ(saved.items[1].name, "To read");
    EXPECT_GT(saved.items[1].created, 1600000000u);
    EXPECT_EQ(s.library.chooser_collection, "To read");
    EXPECT_EQ(s.library.chooser_page, 0);
    EXPECT_EQ(s.library.chooser_message, "Adding: 0   Removing: 0");
}

TEST(Collections, TheChooserPagesSixBooksAndCountsTheChanges) {
    Shelf s;
    std::vector<fs::path> p;
    // Counting from 10 gives each name two digits, so t10 to t22 sort the same as text and as
    // numbers and p[i] is the chooser's book i. Thirteen books fill pages of 6, 6 and 1.
    for (int i = 0; i < 13; ++i) p.push_back(s.add_text("t" + std::to_string(10 + i) + ".txt"));
    // p[1] and p[2] are members from the start; the check on the saved order at the end builds on
    // this.
    orvell_testing::put(s.root / "data/collections.tab", "[Shelf]\n" + p[1].string() + "\n" + p[2].string() + "\n");
    auto& b = s.wire();
    collection::edit_collection(b, s.library, "Shelf");
    EXPECT_EQ(s.library.chooser_page_count, 3);
    ASSERT_EQ(s.library.chooser_rows.size(), 6u);
    EXPECT_FALSE(s.library.chooser_rows[0].marked);
    EXPECT_TRUE(s.library.chooser_rows[1].marked);
    EXPECT_TRUE(s.library.chooser_rows[2].marked);

    // The index counts rows on the page being shown, not books: row 0 is p[0] here and p[12] on
    // the last page.
    collection::on_chooser_row(b, s.library, 0);  // add t10
    collection::on_chooser_row(b, s.library, 1);  // take t11 out
    EXPECT_EQ(s.library.chooser_message, "Adding: 1   Removing: 1");
    // A page turn while the chooser is open turns the chooser.
    b.reload(s.views(), 1);
    EXPECT_EQ(s.library.chooser_page, 1);
    // The library underneath has to keep its own page while the chooser is turned.
    EXPECT_EQ(s.library.library_page, 0);
    // 5 is past the end, so the chooser stops at its last page, 2 counted from 0, which holds the
    // one book left after 2 x 6.
    b.reload(s.views(), 5);
    EXPECT_EQ(s.library.chooser_page, 2);
    ASSERT_EQ(s.library.chooser_rows.size(), 1u);
    collection::on_chooser_row(b, s.library, 0);  // add t22
    collection::on_chooser_row(b, s.library, 3);  // outside the page: nothing
    // Changes made on one page outlive a page turn: t10 and t22 are to be added, t11 taken out.
    // The tap on row 3 of a page with one row has changed neither count.
    EXPECT_EQ(s.library.chooser_message, "Adding: 2   Removing: 1");
    collection::on_chooser_page(b, s.library, -4);
    EXPECT_EQ(s.library.chooser_page, 0);

    collection::on_chooser_done(b, s.views());
    EXPECT_EQ(s.library.chooser_collection, "");
    const auto written = on_disk(s);
    const auto* saved = written.find("Shelf");
    ASSERT_TRUE(saved);
    // Books that stay come first and the added ones follow: p[1] is gone, p[2] moves to the front,
    // then come p[0] and p[12]. Sorting the members by title would put p[0] before p[2] and fail
    // here.
    EXPECT_EQ(saved->members, (std::vector<fs::path>{p[2], p[0], p[12]}));
    EXPECT_FALSE(b.editor.edited);
}

TEST(Collections, RenamingKeepsTheNameEntryRules) {
    Shelf s;
    orvell_testing::put(s.root / "data/collections.tab", "[Été]\n[Hiver]\n");
    auto& b = s.wire();
    // The third argument picks the job: a collection's name opens the entry to rename it, while
    // the empty string opens it to create one.
    collection::show_library_menu(b, s.library, "Été");
    EXPECT_EQ(s.library.collection_entry_title, "Rename collection");
    EXPECT_EQ(s.library.collection_entry_text, "Été");
    // É and é take two bytes each in UTF-8 and t takes one, so 2 + 1 + 2 = 5. An entry for a new
    // collection, which has no text yet, gives 0.
    EXPECT_EQ(s.library.collection_entry_mode, 5);  // bytes, not letters
    // A refusal must not end the rename: the next name is submitted without opening the entry
    // again and still replaces Été.
    collection::on_name_submitted(b, s.views(), "Hiver");
    EXPECT_EQ(s.library.collection_entry_message, "There is already a collection with that name.");
    collection::on_name_submitted(b, s.views(), "Summer");
    EXPECT_FALSE(s.library.collection_entry_open);
    EXPECT_EQ(s.library.chooser_collection, "");  // no chooser after a rename
    EXPECT_TRUE(on_disk(s).find("Summer"));
    EXPECT_FALSE(on_disk(s).find("Été"));
}

TEST(Collections, TheRowMenuAndTheGuardedRemoval) {
    Shelf s;
    orvell_testing::put(s.root / "data/collections.tab", "[A]\n[B]\n[C]\n");
    auto& b = s.wire();
    b.grouping = lib::Grouping::Collections;
    // Grouped by collections, the library's rows are A, B and C. Row 3 is one past the end and
    // opens no menu; row 1 is B.
    b.show(s.views());
    EXPECT_FALSE(collection::show_collection_menu(b, s.library, 3));
    ASSERT_TRUE(collection::show_collection_menu(b, s.library, 1));
    EXPECT_EQ(s.library.library_menu_key, "collection");
    // Kept to check that the question comes up in the very place of the menu it replaces.
    const float x = s.library.library_menu_x, y = s.library.library_menu_y;

    collection::confirm_remove(b, s.views(), 2);
    EXPECT_EQ(s.library.library_menu_key, "collection-remove");
    ASSERT_EQ(s.library.library_menu_rows.size(), 2u);
    EXPECT_EQ(s.library.library_menu_rows[0].label, "Keep collection");
    EXPECT_EQ(s.library.library_menu_rows[1].label, "Remove collection");
    EXPECT_EQ(s.library.library_menu_x, x);
    EXPECT_EQ(s.library.library_menu_y, y);
    // The redraws that follow leave the question where it is.
    b.show(s.views());
    EXPECT_EQ(s.library.library_menu_key, "collection-remove");

    // A second tap inside 0.8 s is the first one repeated: ignored.
    s.now += 500ms;
    collection::remove_collection(b, s.views(), true);
    EXPECT_EQ(on_disk(s).items.size(), 3u);  // nothing written yet
    EXPECT_TRUE(b.collections.find("B"));
    // 500 + 300 ms is exactly 0.8 s since the question was put, and at that bound an answer
    // already counts. The early tap must not start the wait again, or the removal below would
    // still be ignored.
    s.now += 300ms;
    // An answer of false removes nothing, yet the true that follows still removes B without the
    // question being put again.
    collection::remove_collection(b, s.views(), false);
    EXPECT_TRUE(b.collections.find("B"));
    collection::remove_collection(b, s.views(), true);
    EXPECT_FALSE(b.collections.find("B"));
    EXPECT_EQ(on_disk(s).items.size(), 2u);
}

TEST(Collections, RemovingTheOpenGroupGoesBackToTheTopLevel) {
    Shelf s;
    s.add_text("a.txt");
    orvell_testing::put(s.root / "data/collections.tab", "[A]\n" + s.book_path("a.txt").string() + "\n[B]\n");
    auto& b = s.wire();
    b.grouping = lib::Grouping::Collections;
    b.show(s.views());
    ASSERT_TRUE(collection::show_collection_menu(b, s.library, 0));
    // Set by hand, as if A had been opened and its pages turned. The menu has to be raised before
    // this, while A is still row 0 of the top level.
    b.open_group = "A";
    b.page = 3;
    collection::confirm_remove(b, s.views(), 2);
    // Past the 0.8 s in which an answer is ignored.
    s.now += 1s;
    collection::remove_collection(b, s.views(), true);
    b.show(s.views());
    // The group that was open no longer exists, so the state has to let go of its name before the
    // library can draw the top level.
    EXPECT_FALSE(b.open_group);
    EXPECT_EQ(s.library.library_group_title, "");
    // B has no books and is listed all the same. The page number 3 set above must not leave the
    // single row out of view.
    EXPECT_EQ(s.library.library_rows.size(), 1u);
    EXPECT_EQ(s.library.library_rows[0].title, "B");
}

TEST(Collections, AnUnreadableFileBlocksEditingAndIsNeverWritten) {
    Shelf s;
    s.add_text("a.txt");
    // A folder where the file belongs cannot be read as a file.
    fs::create_directories(s.root / "data/collections.tab");
    // The file inside shows at the end that the folder was neither emptied nor replaced.
    orvell_testing::put(s.root / "data/collections.tab/keep", "user's");
    auto& b = s.wire();
    ASSERT_TRUE(b.collections_error);
    // rfind with position 0 tests just the start of the text; the reason after it is left open.
    EXPECT_EQ(b.collections_error->rfind("Could not read collections: ", 0), 0u) << *b.collections_error;

    collection::show_library_menu(b, s.library, "");
    EXPECT_FALSE(s.library.collection_entry_open);
    EXPECT_EQ(s.library.library_notice, *b.collections_error);

    // save() is called directly, past the menu that has already refused, so that its own guard is
    // tested. The notice is cleared first because the one the menu left would satisfy the check
    // below.
    collections::Collections made;
    made.create("New", 1);
    s.library.library_notice.clear();
    EXPECT_FALSE(collection::save(b, s.library, made));
    EXPECT_EQ(s.library.library_notice, *b.collections_error);
    EXPECT_TRUE(fs::is_directory(s.root / "data/collections.tab"));
    EXPECT_EQ(orvell_testing::slurp(s.root / "data/collections.tab/keep"), "user's");
    EXPECT_FALSE(fs::exists(s.root / "data/collections.tab.new"));
}

// A collections file larger than any library makes is not read (a huge one
// would hold up every library poll) and is kept as it is.
TEST(Collections, AFileOverTheBoundIsKeptAndNeverWritten) {
    Shelf s;
    s.add_text("a.txt");
    // The filler alone is as long as the bound, so the two lines before it and the line end after
    // it take the file 17 bytes over. The start is a well-formed collection: only the size stands
    // in the way of reading it.
    const std::string big = "[Big]\ncreated=1\n" + std::string(collections::kMaxFileBytes, '#') + "\n";
    orvell_testing::put(s.root / "data/collections.tab", big);
    auto& b = s.wire();
    ASSERT_TRUE(b.collections_error);
    EXPECT_NE(b.collections_error->find("is larger than"), std::string::npos) << *b.collections_error;
    collections::Collections made;
    made.create("New", 1);
    EXPECT_FALSE(collection::save(b, s.library, made));
    EXPECT_EQ(fs::file_size(s.root / "data/collections.tab"), big.size());
}

TEST(Collections, ASaveThatFailsIsANoticeAndTheEntryStaysOpen) {
    Shelf s;
    // With no collections file at all there is no error, just an empty list: the name entry opens,
    // unlike in the two tests above.
    auto& b = s.wire();
    // The temporary file cannot be written, so the write cannot happen.
    collection::show_library_menu(b, s.library, "");
    testing::internal::CaptureStderr();
    // The failure stays switched on until it is set back to 0, so it is put round this one submit
    // and ended before anything else is written.
    orvell_platform::files::testing::fail_temporaries(EIO);
    collection::on_name_submitted(b, s.views(), "Later");
    orvell_platform::files::testing::fail_temporaries(0);
    const std::string said = testing::internal::GetCapturedStderr();
    const auto lines = orvell_testing::stamped(said);
    // One line for one failure. The log names the write that failed, while the reader gets a short
    // message without such detail.
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_TRUE(lines[0].starts_with("slate-session: Could not save collections: cannot write ")) << said;
    EXPECT_EQ(s.library.library_notice, "Could not save the collection. Please try again.");
    EXPECT_EQ(s.library.collection_entry_message, "Could not save the collection. Please try again.");
    EXPECT_TRUE(s.library.collection_entry_open);
    // The new collection must not stay in memory after a failed write, or the library would list
    // one that the disk does not have.
    EXPECT_TRUE(b.collections.items.empty());
    EXPECT_EQ(s.library.chooser_collection, "");
}

}  // namespace
