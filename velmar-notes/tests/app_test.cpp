// The app state, its storage checks and the actions that only change state.
#include "game/notes.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <utime.h>

#include <csignal>
#include <cstdio>
#include <random>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>

#include "game/actions.h"
#include "game/storage.h"
#include "orvell_records/notes.h"
#include "orvell_records/store.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace velmar_notes {
namespace {

namespace fs = std::filesystem;
// Page height handed to the list and reading calls throughout. The page arithmetic in the tests
// depends on it: 1680 gives five list rows a page, so 11 notes fill three pages.
constexpr float kH = 1680;

// Gives a file a fixed access and modification time, so the order of the list comes from the
// test's numbers and not from how fast the files were written. A failed ASSERT here leaves only
// this helper; the calling test records the failure and runs on.
void touch_at(const fs::path& p, long seconds) {
    utimbuf t{seconds, seconds};
    ASSERT_EQ(::utime(p.c_str(), &t), 0);
}

// A temporary directory with a notes folder inside it. Tests put books, templates and fonts in
// dir, beside notes, where the app does not list them. dir has to stay declared before notes,
// because members are initialised in that order and notes is built from dir.
struct Folder {
    orvell_testing::TempDir dir;
    fs::path notes = dir / "notes";
    Folder() { fs::create_directories(notes); }
    // The time is set after the text is written, since the write itself would stamp the file with
    // the present. Adding a name a second time with other text and another time plays the part of
    // another program changing the note.
    fs::path add(const std::string& name, const std::string& text, long seconds = 1000) {
        auto p = dir.file("notes/" + name, text);
        touch_at(p, seconds);
        return p;
    }
    // Returns an app whose list has already been read. The list is a snapshot: whatever a test
    // does to the folder afterwards stays unknown to the app until its next refresh, and many
    // tests rely on that gap.
    Notes app(bool ok = true) {
        Notes a(notes, ok);
        a.refresh(ok, kH);
        return a;
    }
};

TEST(NotesApp, PagesOfTheList) {
    EXPECT_EQ(rows_per_page(1680), 5u);
    // Heights too small for a second row, and even a NaN height, still give one row, so a page
    // count worked out from the rows has no zero to divide by.
    EXPECT_EQ(rows_per_page(646), 1u);
    EXPECT_EQ(rows_per_page(100), 1u);
    EXPECT_EQ(rows_per_page(std::numeric_limits<float>::quiet_NaN()), 1u);
    // Eleven notes at five a page are 5 + 5 + 1, so three pages. An empty list still counts one
    // page, which keeps page 0 valid.
    EXPECT_EQ(list_page_count(11, 1680), 3u);
    EXPECT_EQ(list_page_count(0, 1680), 1u);

    Folder f;
    // The times run from 1000 for n0 to 1010 for n10. Newest first, that leaves n0.md alone on the
    // third page.
    for (int i = 0; i < 11; ++i) f.add("n" + std::to_string(i) + ".md", "x", 1000 + i);
    Notes app = f.app();
    go_to_page(app, 2, kH);
    ASSERT_EQ(app.list_page, 2u);
    auto last = app.visible_rows(kH);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].name, "n0.md");  // oldest last
    // A page past the end is held at the last one, index 2, and a negative page at 0.
    go_to_page(app, 3, kH);
    EXPECT_EQ(app.list_page, 2u);
    go_to_page(app, -4, kH);
    EXPECT_EQ(app.list_page, 0u);
    go_to_page(app, 2, kH);
    // Takes away n0 to n5 and leaves five notes, exactly one page. The app still stands on page 2,
    // so refresh has to bring list_page back into range or the list would show no rows.
    for (int i = 0; i < 6; ++i) fs::remove(f.notes / ("n" + std::to_string(i) + ".md"));
    app.refresh(true, kH);
    EXPECT_EQ(app.list_page, 0u);
    // Already on the first page, so there is nothing to turn back to and the call reports that no
    // page was turned.
    EXPECT_TRUE(turn_page(app, -1, 1264, kH) == false);
    EXPECT_EQ(app.visible_rows(kH).size(), 5u);

    // Without storage nothing is read.
    app.refresh(false, kH);
    EXPECT_TRUE(app.notes.empty());
    EXPECT_FALSE(app.storage_ok);
}

TEST(NotesApp, OpeningNotes) {
    Folder f;
    // The times 1000, 900 and 800 fix the rows: a.md is 0, big.md 1 and bad.md 2. The bytes ff and
    // fe occur in no UTF-8 text, yet bad.md is still listed; it is refused only when opened.
    f.add("a.md", "# Walks\n\nBody");
    f.add("big.md", "x", 900);
    f.add("bad.md", "\xff\xfe", 800);
    Notes app = f.app();
    ASSERT_EQ(app.notes.size(), 3u);
    // Index 3 is one past the last row. The call returns nothing and changes neither the view nor
    // the text revision.
    EXPECT_EQ(app.open_note(3), std::nullopt);
    EXPECT_EQ(app.view, View::List);
    EXPECT_EQ(app.text_revision, 0u);

    auto text = app.open_note(0);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "# Walks\n\nBody");
    // The title comes from the heading in the text, not from the file's name.
    EXPECT_EQ(app.title, "Walks");
    EXPECT_EQ(app.open_name, "a.md");
    EXPECT_EQ(app.view, View::Read);
    EXPECT_FALSE(app.unsaved(*text));

    // A note past the reader export's limit is refused, not read whole;
    // the status line gives the reason first, then the note's name.
    fs::resize_file(f.notes / "big.md", notestore::max_note_bytes + 1);
    app.view = View::List;
    EXPECT_EQ(app.open_note(1), std::nullopt);
    EXPECT_EQ(app.message, "That note could not be opened: it is larger than 16 MiB (big.md)");
    // A refused open leaves the note opened before it in place, so a later save still goes to
    // a.md.
    EXPECT_EQ(app.open_name, "a.md");
    EXPECT_EQ(app.open_note(2), std::nullopt);
    EXPECT_EQ(app.message, "That note could not be opened: it is not UTF-8 text (bad.md)");
}

// A long name is cut in its middle, so the reason and the name's start and
// end fit the status line.
TEST(NotesApp, ALongNameIsShortenedAfterTheReason) {
    Folder f;
    const std::string name = "Minutes of the long meeting about the garden, the shed and the fence.md";
    f.add(name, "x");
    Notes app = f.app();
    ASSERT_EQ(app.notes.size(), 1u);
    fs::resize_file(f.notes / name, notestore::max_note_bytes + 1);
    EXPECT_EQ(app.open_note(0), std::nullopt);
    // The shortened name keeps 13 characters from the start and 14 from the end, with one ellipsis
    // between them, 28 in all. The extension survives because it belongs to the kept end.
    EXPECT_EQ(app.message,
              "That note could not be opened: it is larger than 16 MiB (Minutes of th\u2026d the fence.md)");
}

