#include "game/actions.h"
#include "game/askfile.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace vf = velmar_files;
namespace fs = std::filesystem;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using K = vf::FilesEvent::Kind;
using E = vf::FilesEvent;

namespace {

struct App {
    TempDir dir;
    vf::Files files;
    vf::Context context;
    vf::Effects effects;

    App() {
        put(dir / "card/Books/b.epub", "book");
        put(dir / "card/Books/notes.pdf", "pdf");
        put(dir / "card/Books/Full/inside", "x");
        fs::create_directories(dir / "card/Empty");
        files.browser = vf::make_browser(dir / "card");
        velmar_ui::apps::App reader;
        reader.name = "Reader";
        reader.opens = {"epub"};
        context.apps = {velmar_ui::apps::terminal(), reader};
    }
    vf::Browser& b() { return files.browser; }
    fs::path card() const { return dir / "card"; }
    void run(std::vector<E> events) {
        effects = {};
        vf::carry_out_all(files, context, events, effects);
    }
    int row(std::string_view name) const {
        for (std::size_t i = 0; i < files.browser.entries.size(); ++i) {
            if (files.browser.entries[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }
};

}  // namespace

TEST(Actions, OpeningRowsAndLeaving) {
    App a;
    a.run({E::open(a.row("Books"))});
    EXPECT_EQ(a.b().folder, a.card() / "Books");
    a.run({E::open(a.row("notes.pdf"))});
    EXPECT_EQ(a.b().notice, "Nothing installed can open that file.");
    EXPECT_FALSE(a.files.leave);
    // The book tapped is the one handed over; what was queued behind it is dropped.
    a.run({E::open(a.row("b.epub")), E::of(K::back_pressed), E::of(K::overflow_pressed)});
    EXPECT_EQ(a.files.pending_open, a.card() / "Books/b.epub");
    EXPECT_TRUE(a.files.leave);
    EXPECT_EQ(a.b().folder, a.card() / "Books");
    EXPECT_EQ(a.b().menu.kind, vf::Menu::Kind::None);

    App up;
    up.run({E::open(up.row("Books")), E::of(K::back_pressed)});
    EXPECT_EQ(up.b().folder, up.card());
    EXPECT_FALSE(up.files.leave);
    up.run({E::of(K::back_pressed)});
    EXPECT_TRUE(up.files.leave);  // at the root the program closes
    EXPECT_FALSE(up.files.pending_open);
}

TEST(Actions, RenameSheet) {
    App a;
    a.run({E::open(a.row("Books"))});
    a.run({E::row_menu(a.row("b.epub")), E::of(K::menu_chosen, 0)});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Rename);
    EXPECT_EQ(a.effects.sheet_text, "b.epub");
    EXPECT_TRUE(a.effects.publish_keys);
    EXPECT_EQ(a.files.keyboard.label, "Rename");

    // A clash keeps the sheet with its problem line; the log names both.
    std::vector<std::string> lines = orvell_testing::said([&] { a.run({E::confirmed("NOTES.pdf")}); });
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Rename);
    EXPECT_EQ(a.b().problem, "There is already something here with that name.");
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "velmar-files: \"b.epub\" was not renamed: \"There is already something here with that name.\""}));
    lines = orvell_testing::said([&] { a.run({E::confirmed("Renamed.epub")}); });
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);
    EXPECT_EQ(a.b().problem, "");
    EXPECT_EQ(slurp(a.card() / "Books/Renamed.epub"), "book");
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-files: renamed \"b.epub\" to \"Renamed.epub\" in " +
                                               (a.card() / "Books").native()}));
    EXPECT_GE(a.row("Renamed.epub"), 0);
    EXPECT_TRUE(a.effects.end_inhibit);

    // The file changed behind the sheet: the notice, the sheet gone.
    a.run({E::row_menu(a.row("Renamed.epub")), E::of(K::menu_chosen, 0)});
    put(a.card() / "Books/Renamed.epub", "rewritten meanwhile");
    a.run({E::confirmed("Again.epub")});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);
    EXPECT_EQ(a.b().notice, "That file changed since the list was drawn. Nothing was renamed.");
    EXPECT_TRUE(fs::exists(a.card() / "Books/Renamed.epub"));
}

