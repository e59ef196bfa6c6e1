// The notes window as the program makes it (the generated window over the
// view record), drawn into a 1264 x 1680 in-memory panel: the list rows at
// their pixel rows and their open areas, the read page's runs, marks and
// task taps, and the storage notice taking the list's place.
#include "game/notes.h"
#include "game/actions.h"

#include <gtest/gtest.h>

#include "notes_window/window.h"
#include "notes_window/window_view.h"
#include "view/notesview.h"
#include "orvell_platform/text.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/app_window_harness.h"
#include "velmar_ui/testing/rsvg_glyph.h"
#include "velmar_ui/toolkit/keys.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace velmar_notes {
namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;

// The notes window on the process's platform, one a test.
struct Screen : tk::harness::Glass {
    std::optional<ui::NotesWindow> window;
    ui::NotesView view;
    std::vector<int> opened, ticked;
    std::vector<std::string> heard;          // the list's, menus' and dialogs' callbacks
    std::vector<int> keys_tapped, commands;  // the editor's and keyboard's
    int edits = 0, light_closes = 0;
    std::vector<std::pair<float, float>> lights;

    bool open() {
        if (!attach("notes-window-test")) return false;
        auto w = ui::NotesWindow::create(platform->host());
        EXPECT_TRUE(w) << w.error().text();
        if (!w) return false;
        window.emplace(std::move(*w));
        window->on_open_note([this](int row) { opened.push_back(row); });
        window->on_toggle_task([this](int line) { ticked.push_back(line); });
        const auto note = [this](std::string what) { heard.push_back(std::move(what)); };
        window->on_open_row_menu([=](int row) { note("row menu " + std::to_string(row)); });
        window->on_open_sort_menu([=] { note("sort menu"); });
        window->on_open_more_menu([=] { note("more menu"); });
        window->on_go_to_page([=](int page) { note("page " + std::to_string(page)); });
        window->on_choose_menu_item([=](int item) { note("item " + std::to_string(item)); });
        window->on_close_menu([=] { note("close menu"); });
        window->on_confirm_dialog([=](const QString& text) { note("confirm " + text.toStdString()); });
        window->on_cancel_dialog([=] { note("cancel"); });
        window->on_edit_title([=] { note("edit title"); });
        window->on_edit_note([=] { note("edit note"); });
        window->on_done_editing([=] { note("done editing"); });
        window->on_toggle_light([=] { note("light"); });
        window->on_key_tapped([this](int key) { keys_tapped.push_back(key); });
        window->on_editor_command([this](int c) { commands.push_back(c); });
        window->on_text_edited([this] { ++edits; });
        window->on_close_light([this] { ++light_closes; });
        window->on_light_changed([this](float b, float w) { lights.emplace_back(b, w); });
        view.surface_width = 1264;
        view.surface_height = 1680;
        return true;
    }
    // Writes what changed since the last showing, as the program does.
    std::optional<ui::NotesView> shown;
    void show() {
        view.apply(*window, shown ? &*shown : nullptr);
        shown = view;
        ASSERT_TRUE(platform->draw(true));
    }
    // The editor on a 1264 x 1680 window: its body, the keys of the shared
    // keyboard, the keyboard at 920.
    void edit(const std::string& body) {
        view.view = "edit";
        view.keyboard_y = 920;
        view.keyboard_keys = velmar_ui::keyboard::key_rows(make_keyboard("Return", 1264, 1680), std::nullopt);
        window->set_editor_body(QString::fromStdString(body));
        view.editor_body = body;
    }
    void type(const std::string& text) {
        (void)velmar_ui::keyboard::type_into(platform->host(), {.text = text});
        platform->host().process();
    }
    std::vector<std::string> take() { return std::exchange(heard, {}); }
};

// Rows start at rnd(344.5 + 242.5 i); the open area ends at W - 272; the
// storage notice replaces the whole list.
TEST(NotesWindow, ListRowsTheirPlacesAndTheirOpenArea) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.storage_ok = true;
    for (int i = 0; i < 4; ++i) s.view.note_rows.push_back({.detail = "", .when = "", .title = ""});
    s.show();
    for (const int top : {345, 587, 830, 1072}) {
        EXPECT_LT(s.grey(200, top), 160) << top;
        EXPECT_GT(s.grey(200, top - 1), 240) << top;
    }
    s.tap(1264 - 272, 587 + 120);
    s.tap(1264 - 271, 587 + 120);  // the menu band: not the open area
    s.tap(1264 - 100, 830 + 120);  // the last 121 px answer nothing
    s.tap(100, 1072 + 10);
    EXPECT_EQ(s.opened, (std::vector<int>{1, 3}));
    EXPECT_EQ(s.take(), (std::vector<std::string>{"row menu 1"}));

    s.view.storage_ok = false;
    s.show();
    EXPECT_GT(s.grey(200, 587), 240);
    s.tap(100, 1072 + 10);
    EXPECT_EQ(s.opened, (std::vector<int>{1, 3}));
}

// A link's underline 14 px above its box's bottom, a bullet as a disc, a
// ticked box's check inside, and task taps reaching 24 px beside the box
// while a mark whose line is negative swallows its taps.
TEST(NotesWindow, ReadPageRunsMarksAndTaskTaps) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.view = "read";
    s.view.read_lines = {{.text = "", .x = 100, .y = 300, .width = 200, .height = 64, .rule = true, .style = 0}};
    s.view.read_marks = {
        {.x = 100, .y = 500, .width = 12, .height = 12, .line = -1, .style = 0},
        {.x = 300, .y = 600, .width = 36, .height = 36, .line = 3, .style = 1},
        {.x = 300, .y = 800, .width = 36, .height = 36, .line = 5, .style = 2},
    };
    s.show();
    EXPECT_LT(s.grey(200, 350), 100);  // the underline at y + 50
    EXPECT_GT(s.grey(200, 347), 240);
    EXPECT_LT(s.grey(106, 506), 100);  // the disc's centre
    EXPECT_GT(s.grey(100, 500), 200);  // its corner stays paper
    EXPECT_LT(s.grey(300, 618), 100);  // the open box's border
    EXPECT_GT(s.grey(318, 618), 240);  // and its empty inside
    int ink = 0;
    for (int y = 806; y < 830; ++y)
        for (int x = 306; x < 330; ++x) ink += s.grey(x, y) < 128;
    EXPECT_GT(ink, 20);  // the ticked box's check

    s.tap(300 - 20, 618);  // 20 px left of the open box
    s.tap(106, 506);       // the bullet: line -1
    s.tap(318, 800 + 36 + 25);
    EXPECT_EQ(s.ticked, (std::vector<int>{3, 5}));
}