// A listed note that has become a pipe since the list was drawn is
// refused before anything opens it, with the reason.
TEST(NotesApp, ANoteThatIsNoLongerAFileIsRefusedUnopened) {
    Folder f;
    f.add("a.md", "# Walks\n");
    Notes app = f.app();
    ASSERT_EQ(app.notes.size(), 1u);
    fs::remove(f.notes / "a.md");
    // An ordinary blocking open of a pipe for reading waits until some writer opens it. Were the
    // type not checked first, this test would hang here instead of failing.
    ASSERT_EQ(::mkfifo((f.notes / "a.md").c_str(), 0600), 0);
    EXPECT_EQ(app.open_note(0), std::nullopt);
    EXPECT_EQ(app.message, "That note could not be opened: it is not a regular file (a.md)");
    EXPECT_EQ(app.view, View::List);
}

TEST(NotesApp, SavingNewAndOpenNotes) {
    Folder f;
    // Occupies the name the new note would otherwise be given, so its first save has to look for
    // another.
    f.add("untitled-note.md", "taken");
    Notes app = f.app();
    app.new_note();
    const std::string fresh = notestore::default_note_text();
    // For a note that has no file yet, the untouched starting text and plain white space both
    // count as nothing to save. Opening a new note and leaving it again therefore writes no file.
    EXPECT_FALSE(app.unsaved(fresh));
    EXPECT_FALSE(app.save_if_changed(fresh, 0));
    EXPECT_FALSE(app.unsaved("   \n "));
    EXPECT_FALSE(app.save_if_changed("   \n ", 0));
    EXPECT_EQ(fs::directory_iterator(f.notes)->path().filename(), "untitled-note.md");

    const std::string typed = fresh + "milk";
    EXPECT_TRUE(app.unsaved(typed));
    EXPECT_TRUE(app.save_if_changed(typed, 0));
    // untitled-note.md is taken, so the number 2 is added to the stem. The file already there
    // keeps its text.
    EXPECT_EQ(app.open_name, "untitled-note-2.md");
    EXPECT_EQ(orvell_testing::slurp(f.notes / "untitled-note-2.md"), typed);
    EXPECT_EQ(orvell_testing::slurp(f.notes / "untitled-note.md"), "taken");
    EXPECT_FALSE(app.save_if_changed(typed, 0));  // the same text saves once

    // An open note emptied completely is written as an empty file.
    EXPECT_TRUE(app.unsaved(""));
    EXPECT_TRUE(app.save_if_changed("", 0));
    EXPECT_EQ(fs::file_size(f.notes / "untitled-note-2.md"), 0u);
}

TEST(NotesApp, SavesNeverReplaceAnotherWritersText) {
    Folder f;
    f.add("walk.md", "# Walk\nmine");
    Notes app = f.app();
    // A first save whose name appeared since the list was read takes the
    // next free name.
    app.new_note();
    // Written after the app read its list, so app.notes knows nothing of it. The save must test
    // the name against the folder itself; trusting the list would overwrite this file.
    f.add("shopping.md", "the reader's export");
    ASSERT_TRUE(app.save_if_changed("# Shopping\nbread", 0));
    EXPECT_EQ(app.open_name, "shopping-2.md");
    EXPECT_EQ(orvell_testing::slurp(f.notes / "shopping.md"), "the reader's export");

    // The open note changed on the card since it was read: the edit goes
    // beside it.
    app.refresh(true, kH);
    // The row is looked up by name because the file just saved carries the present time and shifts
    // the order. The loop has no bound of its own and relies on walk.md being listed.
    std::size_t walk = 0;
    while (app.notes[walk].name != "walk.md") ++walk;
    ASSERT_TRUE(app.open_note(walk));
    // Both the text and the time now differ from what open_note read, and the app has not
    // refreshed since.
    f.add("walk.md", "# Walk\nwritten by someone else", 5000);
    ASSERT_TRUE(app.save_if_changed("# Walk\nmine, edited", 0));
    EXPECT_EQ(orvell_testing::slurp(f.notes / "walk.md"), "# Walk\nwritten by someone else");
    EXPECT_EQ(app.open_name, "walk-2.md");
    EXPECT_EQ(orvell_testing::slurp(f.notes / "walk-2.md"), "# Walk\nmine, edited");
    // Later saves of our own go over our own file.
    ASSERT_TRUE(app.save_if_changed("# Walk\nmine, edited twice", 0));
    EXPECT_EQ(app.open_name, "walk-2.md");

    // A save that fails keeps the text unsaved and says why.
    fs::remove_all(f.notes);
    EXPECT_FALSE(app.save_if_changed("# Walk\nlost card", 0));
    EXPECT_TRUE(app.unsaved("# Walk\nlost card"));
    // rfind with position 0 can match only at the very start, so this is a test for a prefix. The
    // system's own reason after it is left open.
    EXPECT_EQ(app.message.rfind("That note could not be saved: ", 0), 0u);
}

TEST(NotesApp, RowItemsRenameAndDelete) {
    Folder f;
    f.add("trip.md", "# Trip\n");
    Notes app = f.app();
    // The first argument is the row and the second the item in that row's menu: 0 renames, 1
    // deletes and 2 says where the note is kept. The answer to 2 depends on stored_on_device.
    app.choose_row_item(0, 2);
    EXPECT_EQ(app.message, "On the card under notes/, and the Wi-Fi share serves that folder.");
    app.stored_on_device = true;
    app.choose_row_item(0, 2);
    EXPECT_EQ(app.message,
              "Turn on Connect over Wi-Fi in Settings, then open Notes in your browser to download this note.");
    // Row 5 does not exist in a list of one, so no dialog opens.
    app.choose_row_item(5, 0);
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::None);

    // The note is opened before it is renamed so that the rename has to carry open_name along with
    // the file.
    ASSERT_TRUE(app.open_note(0));
    app.choose_row_item(0, 0);
    ASSERT_EQ(app.dialog.kind, Dialog::Kind::Rename);
    // A fixable name keeps the dialog with its reason.
    EXPECT_FALSE(app.rename_confirmed("a:b"));
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::Rename);
    EXPECT_EQ(app.dialog_message, "The card cannot store a name containing :");
    EXPECT_TRUE(app.rename_confirmed("Walks"));
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::None);
    EXPECT_EQ(app.dialog_message, "");
    // The typed name had no extension and .md was added. The save that follows goes to the new
    // name; had open_name stayed behind, it would have brought trip.md back.
    EXPECT_EQ(app.open_name, "Walks.md");
    ASSERT_TRUE(app.save_if_changed("# Trip\nmore", 0));
    EXPECT_EQ(orvell_testing::slurp(f.notes / "Walks.md"), "# Trip\nmore");
    EXPECT_FALSE(fs::exists(f.notes / "trip.md"));

    // The list is stale (it still shows trip.md): the rename closes with
    // the reason in the list's message.
    app.choose_row_item(0, 0);
    // True although nothing was renamed: another name could not help a file that is gone, so the
    // dialog closes and the reason moves to message.
    EXPECT_TRUE(app.rename_confirmed("Other"));
    EXPECT_EQ(app.message, "That file is no longer there.");

    app.refresh(true, kH);
    app.choose_row_item(0, 1);
    ASSERT_EQ(app.dialog.kind, Dialog::Kind::Delete);
    EXPECT_TRUE(app.rename_confirmed("ignored"));  // not a rename: untouched
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::Delete);
    app.delete_confirmed();
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::None);
    EXPECT_FALSE(fs::exists(f.notes / "Walks.md"));
    // Deleting the open note also forgets its name and saved text. If saved_text stayed, saving
    // the same words again would look like no change and write nothing.
    EXPECT_EQ(app.open_name, std::nullopt);
    EXPECT_EQ(app.saved_text, "");
    // Saving afterwards makes a new file.
    ASSERT_TRUE(app.save_if_changed("# Trip\nmore", 0));
    // With no open note the name is made afresh from the heading Trip, and trip.md is free again
    // because the note had been renamed before it was deleted.
    EXPECT_EQ(app.open_name, "trip.md");
}