TEST(Actions, NewFolderDeleteDetailsAndHidden) {
    App a;
    a.run({E::of(K::overflow_pressed), E::of(K::menu_chosen, 0)});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::NewFolder);
    EXPECT_TRUE(a.effects.arm_inhibit);
    EXPECT_EQ(a.effects.sheet_text, "");
    EXPECT_EQ(a.files.keyboard.label, "Make");
    a.run({E::confirmed("Books")});
    EXPECT_EQ(a.b().problem, "Something with that name is already there.");
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::NewFolder);
    a.run({E::confirmed("Fresh")});
    EXPECT_TRUE(fs::is_directory(a.card() / "Fresh"));
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);

    // Deleting: an empty folder goes, a full one stays with its sentence.
    a.run({E::row_menu(a.row("Fresh")), E::of(K::menu_chosen, 2)});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Delete);
    a.run({E::confirmed("")});
    EXPECT_FALSE(fs::exists(a.card() / "Fresh"));
    a.run({E::open(a.row("Books"))});
    std::vector<std::string> lines = orvell_testing::said([&] {
        a.run({E::row_menu(a.row("Full")), E::of(K::menu_chosen, 2), E::confirmed("")});
    });
    EXPECT_EQ(a.b().notice, "That folder still has things in it.");
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-files: " + (a.card() / "Books/Full").native() +
                                               " was not deleted: NotEmpty"}));

    // Details: confirming re-reads and keeps the sheet.
    a.run({E::row_menu(a.row("b.epub")), E::of(K::menu_chosen, 3)});
    ASSERT_EQ(a.b().sheet.details.size(), 4u);
    EXPECT_EQ(a.b().sheet.details[0].value, "EPUB file");
    const auto generation = a.b().generation;
    a.run({E::confirmed("")});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Details);
    EXPECT_EQ(a.b().generation, generation + 1);
    a.run({E::of(K::sheet_closed)});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);

    // Hidden names: page 0 of the new listing.
    for (int i = 0; i < 22; ++i) put(a.card() / "Books" / (".h" + std::to_string(i)), "");
    a.run({E::of(K::page_chosen, 0)});
    a.run({E::of(K::overflow_pressed), E::of(K::menu_chosen, 1)});
    EXPECT_TRUE(a.b().show_hidden);
    EXPECT_EQ(vf::pages(a.b()), 4u);
    a.run({E::of(K::page_chosen, 3)});
    EXPECT_EQ(a.b().page, 3u);
    a.run({E::of(K::page_chosen, 5)});
    EXPECT_EQ(a.b().page, 3u);
    a.run({E::of(K::overflow_pressed), E::of(K::menu_chosen, 1)});
    EXPECT_EQ(a.b().page, 0u);
    EXPECT_EQ(vf::pages(a.b()), 1u);
    // A menu item beyond the list only closes the menu.
    a.run({E::of(K::overflow_pressed), E::of(K::menu_chosen, 7)});
    EXPECT_EQ(a.b().menu.kind, vf::Menu::Kind::None);
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);
}

TEST(Actions, MoveSheet) {
    App a;
    a.run({E::open(a.row("Books"))});
    a.run({E::row_menu(a.row("b.epub")), E::of(K::menu_chosen, 1)});
    ASSERT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Move);
    const auto& tree = a.b().sheet.tree;
    std::vector<std::string> labels;
    for (const auto& t : tree) labels.push_back(t.label + (t.here ? " (here)" : ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"Books", "Books/Books (here)", "Books/Books/Full", "Books/Empty"}));
    a.run({E::move_chosen(1, 0)});  // "Here now" keeps the sheet
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Move);
    a.run({E::move_chosen(3, 0)});
    EXPECT_EQ(a.b().notice, "");
    EXPECT_EQ(slurp(a.card() / "Empty/b.epub"), "book");
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);

    // The row went away while the sheet was open.
    a.run({E::row_menu(a.row("notes.pdf")), E::of(K::menu_chosen, 1)});
    fs::remove(a.card() / "Books/notes.pdf");
    fs::remove_all(a.card() / "Books/Full");
    vf::reread(a.b());
    a.run({E::move_chosen(3, 0)});
    EXPECT_EQ(a.b().notice, "That file is no longer listed.");
}

// A folder's Move page offers neither the folder nor anything inside it
// (moving there would make the system refuse with EINVAL); a tap on the
// row's own folder puts the page back on the page the window showed.
TEST(Actions, AFoldersMovePageLeavesItselfOut) {
    App a;
    put(a.card() / "Books/Full/Deeper/x", "x");
    vf::reread(a.b());
    a.run({E::open(a.row("Books"))});
    a.run({E::row_menu(a.row("Full")), E::of(K::menu_chosen, 1)});
    ASSERT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Move);
    std::vector<std::string> labels;
    for (const auto& t : a.b().sheet.tree) labels.push_back(t.label + (t.here ? " (here)" : ""));
    EXPECT_EQ(labels, (std::vector<std::string>{"Books", "Books/Books (here)", "Books/Empty"}));
    a.run({E::move_chosen(2, 0)});
    EXPECT_EQ(a.b().notice, "");
    EXPECT_EQ(slurp(a.card() / "Empty/Full/Deeper/x"), "x");

    for (int i = 0; i < 20; ++i) fs::create_directories(a.card() / ("Shelf " + std::to_string(i)));
    vf::reread(a.b());
    a.run({E::row_menu(a.row("b.epub")), E::of(K::menu_chosen, 1)});
    ASSERT_EQ(a.b().sheet.tree.size(), 25u);  // the root, Books, Empty with Full and Deeper, twenty shelves
    const auto here =
        std::find_if(a.b().sheet.tree.begin(), a.b().sheet.tree.end(), [](const auto& t) { return t.here; });
    ASSERT_NE(here, a.b().sheet.tree.end());
    a.run({E::move_chosen(static_cast<int>(here - a.b().sheet.tree.begin()), 2)});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::Move);
    EXPECT_EQ(a.b().sheet.move_page, 2u);
    a.run({E::of(K::sheet_closed)});
    EXPECT_EQ(a.b().sheet.kind, vf::Sheet::Kind::None);
}