// A message on a note's read page (Edit on a note too long to edit) stands
// on the status line at H - 100 in place of the page's label, and the label
// comes back with the page's next turn.
TEST(NotesWindow, AReadPagesMessageStandsWhereItsLabelDoes) {
    Screen s;
    ASSERT_TRUE(s.open());
    Notes app(fs::path("/x"), true);
    app.view = View::Read;
    app.set_text("# Long\n\n" + std::string(max_edit_bytes + 1, 'a') + std::string(900, '\n'));
    ASSERT_FALSE(edit_note(app));
    notesview::publish(s.view, app, 1264, 1680);
    EXPECT_EQ(s.view.error_text, "This note is too long to edit here");
    EXPECT_EQ(s.view.read_page_label, "");
    s.show();
    QQuickItem* line = s.item("StatusLine");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisible());
    EXPECT_EQ(line->y(), 1680 - 100);
    EXPECT_EQ(line->property("text").toString(), "This note is too long to edit here");
    EXPECT_GT(s.ink(67, 1580, 700, 1632), 200);

    ASSERT_TRUE(turn_page(app, +1, 1264, 1680));
    notesview::publish(s.view, app, 1264, 1680);
    EXPECT_EQ(s.view.error_text, "");
    EXPECT_EQ(s.view.read_page_label.rfind("Page 2 of ", 0), 0u) << s.view.read_page_label;
    s.show();
    EXPECT_FALSE(line->isVisible());
}

// A note as the app publishes it: the task box of its read page, tapped at
// its centre, reports the task's own source line, with or without a title
// in the front matter.
TEST(NotesWindow, PublishedTaskBoxReportsItsLine) {
    Screen s;
    ASSERT_TRUE(s.open());
    for (const std::string& text : {std::string("---\ntitle: 'Garden'\n---\n\nPlant.\n\n- [ ] water\n"),
                                    std::string("---\ntitle: Garden\n---\n\nPlant.\n\n- [ ] water\n")}) {
        SCOPED_TRACE(text);
        s.ticked.clear();
        char name[] = "/tmp/velmar-notes-window-XXXXXX";
        const fs::path dir = ::mkdtemp(name);
        std::ofstream(dir / "a.md") << text;
        Notes app(dir, true);
        app.refresh(true, 1680);
        ASSERT_TRUE(app.open_note(0));
        notesview::publish(s.view, app, 1264, 1680);
        s.show();
        const notesread::ReadMark* box = nullptr;
        for (const auto& m : s.view.read_marks)
            if (m.style == 1) box = &m;
        ASSERT_NE(box, nullptr);
        s.tap(box->x + box->width / 2, box->y + box->height / 2);
        EXPECT_EQ(s.ticked, (std::vector<int>{6}));
        fs::remove_all(dir);
    }
}

// The sort button hugs its text (hb-shape's width + 97) and inverts while
// its menu is open; the more button's disc and paper dots show only for its
// own menu; each reports its tap, the more button over 180 x 120 from
// (W - 180, 236).
TEST(NotesWindow, SortAndMoreButtons) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.storage_ok = true;
    s.view.sort_label = "Modified";
    s.show();
    EXPECT_GT(s.grey(80, 240), 240);  // closed: no block
    s.tap(90, 231 + 60);
    s.tap(1264 - 180, 240);
    s.tap(1264 - 181, 240);  // just left of the more button's area
    EXPECT_EQ(s.take(), (std::vector<std::string>{"sort menu", "more menu"}));

    s.view.menu = "sort";
    s.show();
    const int block_end = s.run_end(67, 240, true);
    if (orvell_testing::have("hb-shape")) {
        EXPECT_NEAR(block_end - 67, tk::harness::harfbuzz_width("NotoSerif-Italic.ttf", "Sort: Modified", 36) + 97, 2);
    }
    // The chevron, pointing up in paper on the block, 43 px past the text.
    int paper = 0;
    for (int y = 231 + 43; y < 231 + 83; ++y)
        for (int x = block_end - 54; x < block_end - 14; ++x) paper += s.grey(x, y) > 128;
    EXPECT_GT(paper, 20);
    EXPECT_GT(s.grey(1264 - 104 - 30, 294), 240);  // no disc for the sort menu

    s.view.menu = "over";
    s.show();
    EXPECT_GT(s.grey(100, 240), 240);              // the sort button closed again
    EXPECT_LT(s.grey(1264 - 104 - 30, 294), 100);  // the disc, 36 px round (W - 104, 294)
    EXPECT_GT(s.grey(1264 - 104 - 37, 294), 240);
    EXPECT_GT(s.grey(1144 + 3, 291 + 3), 200);  // a dot in paper

    s.view.storage_ok = false;  // none of them without storage
    s.show();
    EXPECT_GT(s.grey(1264 - 104 - 30, 294), 240);
    s.view.menu = "";
    s.show();
    s.tap(1264 - 100, 300);
    s.tap(90, 231 + 60);
    EXPECT_TRUE(s.take().empty());
}