TEST(NotesApp, ReadViewAndTicks) {
    Folder f;
    f.add("list.md", "---\ntitle: 'Jobs'\n---\n\n- [ ] post\n- bread\n");
    Notes app = f.app();
    ASSERT_TRUE(app.open_note(0));
    // The layout is made before read_pages is called, because read_pages takes a height but no
    // width.
    const auto& l = app.layout_read(1264);
    ASSERT_EQ(l.lines.size(), 2u);  // the title block reads as empty lines
    ASSERT_EQ(l.lines[0].marks.size(), 1u);
    EXPECT_EQ(l.lines[0].marks[0].line, 4);
    EXPECT_EQ(app.read_pages(kH), 1u);

    EXPECT_FALSE(app.toggle_task(5, 0));  // not a task: nothing written
    EXPECT_FALSE(app.toggle_task(-1, 0));
    ASSERT_TRUE(app.toggle_task(4, 0));
    // The tick is written to the file at once, and only the character between the brackets
    // changes. The title block and the other item come back byte for byte.
    EXPECT_EQ(orvell_testing::slurp(f.notes / "list.md"), "---\ntitle: 'Jobs'\n---\n\n- [x] post\n- bread\n");
    // The same width is asked for again, so a layout kept from before the tick must not be handed
    // back.
    EXPECT_EQ(app.layout_read(1264).lines[0].marks[0].style, 2);
}

// Edit on a note whose body is past what the editor lays out in time keeps
// the read page and says so there, in place of the page's label, until the
// page turns or the note is left; a paste may not take a body past it.
TEST(NotesActions, ANoteTooLongToEditStaysOnItsReadPage) {
    const std::string head = "---\ntitle: 'Long'\n---\n\n";
    // Lines of the longest the editor takes, up to the whole body's bound.
    std::string body;
    // Each pass adds one full line and its newline while the total still fits. With a line limit
    // of 3 and a body limit of 10, the body would grow to 4 and then 8, leaving 2 to fill. The
    // remainder never exceeds one line, so the run of b's reaches the body limit without breaking
    // the line limit.
    while (body.size() + max_edit_line_bytes + 1 <= max_edit_bytes)
        body += std::string(max_edit_line_bytes, 'a') + "\n";
    // No folder is read here: the text is put in with set_text, and the view is set by hand.
    Notes app(fs::path("/x"), true);
    app.view = View::Read;
    app.set_text(head + body + std::string(max_edit_bytes - body.size(), 'b'));
    EXPECT_TRUE(fits_editor(app.editor_text));  // the head does not count
    EXPECT_TRUE(edit_note(app));
    EXPECT_EQ(app.view, View::Edit);
    EXPECT_TRUE(app.message.empty());
    // One line longer than the editor takes, however short the note.
    EXPECT_FALSE(fits_editor(head + "x\n" + std::string(max_edit_line_bytes + 1, 'c') + "\ny\n"));

    app.view = View::Read;
    // The same text with one more newline. No line gets longer, so only the limit on the whole
    // body can refuse it.
    app.set_text(head + body + std::string(max_edit_bytes - body.size(), 'b') + "\n");
    EXPECT_FALSE(fits_editor(app.editor_text));
    const ViewKey before = app.view_key();
    EXPECT_FALSE(edit_note(app));
    EXPECT_EQ(app.view, View::Read);
    EXPECT_EQ(app.message, "This note is too long to edit here");
    // The view is still Read and only the message is new, which is a change of level 1.
    EXPECT_EQ(ViewKey::change_level(before, app.view_key()), 1);

    // Turning the page brings its label back; back in the list it is gone.
    for (int i = 0; i < 3; ++i) app.set_text(app.editor_text + std::string(300, '\n'));
    app.layout_read(1264);
    ASSERT_GT(app.read_pages(kH), 1u);
    ASSERT_TRUE(turn_page(app, +1, 1264, kH));
    EXPECT_TRUE(app.message.empty());
    // Refused a second time so that the message is there again for back_outside_editor to clear.
    EXPECT_FALSE(edit_note(app));
    EXPECT_TRUE(back_outside_editor(app));
    EXPECT_EQ(app.view, View::List);
    EXPECT_TRUE(app.message.empty());

    EXPECT_TRUE(paste_fits(0, body));
    // The first argument is the size of the body already there. Ten bytes into the last ten fit
    // exactly and eleven do not.
    EXPECT_TRUE(paste_fits(max_edit_bytes - 10, std::string(10, 'p')));
    EXPECT_FALSE(paste_fits(max_edit_bytes - 10, std::string(11, 'p')));
    EXPECT_FALSE(paste_fits(max_edit_bytes + 5, "p"));
    // An empty paste adds nothing, so it passes even where the body is already over the limit.
    EXPECT_TRUE(paste_fits(max_edit_bytes + 5, ""));
    // The limit on one line holds for pasted text too, however much room the body has left.
    EXPECT_FALSE(paste_fits(0, std::string(max_edit_line_bytes + 1, 'p')));
}