// A file whose name holds a line break, a link that leads off the card and
// a link that leads nowhere are refused at the tap with a notice; the app
// stays and nothing is handed over.
TEST(Actions, FilesThatCannotBeHandedOverGiveANotice) {
    App a;
    TempDir outside;
    put(outside / "elsewhere.epub", "not on the card");
    put(a.card() / "Books/two\nlines.epub", "book");
    ::symlink((outside / "elsewhere.epub").c_str(), (a.card() / "Books/away.epub").c_str());
    ::symlink("b.epub", (a.card() / "Books/near.epub").c_str());
    ::symlink("nowhere.epub", (a.card() / "Books/broken.epub").c_str());
    a.run({E::open(a.row("Books"))});
    const struct {
        const char* name;
        const char* notice;
    } cases[] = {
        {"two\nlines.epub",
         "A name with a line break or another control character cannot be opened from here. Rename it first."},
        {"away.epub", "That file leads outside Books, so it cannot be opened from here."},
        {"broken.epub", "That file is no longer there."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(a.row(c.name), 0);
        a.run({E::open(a.row(c.name))});
        EXPECT_EQ(a.b().notice, c.notice);
        EXPECT_FALSE(a.files.leave);
        EXPECT_FALSE(a.files.pending_open);
    }
    // A link to a book on the card is handed over as it is listed.
    a.run({E::open(a.row("near.epub"))});
    EXPECT_EQ(a.files.pending_open, a.card() / "Books/near.epub");
    EXPECT_EQ(vf::refusal_notice(vf::Refusal::OutsideRoot, false),
              "That file leads outside the card, so it cannot be opened from here.");
}

TEST(Actions, KeysLightAndPaging) {
    App a;
    a.run({E::row_menu(a.row("Books")), E::of(K::menu_chosen, 0)});
    const auto caps = a.files.keyboard.caps();
    std::size_t q = caps.size();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (caps[i].text == "q") q = i;
    }
    ASSERT_LT(q, caps.size());
    a.run({E::of(K::key_tapped, static_cast<int>(q))});
    EXPECT_EQ(a.effects.typed, "q");
    EXPECT_EQ(a.effects.flash_key, q);
    EXPECT_EQ(a.effects.refresh, vf::Change::Changed);
    EXPECT_FALSE(vf::paging_possible(a.files, true));

    a.run({E::of(K::sheet_closed), E::of(K::light_pressed)});
    EXPECT_TRUE(a.files.light_open);
    EXPECT_EQ(a.effects.refresh, vf::Change::WholePage);
    a.run({E::of(K::light_closed)});
    EXPECT_FALSE(a.files.light_open);

    for (int i = 0; i < 9; ++i) put(a.card() / ("f" + std::to_string(i)), "");
    vf::reread(a.b());
    EXPECT_TRUE(vf::paging_possible(a.files, false));
    EXPECT_FALSE(vf::turn_page(a.b(), -1));
    EXPECT_TRUE(vf::turn_page(a.b(), 1));
    EXPECT_FALSE(vf::turn_page(a.b(), 1));
    a.run({E::of(K::overflow_pressed)});
    EXPECT_FALSE(vf::paging_possible(a.files, false));

    // The light panel's values reach the LED controllers.
    TempDir sys;
    for (const char* led : {"0-0036", "1-0036"}) {
        put(sys / "backlight" / led / "max_brightness", "2047\n");
        put(sys / "backlight" / led / "brightness", "0\n");
    }
    a.context.backlight = sys / "backlight";
    auto lines = orvell_testing::said([&] { a.run({E::light(0.5f, 0.0f)}); });
    EXPECT_EQ(a.effects.refresh, vf::Change::Changed);
    EXPECT_NE(slurp(sys / "backlight/1-0036/brightness"), "0\n");
    EXPECT_EQ(lines, std::vector<std::string>{});
}

// What the start's recovery kept in two versions is said once, as the
// notice and a log line; nothing pending says nothing.
TEST(Actions, WhatRecoveryKeptAtStartBecomesTheNotice) {
    TempDir d;
    put(d / ".files-relocation/paths", "torn");
    std::optional<std::string> notice;
    auto lines = orvell_testing::said([&] { notice = vf::recover_at_start(d.path); });
    const std::string said =
        "A book move's journal could not be read, so it was set aside as "
        ".files-relocation.invalid and the reading records are left as they were.";
    EXPECT_EQ(notice, said);
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-files: " + said}));
    EXPECT_EQ(vf::recover_at_start(d.path), std::nullopt);
    EXPECT_EQ(vf::recover_at_start(std::nullopt), std::nullopt);
}