// The menu box: 18 + 91 per row, separators inset 15 px on both sides, the
// notch a gap in the frame, checks only in the sort menu, each row's tap,
// and a tap outside (on the more button too) that only closes it.
TEST(NotesWindow, MenuBoxRowsAndOutsideTaps) {
    struct Case {
        const char* menu;
        int rows, x, y, edge;
        float notch;
        bool checks;
    };
    for (const Case c : {Case{"row", 3, 702, 320, 3, 145.5f, false}, Case{"over", 1, 816, 352, 1, 341, false},
                         Case{"sort", 1, 67, 352, 1, 100, true}}) {
        SCOPED_TRACE(c.menu);
        Screen s;
        ASSERT_TRUE(s.open());
        s.view.storage_ok = true;
        s.view.menu = c.menu;
        for (int i = 0; i < c.rows; ++i) s.view.menu_rows.push_back({.hint = "", .label = "", .ticked = i == 0});
        s.view.sort_open = c.checks;
        s.view.menu_x = static_cast<float>(c.x), s.view.menu_y = static_cast<float>(c.y);
        s.view.menu_notch_edge = c.edge, s.view.menu_notch_at = c.notch;
        s.show();
        const int h = 18 + 91 * c.rows;
        const int mid = c.x + 190;
        EXPECT_LT(s.grey(mid, c.y + h - 2), 100);  // the bottom frame: 109 or 291 tall
        EXPECT_GT(s.grey(mid, c.y + h + 1), 240);
        if (c.rows > 1) {
            const int sep = c.y + 9 + 91;
            EXPECT_LT(s.grey(c.x + 15, sep), 200);
            EXPECT_GT(s.grey(c.x + 14, sep), 240);
            EXPECT_LT(s.grey(c.x + 380 - 16, sep), 200);
            EXPECT_GT(s.grey(c.x + 380 - 15, sep), 240);
        }
        if (c.edge == 3) {
            EXPECT_GT(s.grey(c.x + 378, c.y + static_cast<int>(c.notch)), 240);  // the gap in the right frame
            EXPECT_LT(s.grey(c.x + 378, c.y + 40), 100);
        } else {
            EXPECT_GT(s.grey(c.x + static_cast<int>(c.notch), c.y + 1), 240);  // the gap in the top frame
            EXPECT_LT(s.grey(c.x + static_cast<int>(c.notch) + 30, c.y + 1), 100);
        }
        int check = 0;
        for (int y = c.y + 9 + 33; y < c.y + 9 + 58; ++y)
            for (int x = c.x + 45; x < c.x + 69; ++x) check += s.grey(x, y) < 128;
        EXPECT_EQ(check > 10, c.checks) << check;

        for (int i = c.rows - 1; i >= 0; --i) s.tap(mid, c.y + 9 + 91 * i + 45);
        s.tap(1264 - 100, 290);  // the more button, under the catcher
        s.tap(100, 1500);
        std::vector<std::string> want;
        for (int i = c.rows - 1; i >= 0; --i) want.push_back("item " + std::to_string(i));
        want.insert(want.end(), {"close menu", "close menu"});
        EXPECT_EQ(s.take(), want);
    }
}

// The scrubber at H 1680 with three pages (track 464 + 954, thumb 318):
// the thumb where the page puts it, presses and drags as pages, the arrows
// stepping within the pages, and no scrubber for one page.
TEST(NotesWindow, PageScrubberThumbDragsAndArrows) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.storage_ok = true;
    s.view.list_pages = 3;
    s.view.list_page = 1;
    s.show();
    int first = -1, last = -1;
    for (int y = 464; y < 1418; ++y)
        if (s.grey(1187, y) < 128) {
            if (first < 0) first = y;
            last = y;
        }
    EXPECT_GE(first, 782);
    EXPECT_LE(first, 790);
    EXPECT_GE(last, 1092);
    EXPECT_LE(last, 1100);

    struct Drag {
        int page;
        float press, to;  // y on the glass; to == press: no move
        std::vector<std::string> chosen;
    };
    const float T = 318;
    for (const Drag& d : std::vector<Drag>{
             {0, 464 + 100, 464 + 100 + 1.5f * T, {"page 2"}},     // 1.5 thumbs round to 2
             {0, 464 + 100, 464 + 100, {}},                        // on the thumb, not moved
             {0, 464 + 2 * T + 50, 464 + 2 * T + 50, {"page 2"}},  // a jump to the last third
             {1, 464 + T, 464 + T - 20, {}},                       // the thumb's top edge grabs it
             {0, 464 + 10, 1680 + 500, {"page 2"}},                // past the track's end
             {2, 464 + 2 * T + 10, -500, {"page 0"}},
         }) {
        SCOPED_TRACE(d.press);
        s.view.list_page = d.page;
        s.show();
        std::vector<QPointF> through;
        if (d.to != d.press) through = {{1193, (d.press + d.to) / 2}, {1193, d.to}};
        s.drag({1193, d.press}, through);
        EXPECT_EQ(s.take(), d.chosen);
    }

    // The arrows' areas are centred on the scrubber's ends (396, H - 208).
    s.view.list_page = 0;
    s.show();
    s.tap(1193 + 60, 396 + 60);   // previous, on the first page
    s.tap(1193 - 60, 1472 - 60);  // next
    s.view.list_page = 2;
    s.show();
    s.tap(1193, 1472 + 60);  // next, on the last page
    s.tap(1193, 396 - 60);   // previous
    EXPECT_EQ(s.take(), (std::vector<std::string>{"page 1", "page 1"}));

    s.view.list_pages = 1;
    s.show();
    EXPECT_GT(s.grey(1193, 700), 240);
    s.tap(1193, 1472);
    EXPECT_TRUE(s.take().empty());
}

// The mode tabs end 64 px from the right edge, their labels as wide as
// hb-shape lays them out; the underline follows the view; each label's
// area reaches 13 px past it, the 18 px between them answers nothing; the
// header's action is "Edit title" on a note and the light in the list.
TEST(NotesWindow, ModeTabsAndHeaderAction) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.has_frontlight = true;
    s.view.view = "read";
    s.show();
    const int under = 143 + 64 + 3;
    const int read_left = s.run_end(700, under, false);
    const int read_right = s.run_end(read_left, under, true);
    EXPECT_EQ(read_right, 1200);
    s.view.view = "edit";
    s.show();
    const int edit_left = s.run_end(700, under, false);
    const int edit_right = s.run_end(edit_left, under, true);
    if (orvell_testing::have("hb-shape")) {
        const double wE = tk::harness::harfbuzz_width("NotoSans-Regular.ttf", "Edit", 32),
                     wR = tk::harness::harfbuzz_width("NotoSans-Regular.ttf", "Read", 32);
        EXPECT_NEAR(read_right - read_left, wR, 2);
        EXPECT_NEAR(edit_right - edit_left, wE, 2);
        EXPECT_NEAR(edit_left, 1200 - (wE + 44 + wR), 2);
    }
    s.tap(edit_left - 12, 143 + 28);       // 12 px left of "Edit"
    s.tap(read_right - 5, 143 + 56 + 43);  // 43 px under "Read"
    s.tap(edit_right + 13 + 9, 143 + 28);  // between the two areas
    s.tap(1264 - 100, 60);                 // the header's action
    s.view.view = "list";
    s.show();
    s.tap(1264 - 100, 60);
    s.view.has_frontlight = false;
    s.show();
    s.tap(1264 - 100, 60);
    EXPECT_EQ(s.take(), (std::vector<std::string>{"edit note", "done editing", "edit title", "light"}));
}