TEST(NotesStorage, CardMounted) {
    // dir is the folder setting, with nullopt for none set; mounts is the text of a mounts table;
    // mounted is the answer expected for the pair.
    struct Case {
        std::optional<fs::path> dir;
        std::string mounts;
        bool mounted;
    };
    const std::string card = "/dev/mmcblk0p3 /mnt/onboard vfat rw 0 0\n";
    // With no folder set, the card must be in the table. Only the second field of a line counts
    // and it must match exactly: not the device field, not with a slash added, not as the start of
    // a longer name. A carriage return at the line's end does no harm. A folder elsewhere needs no
    // card, and /mnt/onboardish counts as elsewhere because paths are compared by whole
    // components.
    const Case cases[] = {
        {std::nullopt, card, true},
        {fs::path(""), "", false},
        {fs::path("/somewhere/missing"), "", true},
        {std::nullopt, "/mnt/onboard /x vfat rw 0 0\n", false},
        {std::nullopt, "d /mnt/onboard/ vfat rw 0 0\n", false},
        {std::nullopt, "d /mnt/onboardx vfat rw 0 0\n", false},
        {std::nullopt, "d /mnt/onboard vfat rw 0 0\r\n", true},
        // A notes folder on the card still needs the card.
        {fs::path("/mnt/onboard/velmar-linux/notes"), "", false},
        {fs::path("/mnt/onboard/../onboard/x"), card, true},
        {fs::path("/mnt/onboardish/x"), "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(card_mounted_with(c.dir, c.mounts), c.mounted) << (c.dir ? c.dir->string() : "-") << " " << c.mounts;
}

// The whole check against the kernel's own mounts table, with a card
// mounted and taken away in a private mount namespace.
TEST(NotesStorage, CardMountedReadsTheRealMountsTable) {
    // The order matters. The process first gets its own mount namespace, and only then are all
    // mounts in it made private, so the mounts below do not spread to the rest of the system. Both
    // steps need privileges, hence the skip. The process stays in this namespace after the test.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    // Covers whatever the machine has under /mnt and gives an empty, writable place for the card's
    // mount point.
    ASSERT_EQ(::mount("tmpfs", "/mnt", "tmpfs", 0, "size=64k"), 0);
    fs::create_directories("/mnt/onboard");
    orvell_testing::ScopedEnv unset("VELMAR_NOTES_DIR", std::optional<std::string>());
    // The directory exists but nothing is mounted on it, so finding the path is not enough.
    EXPECT_FALSE(card_mounted());
    ASSERT_EQ(::mount("tmpfs", "/mnt/onboard", "tmpfs", 0, "size=64k"), 0);
    EXPECT_TRUE(card_mounted());
    {
        orvell_testing::ScopedEnv on_card("VELMAR_NOTES_DIR", "/mnt/onboard/velmar-linux/notes");
        EXPECT_TRUE(card_mounted());
        ::umount("/mnt/onboard");
        EXPECT_FALSE(card_mounted());
    }
    // A folder off the card needs no card, so the answer is true although the card was just
    // unmounted.
    orvell_testing::ScopedEnv elsewhere("VELMAR_NOTES_DIR", "/nowhere/notes");
    EXPECT_TRUE(card_mounted());
    // A variable set to nothing is not read as a folder elsewhere; the card is still required, as
    // when the variable is unset.
    orvell_testing::ScopedEnv empty("VELMAR_NOTES_DIR", "");
    EXPECT_FALSE(card_mounted());
    ::umount("/mnt");
}

TEST(NotesStorage, StartupDecision) {
    orvell_testing::TempDir dir;
    // Without the card the folder must not be made, or an empty one would appear under the bare
    // mount point and pass for a card without notes.
    auto absent = startup_storage(false, dir / "notes");
    EXPECT_FALSE(absent.storage_ok);
    EXPECT_EQ(absent.log,
              "/mnt/onboard is not mounted, so there is nothing to list. The page says so rather than showing an "
              "empty folder that looks like a card with no notes on it.");
    EXPECT_FALSE(fs::exists(dir / "notes"));

    // Neither notes nor deep exists yet, so both levels have to be made in one call.
    auto made = startup_storage(true, dir / "notes" / "deep");
    EXPECT_TRUE(made.storage_ok);
    EXPECT_EQ(made.log, std::nullopt);
    EXPECT_TRUE(fs::is_directory(dir / "notes" / "deep"));
    // Started again over a save that never reached its rename: its
    // temporary goes, the notes stay.
    dir.file("notes/deep/" + notestore::temporary_name(2147483646, 0), "# Walk\nhalf a save\n");
    dir.file("notes/deep/walk.md", "# Walk\n");
    EXPECT_TRUE(startup_storage(true, dir / "notes" / "deep").storage_ok);
    // Directory iterators leave out the entries for the directory itself and its parent, so a
    // distance of 1 means that a single file is left.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "notes" / "deep"), fs::directory_iterator{}), 1);
    EXPECT_TRUE(fs::exists(dir / "notes" / "deep" / "walk.md"));

    // A regular file stands where a parent directory is needed. That stops the folder from being
    // made even for root, whom file permissions would not hold back.
    dir.file("file", "x");
    auto refused = startup_storage(true, dir / "file" / "notes");
    EXPECT_FALSE(refused.storage_ok);
    ASSERT_TRUE(refused.log);
    EXPECT_EQ(refused.log->rfind("The notes folder could not be made: ", 0), 0u);

    EXPECT_EQ(storage_notice(true), "Notes storage is unavailable. Return Home and try again.");
    EXPECT_NE(storage_notice(false), storage_notice(true));
    EXPECT_NE(empty_hint(false), empty_hint(true));
}

TEST(NotesActions, ViewKeyLevels) {
    Notes app(fs::path("/x"), true);
    const ViewKey base = app.view_key();
    EXPECT_EQ(ViewKey::change_level(base, app.view_key()), 0);
    // Builds a new Notes for each change and compares it with base, so changes do not add up. This
    // works because two Notes built alike give equal keys, which the line above checks with level
    // 0.
    const auto level = [&](auto change) {
        Notes a(fs::path("/x"), true);
        change(a);
        return ViewKey::change_level(base, a.view_key());
    };
    EXPECT_EQ(level([](Notes& a) { a.view = View::Read; }), 2);
    EXPECT_EQ(level([](Notes& a) { a.storage_ok = false; }), 2);
    EXPECT_EQ(level([](Notes& a) { a.read_page = 1; }), 2);
    EXPECT_EQ(level([](Notes& a) { a.dialog.kind = Dialog::Kind::Delete; }), 2);
    EXPECT_EQ(level([](Notes& a) { a.list_page = 1; }), 1);
    EXPECT_EQ(level([](Notes& a) { a.menu.kind = Menu::Kind::Sort; }), 1);
    EXPECT_EQ(level([](Notes& a) { a.message = "m"; }), 1);
    EXPECT_EQ(level([](Notes& a) { a.set_text("t"); }), 1);
    // No menu is open here, so the index means nothing and must not count as a change. With the
    // row menu open, below, it tells one row from another and gives level 1.
    EXPECT_EQ(level([](Notes& a) { a.menu.index = 3; }), 0);  // counts only for the row menu
    Notes row(fs::path("/x"), true);
    row.menu = {Menu::Kind::Row, 1};
    Notes row2 = row;
    row2.menu.index = 2;
    EXPECT_EQ(ViewKey::change_level(row.view_key(), row2.view_key()), 1);
}

TEST(NotesActions, MenusRowsAndKeys) {
    Folder f;
    f.add("a.md", "a");
    Notes app = f.app();
    // A negative row becomes 0 when the action is made, while a page keeps its sign; go_to_page
    // holds it in range later.
    EXPECT_EQ(make_action(ActionKind::OpenNote, -3), (Action{ActionKind::OpenNote, 0}));
    EXPECT_EQ(make_action(ActionKind::GoToPage, -3), (Action{ActionKind::GoToPage, -3}));
    ActionQueue queue;
    queue.push(make_action(ActionKind::OpenRowMenu, -1));
    queue.push(make_action(ActionKind::Back));
    EXPECT_EQ(queue.pop(), (Action{ActionKind::OpenRowMenu, 0}));
    // Actions come out in the order they went in. One pushed between two pops waits behind Back,
    // which was already in the queue.
    queue.push(make_action(ActionKind::ToggleTask, 7));  // raised while handling
    EXPECT_EQ(queue.pop(), (Action{ActionKind::Back, 0}));
    EXPECT_EQ(queue.pop(), (Action{ActionKind::ToggleTask, 7}));
    EXPECT_EQ(queue.pop(), std::nullopt);

    app.message = "old";
    // There is only one note, so row 4 opens no menu, but the old message is cleared all the same.
    // A negative row, below, is taken as row 0.
    open_row_menu(app, 4, kH);
    EXPECT_EQ(app.menu.kind, Menu::Kind::None);
    EXPECT_EQ(app.message, "");
    open_row_menu(app, -1, kH);
    EXPECT_EQ(app.menu, (Menu{Menu::Kind::Row, 0}));
    // Item 0 of the row menu opens the rename dialog. The choice hands the caller the text to put
    // in the dialog's field; the dialog itself is part of the app's state.
    auto choice = choose_menu_item(app, 0);
    EXPECT_EQ(choice.dialog_text, "a.md");
    EXPECT_TRUE(choice.arm_inhibit);
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::Rename);
    EXPECT_EQ(enter_label(app.dialog), "Rename");
    cancel_dialog(app);
    EXPECT_EQ(enter_label(app.dialog), "Return");

    open_more_menu(app);
    // An index below 0 is taken as the first item, which in this menu starts a new note.
    EXPECT_TRUE(choose_menu_item(app, -2).new_note);
    EXPECT_EQ(app.view, View::Edit);
    EXPECT_EQ(app.menu.kind, Menu::Kind::None);

    EXPECT_EQ(command_key(1), (CommandKey{"Z", true, true}));
    EXPECT_EQ(command_key(4), (CommandKey{"a", true, false}));
    // Command 5 sends no key combination; editor_command uses it to show and hide the on-screen
    // keys.
    EXPECT_EQ(command_key(5), std::nullopt);
}

TEST(NotesActions, AutosaveFallsDueTwoSecondsAfterTheLastEditAtMostThirtyAfterTheFirst) {
    Autosave a;
    const Instant t0{};
    for (int s = 0; s <= 40; ++s) {
        a.edited(t0 + std::chrono::seconds(s));
        // An edit at second 10 is due at 12 and one at 28 at 30. The edit at 29 would give 31 but
        // is held at 30, and so is each later one, so steady typing cannot put the save off for
        // ever.
        const auto want = std::min(s + 2, 30);
        EXPECT_EQ(*a.due, t0 + std::chrono::seconds(want)) << s;
    }
    EXPECT_TRUE(a.is_due(t0 + std::chrono::seconds(30)));
    a.clear();
    EXPECT_FALSE(a.is_due(t0 + std::chrono::seconds(99)));
}

TEST(NotesActions, LeavingTheEditorAndRetitling) {
    Folder f;
    Notes app = f.app();
    Autosave autosave;
    // Stands in for the check of the card, so the test does not depend on what is mounted on the
    // machine.
    const Mounted mounted = [] { return true; };
    app.new_note();
    // Leaves an autosave pending, so that leave_editor has something to cancel once it has saved.
    autosave.edited(Instant{});
    auto left = leave_editor(app, "# Plan\nsteps", 0, autosave, mounted, kH);
    EXPECT_TRUE(left.left);
    EXPECT_EQ(app.view, View::Read);
    EXPECT_FALSE(autosave.due);
    ASSERT_EQ(app.notes.size(), 1u);  // reloaded after the write
    // The heading line does not count: only "steps" is a word of the body.
    EXPECT_EQ(autosave_status(app, "# Plan\nsteps"), "Saved \u00b7 1 word");

    // A title on two lines keeps the dialog with the store's reason.
    auto field = edit_title(app, app.editor_text);
    EXPECT_EQ(field, "Plan");
    auto bad = confirm_dialog(app, "a\nb", 0, autosave, mounted, kH);
    EXPECT_FALSE(bad.closed);
    EXPECT_EQ(app.dialog.kind, Dialog::Kind::Title);
    EXPECT_EQ(app.dialog_message, "Enter a title on one line.");
    auto good = confirm_dialog(app, "Big plan", 0, autosave, mounted, kH);
    ASSERT_TRUE(good.closed);
    ASSERT_TRUE(good.editor_text);
    // A new title rewrites the note's text, so the app, the returned editor text and the file must
    // all agree. An editor left with the old text would put the old title back at its next save.
    EXPECT_EQ(app.editor_text, *good.editor_text);
    EXPECT_EQ(app.title, "Big plan");
    EXPECT_EQ(orvell_testing::slurp(f.notes / *app.open_name), *good.editor_text);

    // Back in the editor with text that cannot be saved stays there.
    EXPECT_TRUE(edit_note(app));
    fs::remove_all(f.notes);
    auto stuck = leave_editor(app, "# Plan\nlost", 0, autosave, mounted, kH);
    EXPECT_FALSE(stuck.left);
    EXPECT_EQ(app.view, View::Edit);
    ASSERT_TRUE(stuck.status);
    EXPECT_EQ(stuck.status->rfind("Not saved: That note could not be saved: ", 0), 0u) << *stuck.status;
    // Text that is still unsaved after a failed save gets the failure again as its status, not a
    // plain note of unsaved changes.
    EXPECT_EQ(autosave_status(app, "# Plan\nlost"), *stuck.status);
    app.view = View::Read;
    EXPECT_TRUE(back_outside_editor(app));
    EXPECT_EQ(app.view, View::List);
    // The list is the outermost view, so there is nowhere left to go back to.
    EXPECT_FALSE(back_outside_editor(app));
}

// Runs a shell command and returns what it wrote to standard output. A non-zero exit is recorded
// as a failure of the test, but the output is returned all the same; a pipe that cannot be opened
// gives an empty string.
std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // Reads until the stream ends before pclose, so the command is not cut off while it is still
    // writing. Appending by count keeps any zero bytes.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    EXPECT_EQ(pclose(p), 0) << cmd;
    return out;
}