// The delete card at (192, 560), 880 x 520: "Delete" confirms, "Keep" and
// a tap outside the card cancel, the card's own blank parts (between the
// buttons too) answer nothing.
TEST(NotesWindow, DeleteDialogAnswers) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.storage_ok = true;
    s.view.dialog = "confirm";
    s.view.confirm_name = "garden.md";
    s.show();
    EXPECT_LT(s.grey(193, 800), 100);
    EXPECT_GT(s.grey(190, 800), 240);
    EXPECT_LT(s.grey(632, 1078), 100);
    EXPECT_GT(s.grey(632, 1082), 240);
    EXPECT_LT(s.grey(192 + 40 + 10, 560 + 340 + 60), 100);   // "Delete" is filled
    EXPECT_GT(s.grey(192 + 460 + 10, 560 + 340 + 60), 240);  // "Keep" is not
    s.tap(192 + 440, 560 + 400);                             // between the buttons
    s.tap(600, 600);                                         // the question
    s.tap(192 + 230, 560 + 400);
    s.tap(192 + 650, 560 + 400);
    s.tap(190, 800);  // just outside the card
    EXPECT_EQ(s.take(), (std::vector<std::string>{"confirm ", "cancel", "cancel"}));
}

// The rename card's field has the focus at once with the caret at the
// published byte offset; its text, as typed, is what confirming (button or
// Enter) reports; taps outside the card do nothing; the message line comes
// with its text.
TEST(NotesWindow, RenameDialogFieldCaretAndConfirm) {
    struct Case {
        const char* dialog;
        const char* text;
        int cursor;
        bool enter;
        const char* reported;
    };
    for (const Case c : {Case{"name", "\u00c9t\u00e9.md", 5, false, "confirm \u00c9t\u00e9x.md"},
                         Case{"name", "\u00c9t\u00e9.md", 99, true, "confirm \u00c9t\u00e9.mdx"},
                         Case{"title", "Plan", 0, true, "confirm xPlan"}}) {
        SCOPED_TRACE(c.text);
        Screen s;
        ASSERT_TRUE(s.open());
        s.view.view = "read";
        s.view.dialog = c.dialog;
        s.view.dialog_text = c.text;
        s.view.dialog_cursor = c.cursor;
        s.show();
        EXPECT_LT(s.grey(232 + 1, 300 + 140 + 48), 100);         // the field's frame
        EXPECT_GT(s.grey(192 + 40 + 10, 300 + 318 + 60), 240);   // "Cancel" is framed
        EXPECT_LT(s.grey(192 + 460 + 10, 300 + 318 + 60), 100);  // the confirm button filled
        s.tap(100, 100);                                         // outside the card
        s.tap(192 + 440, 700);                                   // between the buttons
        s.key(Qt::Key_X, "x");
        if (c.enter)
            s.key(Qt::Key_Return, "\r");
        else
            s.tap(192 + 650, 300 + 318 + 60);
        s.tap(192 + 230, 300 + 318 + 60);
        EXPECT_EQ(s.take(), (std::vector<std::string>{c.reported, "cancel"}));

        int ink = 0;
        for (int y = 300 + 256; y < 300 + 308; ++y)
            for (int x = 232; x < 1032; ++x) ink += s.grey(x, y) < 128;
        EXPECT_EQ(ink, 0);
        s.view.dialog_message = "There is already something here with that name.";
        s.show();
        for (int y = 300 + 256; y < 300 + 308; ++y)
            for (int x = 232; x < 1032; ++x) ink += s.grey(x, y) < 128;
        EXPECT_GT(ink, 100);
    }
}

// The rename field scrolls so the caret stays inside its 764 px window: in
// "a", 80 spaces and "b.md" (wider than the window), the caret at the end
// shows "b.md" at the right and blank on the left; at 0 it shows the "a"
// at the left and blank on the right.
TEST(NotesWindow, RenameFieldScrollsToTheCaret) {
    for (const bool at_end : {true, false}) {
        SCOPED_TRACE(at_end);
        Screen s;
        ASSERT_TRUE(s.open());
        s.view.dialog = "name";
        s.view.dialog_text = "a" + std::string(80, ' ') + "b.md";
        s.view.dialog_cursor = at_end ? 85 : 0;
        s.show();
        const int inner_left = 192 + 40 + 18, inner_right = inner_left + 764;
        int left_ink = 0, right_ink = 0;
        for (int y = 300 + 140 + 20; y < 300 + 140 + 76; ++y) {
            for (int x = inner_left + 6; x < inner_left + 60; ++x) left_ink += s.grey(x, y) < 128;
            for (int x = inner_right - 120; x < inner_right - 6; ++x) right_ink += s.grey(x, y) < 128;
        }
        EXPECT_EQ(left_ink > 20, !at_end) << left_ink;
        EXPECT_EQ(right_ink > 20, at_end) << right_ink;
    }
}

// What publishing writes for the menus and dialogs: the row menu beside
// its row (clamped to the window), the overflow and sort menus under the
// list's buttons, the cards' places by the window's height, and the caret
// the rename and title dialogs open with (UTF-8 byte offsets).
TEST(NotesPublish, MenusAndDialogs) {
    struct Place {
        std::size_t p;
        float w, h;
        notesview::MenuPlace want;
    };
    for (const Place& c :
         {Place{0, 1264, 1680, {702, 320.25f, 380, 3, 145.5f}}, Place{5, 1264, 1680, {702, 1325, 380, 3, 271}},
          Place{0, 500, 1680, {67, 320.25f, 380, 3, 145.5f}}})
        EXPECT_EQ(notesview::row_menu_place(c.p, c.w, c.h), c.want) << c.p << " " << c.w;
    for (const auto& [name, caret] :
         std::vector<std::pair<std::string, int>>{{"\u00c9t\u00e9.md", 5}, {".md", 3}, {"notes", 5}, {"a.b.md", 3}})
        EXPECT_EQ(notesview::rename_cursor(name), caret) << name;

    char tmpl[] = "/tmp/velmar-notes-publish-XXXXXX";
    const fs::path dir = ::mkdtemp(tmpl);
    for (int i = 0; i < 7; ++i) std::ofstream(dir / ("n" + std::to_string(i) + ".md")) << "# N" << i << "\n";
    Notes app(dir, true);
    app.refresh(true, 1680);
    ui::NotesView view;

    app.list_page = 1;  // five to a page: the seventh note is the second row there
    app.menu = {Menu::Kind::Row, 6};
    notesview::publish(view, app, 1264, 1680);
    EXPECT_EQ(view.menu, "row");
    ASSERT_EQ(view.menu_rows.size(), 3u);
    EXPECT_EQ(view.menu_rows[1].label, "Delete");
    EXPECT_EQ(view.menu_y, notesview::row_menu_place(1, 1264, 1680).y);
    EXPECT_EQ(view.list_pages, 2);

    app.menu = {Menu::Kind::Overflow, 0};
    notesview::publish(view, app, 1264, 1680);
    EXPECT_EQ(view.menu, "over");
    EXPECT_EQ(view.menu_x, 816);
    EXPECT_EQ(view.menu_notch_at, 341);
    EXPECT_FALSE(view.sort_open);
    app.menu = {Menu::Kind::Sort, 0};
    notesview::publish(view, app, 1264, 1680);
    ASSERT_EQ(view.menu_rows.size(), 1u);
    EXPECT_EQ(view.menu_rows[0], (notesview::MenuEntry{"", "Modified", true}));
    EXPECT_TRUE(view.sort_open);
    app.menu = {};
    notesview::publish(view, app, 1264, 1680);
    EXPECT_EQ(view.menu, "");
    EXPECT_EQ(view.menu_x, 67);  // the last place kept

    app.choose_row_item(0, 0);
    view.dialog_text = app.notes[0].name;
    notesview::publish(view, app, 1264, 1680);
    EXPECT_EQ(view.dialog, "name");
    EXPECT_EQ(view.dialog_cursor, 2);  // before ".md" of "n6.md"
    EXPECT_EQ(view.dialog_y, 300);
    EXPECT_EQ(view.confirm_y, 560);
    app.dialog = {Dialog::Kind::Title, "# N\n", 0, {}};
    view.dialog_text = "\u00c9t\u00e9";
    notesview::publish(view, app, 1680, 1264);
    EXPECT_EQ(view.dialog, "title");
    EXPECT_EQ(view.dialog_cursor, 5);
    EXPECT_EQ(view.confirm_y, 372);
    EXPECT_EQ(view.dialog_y, (1264 - 84 * 4 - 40 - 470) / 2);
    app.choose_row_item(2, 1);
    notesview::publish(view, app, 1264, 1680);
    EXPECT_EQ(view.dialog, "confirm");
    EXPECT_EQ(view.confirm_name, app.notes[2].name);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmar_notes

namespace velmar_notes {
namespace {

// The editor's parts stack up from the keyboard's top: the toolbar band
// 88 high, the status line 60 above it, the text area from 247 down to 160
// above the keyboard (at least 100). With the keys hidden they drop to the
// window's bottom and the keyboard goes.
TEST(NotesWindow, EditorPartsStandOnTheKeyboard) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.edit("Plant the beans");
    s.view.status = "Unsaved changes";
    struct Case {
        bool keys_shown;
        float keyboard_top;
    };
    for (const Case c : {Case{true, 920}, Case{false, 1680}}) {
        SCOPED_TRACE(c.keys_shown);
        s.view.keys_shown = c.keys_shown;
        s.show();
        const int top = static_cast<int>(c.keyboard_top);
        EXPECT_EQ(s.window->get_keyboard_top(), c.keyboard_top);
        QQuickItem* area = s.item("EditorArea");
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->y(), 247);
        EXPECT_EQ(area->height(), c.keyboard_top - 247 - 160);
        EXPECT_GT(s.ink(64, 247, 600, 310), 100);  // the body's first line
        // The toolbar: Undo's arrow in its 44 px box, "Copy" in the third
        // button, all between top - 88 and top.
        EXPECT_GT(s.ink(64 + 72, top - 84 + 16, 64 + 72 + 46, top - 84 + 60), 30);
        EXPECT_GT(s.ink(443, top - 84, 632, top - 4), 100);
        EXPECT_EQ(s.ink(64, top - 88 - 60 - 40, 1200, top - 148), 0);
        // The status line just above the toolbar.
        EXPECT_GT(s.ink(64, top - 148, 600, top - 88), 100);
        if (c.keys_shown) {
            // The keyboard's rule at its top, its keys' frames below.
            EXPECT_GT(s.grey(600, 919), 240);
            EXPECT_NEAR(s.grey(600, 920), 0xCD, 8);
            EXPECT_GT(s.ink(0, 921, 1264, 1680), 1000);
        }
    }
}

// A tap on a toolbar button reports its position whatever face it shows,
// the button is inverted while the finger is on it, and the layout button
// (200 px ending at W - 64) answers only while a keyboard is attached.
TEST(NotesWindow, ToolbarButtonsAndTheLayoutButton) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.edit("");
    s.show();
    const double cell = (1264.0 - 128) / 6;
    for (int i = 0; i < 6; ++i) s.tap(64 + cell * i + 3, 832 + 4 + 77);
    EXPECT_EQ(s.commands, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    auto& host = s.platform->host();
    host.pointer_move({64 + cell * 4 + 90, 870});
    host.pointer_press({64 + cell * 4 + 90, 870});
    host.process();
    ASSERT_TRUE(s.platform->draw(false));
    EXPECT_LT(s.grey(static_cast<int>(64 + cell * 4 + 4), 840), 20);   // inverted: ink
    EXPECT_GT(s.grey(static_cast<int>(64 + cell * 3 + 4), 840), 240);  // its neighbour is not
    host.pointer_release({64 + cell * 4 + 90, 870});
    host.pointer_exit();
    host.process();
    ASSERT_TRUE(s.platform->draw(false));
    EXPECT_GT(s.grey(static_cast<int>(64 + cell * 4 + 4), 840), 240);

    s.commands.clear();
    s.tap(1100, 802);
    EXPECT_TRUE(s.commands.empty());
    s.view.has_keyboard = true;
    s.view.layout_label = "UK";
    s.show();
    EXPECT_GT(s.ink(1000, 772, 1200, 832), 50);  // "Keyboard: UK"
    s.tap(1001, 773);
    s.tap(999, 800);
    EXPECT_EQ(s.commands, (std::vector<int>{6}));
}

// The field edits editor_body both ways: a body the logic sets raises no
// edit; typing, a paste and an undo each do and land in editor_body. The
// caret is kept at least 64 px above the area's bottom (or the text's last
// line at it) and the text comes back to the top with it.
TEST(NotesWindow, EditorFieldTwoWaysAndItsCaret) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.edit("beans");
    s.show();
    EXPECT_EQ(s.edits, 0);
    s.type("P");
    s.type("lant ");
    EXPECT_EQ(s.window->get_editor_body(), "Plant beans");
    EXPECT_EQ(s.edits, 2);
    s.edit("peas");
    s.show();
    EXPECT_EQ(s.edits, 2);
    s.view.paste_text = "sweet ";
    s.view.paste_count = 1;
    s.show();
    EXPECT_EQ(s.window->get_editor_body(), "sweet peas");
    EXPECT_EQ(s.edits, 3);
    (void)velmar_ui::physical_keyboard::type_key(s.platform->host(), {.text = "z", .control = true});
    s.platform->host().process();
    EXPECT_EQ(s.window->get_editor_body(), "peas");
    EXPECT_EQ(s.edits, 4);

    QQuickItem* text = s.item("EditorText");
    ASSERT_NE(text, nullptr);
    for (int i = 0; i < 30; ++i) {
        s.type("line " + std::to_string(i));
        s.type("\n");
    }
    s.show();
    const double caret = text->property("cursorRectangle").toRectF().y();
    // Scrolled to keep the caret 64 px up, but never past the text's end.
    EXPECT_LT(text->y(), 0);
    EXPECT_DOUBLE_EQ(text->y(), std::max(513 - text->height(), 513 - caret - 64));
    EXPECT_LE(caret + text->y() + 55, 513);
    std::string home;
    orvell_platform::text::append_utf8(home, velmar_ui::keyboard::kHome);
    (void)velmar_ui::physical_keyboard::type_key(s.platform->host(), {.text = home, .control = true});
    s.platform->host().process();
    EXPECT_EQ(text->y(), 0);
    std::string down;
    orvell_platform::text::append_utf8(down, velmar_ui::keyboard::kDown);
    for (int i = 0; i < 12; ++i) (void)velmar_ui::physical_keyboard::type_key(s.platform->host(), {.text = down});
    s.platform->host().process();
    const double line12 = text->property("cursorRectangle").toRectF().y();
    EXPECT_GT(line12, 513);
    EXPECT_DOUBLE_EQ(text->y(), 513 - line12 - 64);
}