// Titles the app writes read back as the same titles in pandoc's YAML and
// as Markdown in cmark, and new notes' dated names agree with date(1).
TEST(NotesWorld, PandocReadsTheTitlesTheAppWrites) {
    if (std::system("command -v pandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pandoc";
    Folder f;
    Notes app = f.app();
    Autosave autosave;
    const Mounted mounted = [] { return true; };
    // The template prints the title alone, so pandoc's whole output is the title it read and a
    // newline.
    const auto tpl = f.dir.file("title.tpl", "$title$\n");
    // Each title would break careless YAML in its own way: an apostrophe ends a single-quoted
    // string unless doubled, a colon and space can start a mapping, and the last mixes both kinds
    // of quotes with letters outside ASCII.
    for (const std::string title : {"It's mine", "Notes: day one", "\u00c9t\u00e9 '24 -- \"quoted\""}) {
        app.new_note();
        ASSERT_TRUE(app.save_if_changed(notestore::default_note_text() + "body\n", 0));
        app.view = View::Read;
        edit_title(app, app.saved_text);
        ASSERT_TRUE(confirm_dialog(app, title, 0, autosave, mounted, kH).closed) << app.dialog_message;
        EXPECT_EQ(app.title, title);
        // With smart switched off pandoc leaves straight quotes and double hyphens as they are;
        // otherwise the comparison would fail on its typography.
        const std::string got = run("pandoc -f markdown-smart -t plain --template='" + tpl.string() + "' '" +
                                    (f.notes / *app.open_name).string() + "'");
        EXPECT_EQ(got, title + "\n") << *app.open_name;
        // cmark, which knows no front matter, still reads the note as
        // Markdown: the body as its paragraph after the title block.
        if (std::system("command -v cmark >/dev/null 2>&1") == 0) {
            const std::string html = run("cmark '" + (f.notes / *app.open_name).string() + "'");
            EXPECT_NE(html.find("<p>body</p>"), std::string::npos) << html;
            // To cmark the first "---" is a rule, and the title line with "---" beneath it is a
            // second-level heading. That is why the page starts with <hr /> and an <h2>.
            EXPECT_EQ(html.rfind("<hr />\n<h2>title: ", 0), 0u) << html;
        }
    }
    // The epoch, a date between, and the last second of 2099. 1700000000 gives
    // note-2023-11-14-2213, which is right only in UTC.
    for (std::uint64_t t : {0ull, 1700000000ull, 4102444799ull}) {
        EXPECT_EQ(notestore::dated_stem(t) + "\n", run("date -u -d @" + std::to_string(t) + " +note-%Y-%m-%d-%H%M"));
    }
}

// The Markdown files under /usr/share/doc as a notes folder: listed,
// opened, laid out and paged inside the page.
TEST(NotesWorld, DebianDocsAsANotesFolder) {
    const fs::path folder = "/usr/share/doc/python3-pip/html/topics";
    if (!fs::is_directory(folder)) GTEST_SKIP() << "no " << folder;
    Notes app(folder, true);
    app.refresh(true, kH);
    ASSERT_FALSE(app.notes.empty());
    for (std::size_t i = 0; i < app.notes.size(); ++i) {
        app.view = View::List;
        ASSERT_TRUE(app.open_note(i)) << app.message;
        const auto& layout = app.layout_read(1264);
        const auto& starts = app.read_page_starts(kH);
        std::size_t runs = 0;
        for (std::size_t p = 0; p < starts.size(); ++p) {
            auto items = notesread::page_items(layout, starts, p);
            for (const auto& r : items.runs) {
                EXPECT_GE(r.y, notesread::kPageTop);
                // At this height a run may reach down to 1313 below kPageTop, from 1680 - 247 -
                // 120. The 0.01 allows for float rounding.
                EXPECT_LE(r.y + r.height, notesread::kPageTop + (kH - 247 - 120) + 0.01f) << app.notes[i].name;
                // Ink stays inside the column; a trailing space may hang out.
                std::string_view ink = r.text;
                while (ink.ends_with(' ')) ink.remove_suffix(1);
                EXPECT_LE(r.x + notesread::text_width(ink, r.style), 1200.01f) << r.text;
            }
            runs += items.runs.size();
        }
        // A layout without any runs would pass every check inside the loops, so at least one is
        // required.
        EXPECT_GT(runs, 0u) << app.notes[i].name;
        // The title shown in the list and the one found when the note is opened must be the same.
        EXPECT_EQ(app.title, app.notes[i].title);
    }
}

#ifdef VELMAR_READER
// The real reader's export of a book's highlights lands in the notes folder,
// which lists it; the user's own words, saved by this app outside the
// export's markers, stay through the reader's next export of the book.
TEST(NotesWorld, ReaderExportKeepsTheUsersText) {
    if (std::system("command -v pandoc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no pandoc";
    const fs::path serif = "/usr/share/fonts/truetype/noto/NotoSerif-Regular.ttf";
    if (!fs::exists(serif)) GTEST_SKIP() << "fonts-noto-core is needed";
    Folder f;
    const fs::path book = f.dir / "book.epub";
    std::string body = "# One\n\n";
    for (int p = 0; p < 12; ++p)
        body += "The lantern by the harbour in the morning light, paragraph " + std::to_string(p) + ".\n\n";
    f.dir.file("book.md", body);
    // The title and author given here return in the name of the exported note, "Made Here - Pan
    // Doc.md".
    run("pandoc -o '" + book.string() + "' --metadata title='Made Here' --metadata author='Pan Doc' '" +
        (f.dir / "book.md").string() + "'");
    ASSERT_TRUE(fs::exists(book));
    fs::create_directories(f.dir / "fonts");
    fs::create_directories(f.dir / "card");
    fs::create_directories(f.dir / "state");
    fs::create_symlink(serif, f.dir / "fonts/NotoSerif-Regular.ttf");
    // Assignments in front of a shell command hold for that command alone. They keep the reader's
    // state and data inside the temporary directory, and the trailing space parts them from the
    // program's name.
    const std::string env = "VELMAR_READER_FONTS='" + (f.dir / "fonts").string() + "' VELMAR_READER_DATA='" +
                            CRENGINE_DATA_DIR + "' VELMAR_READER_CARD_FONTS='" + (f.dir / "card").string() +
                            "' VELMAR_READER_STATE_DIR='" + (f.dir / "state").string() + "' VELMAR_DATA_DIR='" +
                            (f.dir / "readerdata").string() + "' ";
    // True when the reader exits with 0. Called again later, it exports the same book into the
    // same folder.
    const auto export_book = [&] {
        const std::string cmd = env + "'" + VELMAR_READER + "' --export-notes '" + book.string() + "' '" +
                                f.notes.string() + "' >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    };
    // A highlight at the start of the chapter's first paragraph, in the
    // engine's own position words for the book's spine.
    bool exported = false;
    // It is not known beforehand which fragment holds the chapter or which form of position the
    // reader accepts, so up to 4 x 3 = 12 are tried. Each try saves a list holding just its own
    // annotation. The break leaves the inner loop, and exported then ends the outer one.
    for (int frag = 1; frag <= 4 && !exported; ++frag)
        for (const char* in : {"/body/section/p[1]/text().0", "/body/section/p[1].0", "/body/p[1]/text().0"}) {
            orvell_records::notes::Annotation a;
            a.start = a.end = "/body/DocFragment[" + std::to_string(frag) + "]" + in;
            a.created = 1700000000;
            a.passage = "The lantern by the harbour";
            ASSERT_TRUE(orvell_records::store::save_notes_in(f.dir / "readerdata", book.string(), {a}));
            if ((exported = export_book())) break;
        }
    ASSERT_TRUE(exported) << "the reader exported no position of the book";
    Notes app = f.app();
    ASSERT_EQ(app.notes.size(), 1u);
    EXPECT_EQ(app.notes[0].name, "Made Here - Pan Doc.md");
    ASSERT_TRUE(app.open_note(0)) << app.message;
    const std::string exported_text = app.editor_text;
    EXPECT_NE(exported_text.find("The lantern by the harbour"), std::string::npos) << exported_text;
    // The user's thoughts after the export's end marker, saved as the app
    // saves any edit.
    const std::string mine = exported_text + "\nMy own thoughts on the harbour.\n";
    ASSERT_TRUE(app.save_if_changed(mine, 1700000100)) << app.message;
    ASSERT_EQ(orvell_testing::slurp(f.notes / "Made Here - Pan Doc.md"), mine);

    orvell_records::notes::Annotation more;
    // Takes the position of the annotation that was just exported, since that one is known to work
    // for this book.
    more.start = more.end = orvell_records::store::load_notes_in(f.dir / "readerdata", book.string()).at(0).start;
    more.created = 1700000200;
    more.passage = "in the morning light";
    auto both = orvell_records::store::load_notes_in(f.dir / "readerdata", book.string());
    // The list is loaded and extended because save_notes_in is given the book's whole list; saving
    // more alone would not include the first highlight.
    both.push_back(more);
    ASSERT_TRUE(orvell_records::store::save_notes_in(f.dir / "readerdata", book.string(), both));
    ASSERT_TRUE(export_book());
    const std::string again = orvell_testing::slurp(f.notes / "Made Here - Pan Doc.md");
    EXPECT_NE(again.find("My own thoughts on the harbour."), std::string::npos) << again;
    EXPECT_NE(again.find("in the morning light"), std::string::npos) << again;
    app.refresh(true, kH);
    // Still one note: the second export updated the file and did not put another beside it.
    ASSERT_EQ(app.notes.size(), 1u);
}
#endif

// Killed at any moment of saving, a note holds its old or its new text
// whole, and nothing half-written is listed.
TEST(NotesWorld, SigkillWhileSavingLeavesEveryNoteWhole) {
    Folder f;
    // The two texts differ greatly in size. Writing the 300 KiB one takes long enough for a kill
    // to land inside it, and a piece of it equals neither text.
    const std::string a = "# Plan\n" + std::string(100, 'a');
    const std::string b = "# Plan\n" + std::string(300 * 1024, 'b');
    f.add("plan.md", a);
    // A fixed seed gives the same delays on each run, though the moment a kill lands still depends
    // on the scheduler.
    std::mt19937 rng(7);
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves only by _exit or by the signal. Returning from here would run the rest
        // of the test and the destructor of f in a second process, on the directory the parent is
        // still using.
        if (child == 0) {
            // Its "saved" lines would drown the test's own output.
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
            Notes app(f.notes, true);
            app.refresh(true, kH);
            if (!app.open_note(0)) ::_exit(2);
            for (;;) {
                // saved_text follows each successful save, so the two texts take turns and there
                // is always a change to write.
                if (!app.save_if_changed(app.saved_text == a ? b : a, 0)) ::_exit(3);
            }
        }
        ::usleep(std::uniform_int_distribution<int>(0, 8000)(rng));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // Waiting first makes sure that the child is gone before the file is read. Exit codes 2
        // and 3 mean that opening or saving failed on its own, and then the round proved nothing
        // about the kill.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver stopped on its own: " << status;
        const std::string now = orvell_testing::slurp(f.notes / "plan.md");
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
        auto listed = notestore::list_notes(f.notes);
        ASSERT_TRUE(listed);
        // A kill before the rename can leave a temporary on disk; the list must pass over it and
        // show the one note.
        ASSERT_EQ(listed->size(), 1u);
        EXPECT_EQ((*listed)[0].name, "plan.md");
    }
}

// A full card: the save fails with the system's words, the old text stays
// and no temporary is left behind.
TEST(NotesWorld, AFullFolderKeepsTheOldText) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    Folder f;
    // Mounted before the note is added, because a mount hides whatever the folder held. 64 KiB
    // takes the short note but not the 200 KiB one written later.
    ASSERT_EQ(::mount("tmpfs", f.notes.c_str(), "tmpfs", 0, "size=64k"), 0);
    const std::string old = "# Plan\nthe old text\n";
    f.add("plan.md", old);
    Notes app = f.app();
    ASSERT_TRUE(app.open_note(0));
    const std::string big = "# Plan\n" + std::string(200 * 1024, 'x');
    EXPECT_FALSE(app.save_if_changed(big, 0));
    EXPECT_EQ(app.message, "That note could not be saved: No space left on device (os error 28)");
    // The editor's autosave says so and keeps the editor.
    Editor e;
    text_edited(e, Instant{});
    // True means that a save was tried, not that it worked; the outcome is in the editor's status.
    ASSERT_TRUE(autosave_if_due(
        app, e, big, Instant{} + std::chrono::seconds(2), 0, [] { return true; }, kH));
    EXPECT_EQ(e.status, "Not saved: That note could not be saved: No space left on device (os error 28)");
    EXPECT_EQ(orvell_testing::slurp(f.notes / "plan.md"), old);
    std::size_t entries = 0;
    for (const auto& e : fs::directory_iterator(f.notes)) {
        EXPECT_EQ(e.path().filename(), "plan.md");
        ++entries;
    }
    // Any temporary from the two failed saves would be counted here.
    EXPECT_EQ(entries, 1u);
    ::umount(f.notes.c_str());
}

// ---- The editor and the keyboards ------------------------------------------

TEST(NotesEditor, WordsAndWhatTheFieldTakes) {
    struct Words {
        const char* text;
        std::size_t words;
    };
    // The no-break, ideographic and thin spaces and the line separator all part words. A dash
    // standing alone between spaces counts as one, so the fifth text has three.
    for (const Words w : {Words{"", 0}, Words{"one", 1}, Words{"a  b\tc\n", 3}, Words{"a\u00a0b\u3000c\u2009d", 4},
                          Words{"\u00e9t\u00e9 \u2014 ok", 3}, Words{" \n\u2028 ", 0}})
        EXPECT_EQ(word_count(w.text), w.words) << w.text;

    struct Load {
        std::string text, head, body, status;
    };
    const std::string fresh = notestore::default_note_text();
    // The head is the title block or the first heading with the blank line after it, and the body
    // is what the editor's field holds. Only the body's words are counted: "# One" adds none.
    for (const Load& l : {
             Load{"---\ntitle: 'Plan'\n---\n\nBuy seeds.\n", "---\ntitle: 'Plan'\n---\n\n", "Buy seeds.\n",
                  "Saved \u00b7 2 words"},
             Load{"just words here\n", "", "just words here\n", "Saved \u00b7 3 words"},
             Load{"# One\n\nword", "# One\n\n", "word", "Saved \u00b7 1 word"},
         }) {
        const EditorLoad got = load_editor(l.text);
        EXPECT_EQ(got.head, l.head) << l.text;
        EXPECT_EQ(got.body, l.body) << l.text;
        EXPECT_EQ(got.status, l.status) << l.text;
        // The two parts must join into exactly the text that was loaded, or opening and saving a
        // note would alter it.
        EXPECT_EQ(got.head + got.body, l.text);
    }
    // An empty text is given the starting text of a new note instead.
    const EditorLoad empty = load_editor("");
    EXPECT_EQ(empty.head + empty.body, fresh);
}

TEST(NotesEditor, KeysFlashCommandsAndKeyboards) {
    struct Place {
        float w, h, top;
    };
    for (const Place p : {Place{1264, 1680, 1160}, Place{1680, 1264, 888}, Place{1404, 1872, 1352}})
        EXPECT_EQ(keyboard_y(p.w, p.h), p.top) << p.w << "x" << p.h;

    Editor e;
    e.keys = make_keyboard("Return", 1680, 1264);
    EXPECT_EQ(e.keys.row_height, 84u);
    const auto caps = e.keys.caps();
    // The size of the list serves as "not found", and the assertions after the loop check that
    // both keys turned up.
    std::size_t q = caps.size(), shift = caps.size();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (caps[i].text == "q") q = i;
        if (caps[i].kind == velmar_ui::keyboard::Kind::Shift) shift = i;
    }
    ASSERT_LT(q, caps.size());
    ASSERT_LT(shift, caps.size());
    const Instant t0{};
    EXPECT_EQ(key_tapped(e, static_cast<std::int32_t>(q), t0).text, "q");
    EXPECT_EQ(e.highlighted, q);
    EXPECT_FALSE(highlight_expired(e, t0 + std::chrono::milliseconds(249)));
    // The flash lasts 250 ms. The call that finds it over clears it and returns true once; later
    // calls return false until another key is pressed.
    EXPECT_TRUE(highlight_expired(e, t0 + std::chrono::milliseconds(250)));
    EXPECT_FALSE(e.highlighted);
    EXPECT_FALSE(highlight_expired(e, t0 + std::chrono::seconds(9)));
    // A press that only changes the keys shows none flashed, and is still
    // drawn again after 250 ms.
    EXPECT_TRUE(key_tapped(e, static_cast<std::int32_t>(shift), t0).relayout);
    EXPECT_FALSE(e.highlighted);
    EXPECT_TRUE(highlight_expired(e, t0 + std::chrono::milliseconds(300)));
    // The same position now gives a capital, so the press of shift changed the keys without moving
    // them.
    EXPECT_EQ(key_tapped(e, static_cast<std::int32_t>(q), t0).text, "Q");

    EXPECT_EQ(editor_command(e, 0).key, command_key(0));
    EXPECT_TRUE(editor_command(e, 2).copy);
    EXPECT_TRUE(editor_command(e, 3).paste);
    // This check also runs the command, which moves the layout on to UK. The next call brings it
    // round to US.
    EXPECT_FALSE(editor_command(e, 6).key);
    EXPECT_EQ(e.layout_label(), "UK");
    (void)editor_command(e, 6);
    EXPECT_EQ(e.layout_label(), "US");
    (void)editor_command(e, 5);
    EXPECT_FALSE(e.keys_shown);
    (void)editor_command(e, 5);
    EXPECT_TRUE(e.keys_shown);

    // Plugged: the layout button and no on-screen keys; pulled: back.
    EXPECT_FALSE(keyboard_attached(e, false));
    EXPECT_TRUE(keyboard_attached(e, true));
    EXPECT_TRUE(e.has_keyboard);
    EXPECT_FALSE(e.keys_shown);
    EXPECT_FALSE(keyboard_attached(e, true));
    EXPECT_TRUE(keyboard_attached(e, false));
    EXPECT_TRUE(e.keys_shown);
}

// The autosave writes when due and only then; a save that cannot be made
// keeps the editor open and says why; the sleep's save is the editor's.
TEST(NotesEditor, AutosaveAndTheSleepSave) {
    Folder f;
    Notes app = f.app();
    Editor e;
    const Mounted mounted = [] { return true; };
    app.new_note();
    const EditorLoad fresh = load_editor("");
    // The head is kept apart from the field, so a save has to be given the head and the field's
    // text together.
    e.head = fresh.head;
    const Instant t0{};
    const std::string text = e.head + "Buy seeds";
    text_edited(e, t0);
    EXPECT_EQ(e.status, "Unsaved changes");
    // The edit at 0 falls due at 2 s. At 1999 ms the call does nothing, and the list stays empty.
    EXPECT_FALSE(autosave_if_due(app, e, text, t0 + std::chrono::milliseconds(1999), 0, mounted, kH));
    EXPECT_TRUE(app.notes.empty());
    ASSERT_TRUE(autosave_if_due(app, e, text, t0 + std::chrono::seconds(2), 0, mounted, kH));
    ASSERT_EQ(app.notes.size(), 1u);
    ASSERT_TRUE(app.open_name);
    EXPECT_EQ(orvell_testing::slurp(f.notes / *app.open_name), text);
    EXPECT_EQ(e.status, "Saved \u00b7 2 words");
    EXPECT_FALSE(e.autosave.due);

    text_edited(e, t0 + std::chrono::seconds(5));
    fs::remove_all(f.notes);
    ASSERT_TRUE(autosave_if_due(app, e, text + " and bulbs", t0 + std::chrono::seconds(7), 0, mounted, kH));
    EXPECT_EQ(e.status.rfind("Not saved: That note could not be saved: ", 0), 0u) << e.status;
    EXPECT_EQ(app.view, View::Edit);

    fs::create_directories(f.notes);
    text_edited(e, t0 + std::chrono::seconds(8));
    // The save before sleep does not wait for the due time: the edit at 8 s would be due at 10 s,
    // yet it is written at once and the pending autosave is cancelled.
    EXPECT_TRUE(save_before_sleep(app, e, text + " and bulbs", 0));
    EXPECT_FALSE(e.autosave.due);
    EXPECT_EQ(orvell_testing::slurp(f.notes / *app.open_name), text + " and bulbs");
    app.view = View::Read;
    // Outside the editor there is nothing to save before sleep, so even differing text is left
    // alone.
    EXPECT_FALSE(save_before_sleep(app, e, text + " lost", 0));
}

}  // namespace
}  // namespace velmar_notes