// The keyboard shows only while a text input holds the focus: a tap on a
// key reports its index, a tap between keys nothing, and nothing beneath.
TEST(NotesWindow, KeyboardOnlyWithAFocusedField) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.edit("");
    s.view.view = "read";
    s.show();
    EXPECT_EQ(s.ink(0, 921, 1264, 1680), 0);
    s.view.view = "edit";
    s.show();
    ASSERT_GT(s.ink(0, 921, 1264, 1680), 1000);
    const auto& k = s.view.keyboard_keys;
    ASSERT_GT(k.size(), 12u);
    s.tap(k[12].hit_x + k[12].hit_width / 2, k[12].hit_y + k[12].hit_height / 2);
    s.tap(k[3].hit_x + 1, k[3].hit_y + 1);
    s.tap(5, 925);  // the band above the first row's keys
    EXPECT_EQ(s.keys_tapped, (std::vector<int>{12, 3}));
    EXPECT_EQ(s.edits, 0);
}

// The light panel: the card x 320 to 1200, y 120 to 560 under "Light";
// one light shows the note and no second slider; a drag let go mid-track
// reports about half once; a tap on the card keeps it, one beside it
// closes it.
TEST(NotesWindow, LightPanelInTheNotesWindow) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.view.storage_ok = true;
    s.view.has_frontlight = true;
    s.view.light_open = true;
    s.view.light_brightness = 0.2f;
    s.view.light_warmth = 0.5f;
    for (const bool warm : {true, false}) {
        SCOPED_TRACE(warm);
        s.view.light_has_warmth = warm;
        s.show();
        EXPECT_LT(s.grey(700, 121), 60);  // the card's top border
        EXPECT_GT(s.grey(700, 117), 200);
        EXPECT_LT(s.grey(321, 300), 60);   // its left border
        EXPECT_LT(s.grey(1198, 300), 60);  // and its right
        // The warmth slider's track at y 120 + 320 + 50, or the note.
        const int track = s.ink(473, 486, 1047, 502);
        const int note = s.ink(432, 478, 1160, 520);
        if (warm)
            EXPECT_GT(track, 500);
        else
            EXPECT_GT(note, 300);
    }
    auto& host = s.platform->host();
    host.pointer_move({600, 290});
    host.pointer_press({600, 290});
    host.process();
    for (double x = 620; x <= 760; x += 20) {
        host.pointer_move({x, 290});
        host.process();
    }
    EXPECT_TRUE(s.lights.empty());
    host.pointer_release({760, 290});
    host.pointer_exit();
    host.process();
    ASSERT_EQ(s.lights.size(), 1u);
    EXPECT_NEAR(s.lights[0].first, (760.0 - 473) / 574, 0.01);
    s.tap(700, 380);
    EXPECT_EQ(s.light_closes, 0);
    s.tap(600, 1400);
    EXPECT_EQ(s.light_closes, 1);
}

// ---- the glyphs against rsvg-convert ----------------------------------------

// A glyph as the window shows it: the items of that name, top to bottom then
// left to right, each drawing the path of its place in `looks` (the last one
// for the rest). Line glyphs fit their 24-unit view box into their size less
// the 1.9 stroke, which keeps its width; the three dots are filled discs at
// their own size.
struct GlyphKind {
    const char* name;
    struct Look {
        std::string path;
        bool filled = false;
    };
    std::vector<Look> looks;
    bool paper = false;  // drawn in paper on ink
    double stroke = 1.9, view = 24;
    bool inset = true;
};

const char* const kDots =
    "M 0 3 A 3 3 0 1 1 6 3 A 3 3 0 1 1 0 3 Z M 10 3 A 3 3 0 1 1 16 3 A 3 3 0 1 1 10 3 Z "
    "M 20 3 A 3 3 0 1 1 26 3 A 3 3 0 1 1 20 3 Z";
const char* const kChevronUp = "M 5.5 14.5 L 12 8 L 18.5 14.5";
const char* const kChevronDown = "M 5.5 9.5 L 12 16 L 18.5 9.5";
const char* const kCheck = "M 5 12.6 L 9.8 17.4 L 19 6.6";
const char* const kSun =
    "M 12 7.6 A 4.4 4.4 0 1 1 11.99 7.6 Z M 12 1.4 L 12 4 M 12 20 L 12 22.6 M 1.4 12 L 4 12 "
    "M 20 12 L 22.6 12 M 4.5 4.5 L 6.3 6.3 M 17.7 17.7 L 19.5 19.5 M 19.5 4.5 L 17.7 6.3 "
    "M 6.3 17.7 L 4.5 19.5";
const char* const kMoon = "M 18.4 15.6 A 7.6 7.6 0 1 1 8.6 5.4 A 8.2 8.2 0 0 0 18.4 15.6 Z";

void expect_glyphs_like_rsvg(const Screen& s, const std::vector<GlyphKind>& kinds, bool dark, const fs::path& dir) {
    for (const GlyphKind& kind : kinds) {
        const std::vector<QQuickItem*> found = s.items(kind.name);
        EXPECT_GE(found.size(), kind.looks.size()) << kind.name;
        for (std::size_t i = 0; i < found.size(); ++i) {
            const GlyphKind::Look& look = kind.looks[std::min(i, kind.looks.size() - 1)];
            const QPointF at = found[i]->mapToScene({0, 0});
            velmar_ui::testing::expect_like_rsvg([&](int x, int y) { return s.grey(x, y); },
                                                 {.what = kind.name + std::to_string(i),
                                                  .path = look.path,
                                                  .x = at.x(),
                                                  .y = at.y(),
                                                  .size = found[i]->width(),
                                                  .filled = look.filled,
                                                  .inset = kind.inset,
                                                  .stroke = kind.stroke,
                                                  .view = kind.view},
                                                 dark != kind.paper, dir);
        }
    }
}

// Every glyph of the list, its menus, the read page, the editor with its
// keys and the light panel against rsvg-convert's drawing of the same path
// in the same box and fit, in both looks.
TEST(NotesWindow, GlyphsAreTheirPathsFittedInsideTheStroke) {
    if (!velmar_ui::testing::have_rsvg()) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    const auto list = [](Screen& s) {
        s.view.storage_ok = true;
        s.view.sort_label = "Modified";
        s.view.list_pages = 3;
        s.view.list_page = 1;
        for (int i = 0; i < 4; ++i) s.view.note_rows.push_back({.detail = "", .when = "", .title = ""});
    };
    struct Case {
        const char* what;
        std::function<void(Screen&)> setup;
        std::vector<GlyphKind> kinds;
    };
    const GlyphKind::Look undo{
        "M 8 6 L 3 11 L 8 16 M 3 11 L 15 11 Q 17.0711 11 18.5355 12.4645 Q 20 13.9289 20 16 Q 20 18.0711 18.5355 "
        "19.5355 Q 17.0711 21 15 21"};
    const GlyphKind::Look redo{
        "M 16 6 L 21 11 L 16 16 M 21 11 L 9 11 Q 6.9289 11 5.4645 12.4645 Q 4 13.9289 4 16 Q 4 18.0711 5.4645 "
        "19.5355 Q 6.9289 21 9 21"};
    const GlyphKind::Look hide_keys{
        "M 2 3 L 22 3 L 22 15 L 2 15 Z M 5 6 L 7 6 M 10 6 L 12 6 M 15 6 L 17 6 M 5 9 L 7 9 M 10 9 L 12 9 M 15 9 L 17 "
        "9 M 6 12 L 18 12 M 8 19 L 12 23 L 16 19"};
    const std::vector<Case> cases = {
        {"list",
         list,
         {{"MoreDots", {{kDots, true}}, false, 0, 26, false},
          {"RowDots", {{kDots, true}, {kDots, true}, {kDots, true}, {kDots, true}}, false, 0, 26, false},
          {"ScrubberUp", {{kChevronUp}}},
          {"ScrubberDown", {{kChevronDown}}},
          {"SortChevronDown", {{kChevronDown}}}}},
        {"sort menu",
         [&](Screen& s) {
             list(s);
             s.view.menu = "sort";
             s.view.sort_open = true;
             s.view.menu_rows = {{.hint = "", .label = "Modified", .ticked = true}};
             s.view.menu_x = 67, s.view.menu_y = 352;
             s.view.menu_notch_edge = 1, s.view.menu_notch_at = 100;
         },
         {{"SortChevronUp", {{kChevronUp}}, true}, {"MenuCheck", {{kCheck}}}}},
        {"read",
         [](Screen& s) {
             s.view.view = "read";
             // A box wide enough that its border stays clear of the check.
             s.view.read_marks = {{.x = 300, .y = 800, .width = 60, .height = 60, .line = 5, .style = 2}};
         },
         {{"TaskCheck", {{kCheck}}}}},
        {"editor",
         [](Screen& s) { s.edit(""); },
         {{"ToolbarIcon", {undo, redo, hide_keys}},
          {"IcShift", {{"M 12 3 L 21 12 L 16 12 L 16 21 L 8 21 L 8 12 L 3 12 Z"}}},
          {"IcBackspace",
           {{"M 5 4 L 19 4 Q 22 4 22 7 L 22 17 Q 22 20 19 20 L 5 20 Q 2 20 2 17 L 2 7 Q 2 4 5 4 Z M 17 8 L 17 12 "
             "L 7 12 M 10 9 L 7 12 L 10 15"}}}}},
        {"light",
         [](Screen& s) {
             s.view.storage_ok = true;
             s.view.has_frontlight = true;
             s.view.light_open = true;
             s.view.light_has_warmth = true;
         },
         {{"SunSmallDisc", {{kSun}}}, {"SunLargeDisc", {{kSun, true}}}, {"Moon", {{kMoon}, {kMoon, true}}}}},
    };
    char name[] = "/tmp/notes-glyphs-XXXXXX";
    ASSERT_NE(::mkdtemp(name), nullptr);
    const fs::path dir = name;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen s;
        ASSERT_TRUE(s.open());
        c.setup(s);
        for (const bool dark : {false, true}) {
            s.view.dark_mode = dark;
            s.show();
            expect_glyphs_like_rsvg(s, c.kinds, dark, dir);
        }
    }
    fs::remove_all(dir);
}

// ---- landscape ---------------------------------------------------------------

// The panel turned to 1680 x 1264 for one test, and back.
struct Landscape {
    tk::AppPlatform* platform;
    explicit Landscape(tk::AppPlatform* p) : platform(p) { platform->resize(1680, 1264); }
    ~Landscape() { platform->resize(1264, 1680); }
};

// The window as the app publishes it on a landscape panel: the list's rows
// run across the wide window with the more mark at W - 120 and the scrubber
// at W - 71; the delete card stands at (400, 372), the rename card at the
// published dialog_y above the keys; the read page's runs fill their boxes.
TEST(NotesWindow, LandscapeListDialogsAndReadPage) {
    Screen s;
    ASSERT_TRUE(s.open());
    const Landscape turned(s.platform);
    ASSERT_EQ(s.platform->width(), 1680);
    char name[] = "/tmp/velmar-notes-landscape-XXXXXX";
    const fs::path dir = ::mkdtemp(name);
    for (int i = 0; i < 9; ++i)
        std::ofstream(dir / ("n" + std::to_string(i) + ".md"))
            << "# Garden " << i << "\n\nThe beans climb the fence and the peas follow them up, row after row, "
            << "all through the long warm summer until the frost comes.\n\n- [x] water\n";
    Notes app(dir, true);
    app.refresh(true, 1264);
    // As the loop does: the list and dialogs, then the editor's keys.
    Editor editor;
    const auto publish = [&] {
        editor.keys = make_keyboard(enter_label(app.dialog), 1680, 1264);
        notesview::publish(s.view, app, 1680, 1264);
        notesview::publish_editor(s.view, app, editor, 1680, 1264);
        s.show();
    };

    publish();
    ASSERT_GE(s.view.note_rows.size(), 2u);
    EXPECT_GT(s.view.list_pages, 1);
    for (std::size_t i = 0; i < s.view.note_rows.size(); ++i) {
        const int top = static_cast<int>(std::lround(344.5 + 242.5 * static_cast<double>(i)));
        SCOPED_TRACE(top);
        for (const int x : {200, 1500}) {  // the row's rule reaches W - 121
            EXPECT_LT(s.grey(x, top), 160) << x;
            EXPECT_GT(s.grey(x, top - 1), 240) << x;
        }
        EXPECT_GT(s.grey(1680 - 115, top), 240);
        EXPECT_GT(s.ink(67, top + 20, 800, top + 160), 50);  // the title and its preview
    }
    EXPECT_LT(s.grey(1560 + 3, 291 + 3), 100);                                 // the more mark's first dot
    EXPECT_LT(s.grey(1560 + 23, 291 + 3), 100);                                // and its last
    EXPECT_GT(s.ink(1680 - 71 - 8, 464, 1680 - 71 + 8, 464 + 538), 100);       // the scrubber's thumb and track
    EXPECT_EQ(s.ink(1680 - 71 - 8, 1264 - 208 + 60, 1680 - 71 + 8, 1264), 0);  // nothing under its arrow
    s.tap(1680 - 272, 587 + 120);
    s.tap(1680 - 271, 587 + 120);
    EXPECT_EQ(s.opened, (std::vector<int>{1}));
    EXPECT_EQ(s.take(), (std::vector<std::string>{"row menu 1"}));

    // The delete card: x 400 to 1280, y 372 to 892, an outside tap keeps.
    app.choose_row_item(1, 1);
    publish();
    ASSERT_EQ(s.view.dialog, "confirm");
    EXPECT_EQ(s.view.confirm_y, 372);
    for (const auto& [x, y, ink] : std::vector<std::tuple<int, int, bool>>{{401, 600, true},
                                                                           {397, 600, false},
                                                                           {1278, 600, true},
                                                                           {1283, 600, false},
                                                                           {840, 373, true},
                                                                           {840, 368, false},
                                                                           {840, 890, true},
                                                                           {840, 895, false}}) {
        if (ink)
            EXPECT_LT(s.grey(x, y), 100) << x << "," << y;
        else
            EXPECT_GT(s.grey(x, y), 240) << x << "," << y;
    }
    EXPECT_LT(s.grey(400 + 40 + 10, 372 + 340 + 60), 100);   // "Delete" is filled
    EXPECT_GT(s.grey(400 + 460 + 10, 372 + 340 + 60), 240);  // "Keep" is not
    s.tap(397, 600);
    EXPECT_EQ(s.take(), (std::vector<std::string>{"cancel"}));
    app.dialog = {};

    // The rename card centred above the keys.
    app.choose_row_item(0, 0);
    s.view.dialog_text = app.notes[0].name;
    publish();
    ASSERT_EQ(s.view.dialog, "name");
    const int card = static_cast<int>(s.view.dialog_y);
    const int keys = static_cast<int>(s.window->get_keyboard_top());
    EXPECT_EQ(card, (keys - 470) / 2);
    EXPECT_LT(card, 300);
    EXPECT_LT(s.grey(401, card + 200), 100);
    EXPECT_GT(s.grey(397, card + 200), 240);
    EXPECT_LT(s.grey(840, card + 1), 100);
    EXPECT_GT(s.grey(840, card - 4), 240);
    EXPECT_LT(s.grey(840, card + 468), 100);
    EXPECT_GT(s.grey(840, card + 474), 240);
    EXPECT_GT(s.ink(0, keys + 1, 1680, 1264), 1000);  // the keys below
    app.dialog = {};

    // The read page: each run's ink inside its published box, the wide
    // window's lines reaching past the portrait width.
    ASSERT_TRUE(app.open_note(0));
    publish();
    ASSERT_EQ(s.view.view, "read");
    ASSERT_FALSE(s.view.read_lines.empty());
    float right = 0;
    for (const auto& line : s.view.read_lines) {
        if (line.text.empty()) continue;
        SCOPED_TRACE(line.text);
        EXPECT_GT(s.ink(static_cast<int>(line.x), static_cast<int>(line.y), static_cast<int>(line.x + line.width),
                        static_cast<int>(line.y + line.height)),
                  20);
        right = std::max(right, line.x + line.width);
    }
    EXPECT_GT(right, 1264);
    EXPECT_GT(s.ink(1264, 247, 1680, 1264), 100);
    bool ticked = false;
    for (const auto& m : s.view.read_marks)
        if (m.style == 2) {
            ticked = true;
            EXPECT_GT(s.ink(static_cast<int>(m.x) + 6, static_cast<int>(m.y) + 6, static_cast<int>(m.x + m.width) - 6,
                            static_cast<int>(m.y + m.height) - 6),
                      20);  // the check inside the ticked box
        }
    EXPECT_TRUE(ticked);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace velmar_notes
