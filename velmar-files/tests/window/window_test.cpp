// The Files window as the program makes it (the generated window over the
// view record), drawn into a 1264 x 1680 in-memory panel: rows placed by
// page and reporting whole-folder indexes, the pager's steps and drags, the
// popup menu and its catcher, the header's two zones, the more button, the
// keys and the light popup, and the dark look; the glyphs against
// rsvg-convert's drawing of the same paths, a label's width against
// HarfBuzz's.
#include "view/publish.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "files_window/window.h"
#include "files_window/window_view.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "velmar_ui/testing/app_window_harness.h"
#include "velmar_ui/testing/rsvg_glyph.h"

namespace velmar_files {
namespace {

namespace tk = velmar_ui::toolkit;

// The files window on the process's platform, one a test.
struct Screen : tk::harness::Glass {
    std::optional<ui::FilesWindow> window;
    ui::FilesView view;
    std::vector<std::string> heard;

    bool open() {
        if (!attach("files-window-test")) return false;
        auto w = ui::FilesWindow::create(platform->host());
        EXPECT_TRUE(w) << w.error().text();
        if (!w) return false;
        window.emplace(std::move(*w));
        const auto note = [this](std::string what) { heard.push_back(std::move(what)); };
        window->on_open_pressed([=](int row) { note("open " + std::to_string(row)); });
        window->on_row_menu_pressed([=](int row) { note("menu " + std::to_string(row)); });
        window->on_page_chosen([=](int page) { note("page " + std::to_string(page)); });
        window->on_menu_chosen([=](int item) { note("item " + std::to_string(item)); });
        window->on_menu_closed([=] { note("menu closed"); });
        window->on_back_pressed([=] { note("back"); });
        window->on_overflow_pressed([=] { note("more"); });
        window->on_light_pressed([=] { note("light"); });
        window->on_light_closed([=] { note("light closed"); });
        window->on_light_changed([=](float b, float w) {
            char text[64];
            std::snprintf(text, sizeof text, "light %.2f %.2f", b, w);
            note(text);
        });
        window->on_key_tapped([=](int key) { note("key " + std::to_string(key)); });
        window->on_sheet_confirmed(
            [=](const QString& text) { note(text.isEmpty() ? "confirmed" : "confirmed " + text.toStdString()); });
        window->on_sheet_closed([=] { note("sheet closed"); });
        window->on_move_folder_chosen(
            [=](int row, int page) { note("move " + std::to_string(row) + " page " + std::to_string(page)); });
        view.mounted = true;
        return true;
    }
    // A folder of n rows on page 0, as the logic publishes it: the rows of
    // the page shown only.
    std::size_t folder_rows = 0;
    void rows(std::size_t n) {
        folder_rows = n;
        view.pages = static_cast<int>((n + 7) / 8 == 0 ? 1 : (n + 7) / 8);
        page(0);
    }
    void page(int p) {
        view.page = p;
        view.rows.clear();
        for (std::size_t i = static_cast<std::size_t>(p) * 8;
             i < folder_rows && i < static_cast<std::size_t>(p) * 8 + 8; ++i)
            view.rows.push_back({"EPUB · 1 KB", "Book " + std::to_string(i), true, false});
    }
    void show() {
        view.apply(*window);
        ASSERT_TRUE(platform->draw(true));
    }
    // What one tap made the window report.
    std::vector<std::string> tap(double x, double y) {
        heard.clear();
        Glass::tap(x, y);
        return heard;
    }
};

using Heard = std::vector<std::string>;

TEST(FilesWindow, RowsOfThePageReportWholeFolderIndexes) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(11);
    s.page(1);
    s.show();
    // Indexes 8, 9 and 10 stand at y 295, 431 and 567, each with its
    // divider on its last line; nothing stands below them.
    for (int top : {295, 431, 567}) EXPECT_LT(s.grey(600, top + 135), 230) << top;
    EXPECT_EQ(s.grey(600, 703 + 135), 255);
    EXPECT_EQ(s.tap(400, 431 + 68), (Heard{"open 9"}));
    // The rightmost 196 pixels of a row open its menu, the pager's column
    // over them included.
    EXPECT_EQ(s.tap(1100, 431 + 68), (Heard{"menu 9"}));
    EXPECT_EQ(s.tap(1080, 567 + 10), (Heard{"menu 10"}));
    EXPECT_EQ(s.tap(1133, 431 + 68), (Heard{"menu 9"}));   // the last dot
    EXPECT_EQ(s.tap(1193, 567 + 68), (Heard{"menu 10"}));  // on the pager's track
    EXPECT_EQ(s.tap(1250, 295 + 68), (Heard{"menu 8"}));   // on its up chevron's zone
    EXPECT_TRUE(s.tap(400, 703 + 68).empty());
    s.page(0);
    s.show();
    EXPECT_EQ(s.tap(400, 295 + 7 * 136 + 68), (Heard{"open 7"}));
    EXPECT_EQ(s.tap(1123, 295 + 68), (Heard{"menu 0"}));
    EXPECT_EQ(s.tap(1193, 295 + 7 * 136 + 68), (Heard{"menu 7"}));
    // An empty folder: no rows, the empty-folder notice in their place.
    s.rows(0);
    s.show();
    EXPECT_TRUE(s.tap(400, 295 + 68).empty());
}

// The pager's zones stand where no row is: the next zone under the last
// row steps on, and on a page with room under its rows the track jumps,
// grabs its knob and drags, reporting only the lift.
TEST(FilesWindow, PagerStepsAndDragsOnlyReportTheWantedPage) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(20);  // three pages
    s.show();
    // The chevrons' zones are centred at y 346.5 (over the first row) and
    // 1437 (under the last).
    EXPECT_EQ(s.tap(1193, 346.5), (Heard{"menu 0"}));
    EXPECT_EQ(s.tap(1193, 1437), (Heard{"page 1"}));
    EXPECT_EQ(s.tap(1193, 1390), (Heard{"page 1"}));
    s.page(2);
    s.show();
    EXPECT_TRUE(s.tap(1193, 1437).empty());
    EXPECT_EQ(s.tap(1193, 346.5), (Heard{"menu 16"}));

    // Four pages, the last with one row: 242.125 a segment from y 414.5,
    // the track free from y 431. A finger on page 2's segment jumps there
    // and reports it at the lift; one on the current knob, lifted in place,
    // reports nothing; a drag from the knob up by 1.6 segments reports
    // page 1, one far past the start the first page.
    s.rows(25);
    s.page(3);
    s.show();
    EXPECT_EQ(s.tap(1193, 414.5 + 500), (Heard{"page 2"}));
    EXPECT_TRUE(s.tap(1193, 414.5 + 800).empty());
    s.heard.clear();
    s.press(1193, 414.5 + 800);
    s.move(1193, 414.5 + 800 - 1.6 * 242.125);
    s.lift(1193, 414.5 + 800 - 1.6 * 242.125);
    EXPECT_EQ(s.heard, (Heard{"page 1"}));
    s.heard.clear();
    s.press(1193, 414.5 + 800);
    s.move(1193, 1300);
    s.move(1193, 100);
    s.lift(1193, 100);
    EXPECT_EQ(s.heard, (Heard{"page 0"}));

    // One page: no pager, so its zones take nothing.
    s.rows(8);
    s.show();
    EXPECT_TRUE(s.tap(1193, 1437).empty());
}

// A notice or a problem too long for one line is shown whole: the notice
// in two lines of smaller type between the header and the rows, the name
// sheet's problem line growing down with the buttons below it.
TEST(FilesWindow, LongNoticesAndProblemsAreShownWhole) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(9);
    const std::string longest =
        "Something With A Long Name.epub changed while it was being moved: both copies are "
        "kept, and its reading records stay with the one in its old place.";
    s.view.notice = longest;
    s.show();
    QQuickItem* notice = s.item("NoticeLine");
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->property("truncated").toBool());
    EXPECT_EQ(notice->property("lineCount").toInt(), 2);
    EXPECT_LE(notice->y() + notice->height(), 295);
    EXPECT_EQ(s.tap(400, 295 + 68), (Heard{"open 0"}));

    s.view.notice = "";
    s.view.sheet = "name";
    s.view.sheet_text = "Book 01.epub";
    s.view.sheet_problem = "The book was not renamed: Reading records already exist for that name. Choose another name";
    s.show();
    QQuickItem* problem = s.item("NameProblem");
    ASSERT_NE(problem, nullptr);
    EXPECT_FALSE(problem->property("truncated").toBool());
    EXPECT_GE(problem->property("lineCount").toInt(), 2);
    QQuickItem* main_button = s.item("MainButton");
    ASSERT_NE(main_button, nullptr);
    EXPECT_GE(main_button->y(), problem->y() + problem->height() + 10);
    EXPECT_EQ(s.tap(192 + 460 + 190, 300 + main_button->y() + 60), (Heard{"confirmed Book 01.epub"}));
    // One line: the buttons stay at y 318 of the card.
    s.view.sheet_problem = "There is already something here with that name.";
    s.show();
    EXPECT_EQ(s.item("MainButton")->y(), 318);
}

TEST(FilesWindow, MenuTakesEveryTapWhileOpen) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    Browser b;
    b.menu = {Menu::Kind::Row, 0};
    const MenuPlace m = menu_place(b);
    s.view.menu = "row";
    s.view.menu_items = menu_items(b);
    s.view.menu_x = m.x;
    s.view.menu_y = m.y;
    s.view.menu_arrow_edge = m.arrow_edge;
    s.view.menu_arrow_offset = m.arrow_offset;
    s.show();
    // Rows at 9, 100, 191 and 282 of the frame: y 150 is the second; the
    // frame is 18 + 4 x 91 high, its right border open at the pointer.
    EXPECT_EQ(s.tap(713 + 100, 172 + 150), (Heard{"item 1"}));
    EXPECT_EQ(s.tap(713 + 100, 172 + 300), (Heard{"item 3"}));
    EXPECT_LT(s.grey(713 + 1, 172 + 200), 64);
    EXPECT_LT(s.grey(713 + 380 - 2, 172 + 100), 64);
    EXPECT_EQ(s.grey(713 + 380 - 2, 172 + 191), 255);
    EXPECT_LT(s.grey(713 + 200, 172 + 18 + 4 * 91 - 2), 64);
    // Outside the menu: closed, and the row under the finger is not opened.
    EXPECT_EQ(s.tap(300, 295 + 2 * 136 + 68), (Heard{"menu closed"}));
    // Any menu name shows it; none drops it and the rows answer again.
    s.view.menu = "anything";
    s.show();
    EXPECT_EQ(s.tap(713 + 100, 172 + 60), (Heard{"item 0"}));
    s.view.menu = "";
    s.show();
    EXPECT_EQ(s.tap(300, 295 + 2 * 136 + 68), (Heard{"open 2"}));
}

TEST(FilesWindow, HeaderZonesMoreButtonAndTheDarkLook) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(1);
    s.view.has_frontlight = false;
    s.show();
    EXPECT_TRUE(s.tap(1000, 60).empty());
    s.view.has_frontlight = true;
    s.show();
    EXPECT_EQ(s.tap(1000, 60), (Heard{"light"}));
    EXPECT_EQ(s.tap(640, 110), (Heard{"back"}));
    EXPECT_EQ(s.tap(1100, 130), (Heard{"more"}));
    s.view.mounted = false;
    s.show();
    EXPECT_TRUE(s.tap(1100, 130).empty());

    // The header's divider: #cdcdcd on white, #323232 on black.
    EXPECT_EQ(s.grey(600, 222), (0xcd >> 2) * 255 / 63);
    EXPECT_EQ(s.grey(600, 300), 255);
    s.view.dark_mode = true;
    s.show();
    EXPECT_EQ(s.grey(600, 222), (0x32 >> 2) * 255 / 63);
    EXPECT_EQ(s.grey(600, 300), 0);
}

// The delete card reports "Delete" and "Keep" and takes every tap, its
// blank parts doing nothing; the Details page takes every tap but its back
// control's (none reaches the rows beneath it), and a sheet name the window
// does not know shows nothing.
TEST(FilesWindow, DeleteCardAndDetailsPageTakeTheirTaps) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    s.view.sheet = "confirm";
    s.view.sheet_name = "a.epub";
    s.show();
    EXPECT_EQ(s.tap(192 + 40 + 190, 560 + 340 + 60), (Heard{"confirmed"}));
    EXPECT_EQ(s.tap(192 + 460 + 190, 560 + 340 + 60), (Heard{"sheet closed"}));
    EXPECT_EQ(s.tap(400, 363), (Heard{"sheet closed"}));
    EXPECT_TRUE(s.tap(192 + 600, 560 + 250).empty());
    // The card: a 3-pixel ink border at x 192, the Delete button in ink.
    EXPECT_LT(s.grey(193, 800), 64);
    EXPECT_LT(s.grey(192 + 40 + 10, 560 + 340 + 10), 64);

    s.view.sheet = "details";
    s.view.details = {{"KIND", "EPUB"}, {"SIZE", "1 KB"}};
    s.show();
    EXPECT_TRUE(s.tap(400, 363).empty());
    EXPECT_TRUE(s.tap(1100, 130).empty());
    EXPECT_EQ(s.tap(300, 60), (Heard{"sheet closed"}));
    // Two lines with their dividers at 353 + 149 and 503 + 149, none after.
    EXPECT_LT(s.grey(600, 353 + 149), 230);
    EXPECT_LT(s.grey(600, 503 + 149), 230);
    EXPECT_EQ(s.grey(600, 653 + 149), 255);

    s.view.sheet = "Move";
    s.show();
    EXPECT_EQ(s.tap(400, 363), (Heard{"open 0"}));
}

// The labels of the Move page's rows as they stand, top to bottom.
std::vector<std::string> move_rows(Screen& s) {
    std::vector<std::pair<double, std::string>> at;
    for (QQuickItem* label : s.items("MoveLabel"))
        at.emplace_back(label->parentItem()->y(), label->property("text").toString().toStdString());
    std::sort(at.begin(), at.end());
    std::vector<std::string> out;
    for (auto& [y, label] : at) out.push_back(label + "@" + std::to_string(static_cast<int>(y)));
    return out;
}

// The Move page holds every folder and shows eight of them: a page chosen
// on its pager shows at once and lands in the window's move_page, without
// a word to the logic; a row reports its index in the whole list with the
// page shown; the logic's page moves it; taps on its blank paper stay.
TEST(FilesWindow, MovePageShowsThePageItsPagerChoosesAtOnce) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    s.view.sheet = "move";
    for (int i = 0; i < 20; ++i) s.view.move_folders.push_back({"Card/f" + std::to_string(i), i == 17});
    s.view.move_pages = 3;
    s.view.move_page = 0;
    s.show();
    ASSERT_EQ(move_rows(s).size(), 8u);
    EXPECT_EQ(move_rows(s).front(), "Card/f0@335");
    // The track's last third (from 454.5 to 1423) is the third page.
    EXPECT_TRUE(s.tap(1193, 1300).empty());
    EXPECT_EQ(s.window->get_move_page(), 2);
    EXPECT_EQ(move_rows(s), (std::vector<std::string>{"Card/f16@335", "Card/f17@471", "Card/f18@607", "Card/f19@743"}));
    ASSERT_TRUE(s.platform->draw(true));
    EXPECT_EQ(s.ink(0, 335 + 4 * 136 + 2, 1100, 1423), 0) << "blank paper under the last folder";
    EXPECT_EQ(s.tap(400, 335 + 2 * 136 + 68), (Heard{"move 18 page 2"}));
    EXPECT_TRUE(s.tap(400, 335 + 5 * 136 + 68).empty());  // blank paper under the last folder
    // A row follows its record; a list grown by one shows it on the page.
    s.view.move_folders[17] = {"Card/renamed", false};
    s.view.move_folders.push_back({"Card/f20", false});
    s.view.move_page = 2;  // the harness writes every row: the page the window shows
    s.show();
    EXPECT_EQ(move_rows(s), (std::vector<std::string>{"Card/f16@335", "Card/renamed@471", "Card/f18@607",
                                                      "Card/f19@743", "Card/f20@879"}));
    EXPECT_EQ(s.ink(1123 - 200, 471 + 40, 1123, 471 + 96), 0) << "the tag went with its record";
    // The previous zone (centred at y 386.5) steps back a page.
    EXPECT_TRUE(s.tap(1193, 386.5).empty());
    EXPECT_EQ(s.window->get_move_page(), 1);
    EXPECT_EQ(s.tap(400, 335 + 68), (Heard{"move 8 page 1"}));
    // The logic's page moves it; past the last page it shows the last, and
    // the window keeps what was asked.
    s.view.move_page = 0;
    s.show();
    EXPECT_EQ(move_rows(s).front(), "Card/f0@335");
    s.view.move_page = 5;
    s.show();
    EXPECT_EQ(move_rows(s).front(), "Card/f16@335");
    EXPECT_EQ(s.window->get_move_page(), 5);
    EXPECT_EQ(s.tap(300, 60), (Heard{"sheet closed"}));
}

// The name sheet starts from the logic's text and reports it with the main
// button; Cancel closes it; taps outside the card or on its blank parts do
// nothing.
TEST(FilesWindow, NameSheetReportsItsTextAndTakesEveryTap) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    s.view.sheet = "name";
    s.view.sheet_text = "Été.pdf";
    s.view.sheet_anchor = 5;
    s.view.sheet_button = "Rename";
    s.show();
    // The caret stands before ".pdf" (byte 5 is the text's position 3): a
    // key typed there lands in the stem.
    s.platform->host().key(Qt::Key_X, true, Qt::NoModifier, "X");
    s.platform->host().key(Qt::Key_X, false, Qt::NoModifier, "X");
    s.platform->host().process();
    EXPECT_EQ(s.tap(192 + 460 + 190, 300 + 318 + 60), (Heard{"confirmed ÉtéX.pdf"}));
    EXPECT_EQ(s.tap(192 + 40 + 190, 300 + 318 + 60), (Heard{"sheet closed"}));
    EXPECT_TRUE(s.tap(400, 1000).empty());
    EXPECT_TRUE(s.tap(192 + 600, 300 + 30).empty());
    // The field holds the focus, so the keys are up under the card and
    // report their numbers.
    EXPECT_TRUE(s.window->get_keyboard_open());
    const auto keyboard = velmar_ui::keyboard::Keyboard::make("Rename");
    s.view.keys = key_caps(keyboard, std::nullopt);
    s.show();
    // The band's top rule: one divider-grey line, paper under it.
    EXPECT_EQ(s.grey(600, 1160), (0xcd >> 2) * 255 / 63);
    EXPECT_EQ(s.grey(600, 1161), 255);
    for (std::size_t k : {std::size_t{0}, s.view.keys.size() - 1}) {
        const KeyCapView& c = s.view.keys[k];
        EXPECT_EQ(s.tap(c.hit_x + c.hit_width / 2, c.hit_y + c.hit_height / 2), (Heard{"key " + std::to_string(k)}));
    }
    // The field's frame at (232, 440, 800, 96).
    EXPECT_LT(s.grey(233, 480), 64);
    EXPECT_LT(s.grey(600, 441), 64);
    // The sheet gone, the focus goes with it and the keys with the focus.
    s.view.sheet = "";
    s.show();
    EXPECT_FALSE(s.window->get_keyboard_open());
    EXPECT_EQ(s.grey(600, 1160), 255);
}

// ---- keys, the light popup and the glyphs ----------------------------------

using velmar_ui::testing::GlyphAt;

// The files glyphs span the whole box (their strokes reaching past it).
void expect_like_rsvg(const Screen& s, const GlyphAt& g, bool dark, const orvell_testing::TempDir& dir) {
    velmar_ui::testing::expect_like_rsvg([&](int x, int y) { return s.grey(x, y); }, g, dark, dir.path);
}

const char* const kShift = "M 12 3 L 21 12 L 16 12 L 16 21 L 8 21 L 8 12 L 3 12 Z";
const char* const kBackspace =
    "M 5 4 L 19 4 Q 22 4 22 7 L 22 17 Q 22 20 19 20 L 5 20 Q 2 20 2 17 L 2 7 Q 2 4 5 4 Z M 17 8 L 17 12 L 7 12 "
    "M 10 9 L 7 12 L 10 15";
const char* const kArrows[4] = {"M 21 12 L 3 12 M 8 7 L 3 12 L 8 17", "M 3 12 L 21 12 M 16 7 L 21 12 L 16 17",
                                "M 12 19.4 L 12 4.6 M 6.2 10.4 L 12 4.6 L 17.8 10.4",
                                "M 12 4.6 L 12 19.4 M 6.2 13.6 L 12 19.4 L 17.8 13.6"};

// A key record: the drawn box given, the touch cell 8 larger on every side.
KeyCapView key(const char* label, int kind, float x, float y, float width, float height) {
    KeyCapView k;
    k.label = label;
    k.kind = kind;
    k.cap_x = x;
    k.cap_y = y;
    k.cap_width = width;
    k.cap_height = height;
    k.hit_x = x - 8;
    k.hit_y = y - 8;
    k.hit_width = width + 16;
    k.hit_height = height + 16;
    return k;
}

// Keys as the keyboard shows them: framed faces inset 6 and 7 inside the
// record's box with a border in the theme's ink, the look turned over by
// `on` xor the flash, the lock bar, the space mark, the small label only on
// faces wider than 150 or on the mode words, the glyphs of kinds 1, 2 and 4
// to 7 over the whole 52-pixel box, and a tap anywhere in the touch cell,
// in both looks.
TEST(FilesWindow, KeysAreFramedFacesWhoseLookFollowsTheirRecord) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    s.view.sheet = "name";
    s.view.sheet_text = "a.txt";
    s.view.sheet_button = "Rename";
    struct Look {
        bool on, flash, locked;
        int kind;
        float width;
        bool inverted;
    };
    const std::vector<Look> looks = {
        {false, false, false, 0, 140, false}, {true, false, false, 0, 140, true},  {false, true, false, 0, 140, true},
        {true, true, false, 0, 140, false},   {false, false, true, 0, 140, false}, {true, false, false, 3, 300, true},
    };
    std::vector<KeyCapView>& keys = s.view.keys;
    float x = 20;
    for (const Look& l : looks) {
        keys.push_back(key("", l.kind, x, 1180, l.width, 120));
        keys.back().on = l.on;
        keys.back().pressed = l.flash;
        keys.back().locked = l.locked;
        x += l.width + 20;
    }
    // Labels: 48 pixels but on a framed face wider than 150 or a mode word.
    struct Label {
        const char* text;
        float width;
        bool small;
    };
    const std::vector<Label> labels = {{"M", 150, false}, {"M", 150.5, true}, {"ABC", 120, true}, {"abc", 120, false}};
    x = 20;
    for (const Label& l : labels) {
        keys.push_back(key(l.text, 0, x, 1320, l.width, 120));
        x += l.width + 20;
    }
    const std::size_t first_glyph = keys.size();
    for (int kind : {1, 2, 4, 5, 6, 7})
        keys.push_back(key("", kind, 20 + 160 * (keys.size() - first_glyph), 1460, 140, 120));

    orvell_testing::TempDir dir;
    const bool rsvg = orvell_testing::have("rsvg-convert");
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        s.view.dark_mode = dark;
        s.show();
        const int ink = dark ? 255 : 0, paper = 255 - ink;
        for (std::size_t i = 0; i < looks.size(); ++i) {
            const Look& l = looks[i];
            const KeyCapView& k = keys[i];
            SCOPED_TRACE("key " + std::to_string(i));
            const int face = l.inverted ? ink : paper, mark = 255 - face;
            const int fx = static_cast<int>(k.cap_x) + 6, fy = static_cast<int>(k.cap_y) + 7;
            const int w = static_cast<int>(k.cap_width) - 12, h = static_cast<int>(k.cap_height) - 14;
            EXPECT_EQ(s.grey(fx - 3, fy + h / 2), paper);  // the inset: the band shows
            EXPECT_EQ(s.grey(fx, fy + h / 2), ink);        // the border, in the theme's ink
            EXPECT_EQ(s.grey(fx + 16, fy + 16), face);
            EXPECT_EQ(s.grey(fx + w / 2, fy + h - 24), l.locked ? mark : face);         // the lock bar
            EXPECT_EQ(s.grey(fx + w / 2, fy + h / 2 + 13), l.kind == 3 ? mark : face);  // the space mark
            EXPECT_EQ(s.grey(static_cast<int>(std::lround(0.12 * w)) + fx + 1, fy + h / 2), l.kind == 3 ? mark : face);
        }
        if (!dark) {
            for (std::size_t i = 0; i < labels.size(); ++i) {
                const KeyCapView& k = keys[looks.size() + i];
                SCOPED_TRACE(labels[i].text + std::string(" at ") + std::to_string(k.cap_width));
                // The label's ink runs 34 rows high at 48 pixels, 23 at 32.
                int top = 10000, bottom = -1;
                for (int y = static_cast<int>(k.cap_y) + 12; y < static_cast<int>(k.cap_y + k.cap_height) - 12; ++y)
                    for (int x = static_cast<int>(k.cap_x) + 12; x < static_cast<int>(k.cap_x + k.cap_width) - 12; ++x)
                        if (s.grey(x, y) < 128) top = std::min(top, y), bottom = std::max(bottom, y);
                ASSERT_GE(bottom, top);
                EXPECT_EQ(bottom - top + 1 < 29, labels[i].small) << bottom - top + 1;
            }
        }
        if (!rsvg) continue;
        const char* const paths[6] = {kShift, kBackspace, kArrows[0], kArrows[1], kArrows[2], kArrows[3]};
        for (std::size_t i = 0; i < 6; ++i) {
            const KeyCapView& k = keys[first_glyph + i];
            expect_like_rsvg(s,
                             {"key" + std::to_string(k.kind), paths[i], k.cap_x + 6 + (k.cap_width - 12 - 52) / 2,
                              k.cap_y + 7 + (k.cap_height - 14 - 52) / 2, 52},
                             dark, dir);
        }
    }
    // A tap in the touch cell outside the face reports the key; one on the
    // band between cells nothing.
    for (std::size_t i : {std::size_t{0}, std::size_t{5}, first_glyph + 3}) {
        const KeyCapView& k = keys[i];
        EXPECT_EQ(s.tap(k.hit_x + 2, k.hit_y + 2), (Heard{"key " + std::to_string(i)}));
    }
    EXPECT_TRUE(s.tap(1250, 1250).empty());
    if (!rsvg) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) draws the glyphs to compare";
}

// The line glyphs of the header, the rows and the pager against rsvg's
// drawing of their paths over the whole box, in both looks.
TEST(FilesWindow, LineGlyphsAreTheirPathsOverTheWholeBox) {
    if (!orvell_testing::have("rsvg-convert")) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) is not installed";
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(20);
    s.view.rows[0] = {"", "Shelf", false, true};
    s.view.rows[1] = {"EPUB", "Book", true, false};
    s.view.rows[2] = {"TXT", "Note", false, false};
    const std::vector<GlyphAt> glyphs = {
        {"IcChevronBack", "M 14.5 5.5 L 8 12 L 14.5 18.5", 64, 49, 40},
        {"IcFolder", "M 3.2 6.4 L 9.6 6.4 L 11.4 8.6 L 20.8 8.6 L 20.8 18.6 L 3.2 18.6 Z", 64, 335, 56},
        {"IcBook",
         "M 4.5 3.5 L 19.5 3.5 L 19.5 20.5 L 4.5 20.5 Z M 8.2 3.5 L 8.2 20.5 M 10.8 8.4 L 16.6 8.4 M 10.8 12 L 16.6 12 "
         "M 10.8 15.6 L 14.4 15.6",
         64, 471, 56},
        {"IcFile",
         "M 5.5 3.5 L 18.5 3.5 L 18.5 20.5 L 5.5 20.5 Z M 8.4 8 L 15.6 8 M 8.4 11.5 L 15.6 11.5 M 8.4 15 L 12.6 15", 64,
         607, 56},
        {"IcChevronUp", "M 5.5 14.5 L 12 8 L 18.5 14.5", 1167, 346.5 - 16, 52},
        {"IcChevronDown", "M 5.5 9.5 L 12 16 L 18.5 9.5", 1167, 1437 - 20, 52},
    };
    orvell_testing::TempDir dir;
    for (const bool dark : {false, true}) {
        s.view.dark_mode = dark;
        s.show();
        for (const GlyphAt& g : glyphs) expect_like_rsvg(s, g, dark, dir);
    }
}

// The light popup under the header's "Light": the card (320, 120, 880, 440)
// with its notch at x 1150 over the border, "13%" for 0.125, the warmth
// slider or the single-light note, the sun and moon glyphs over their whole
// boxes, the warmth title leaving HarfBuzz's width of the hidden "AUTO";
// taps outside report light_closed, on the card's blank nothing, on an end
// button a whole-percent step, and a drag only its lift.
TEST(FilesWindow, LightPopupHangsUnderLightAndReportsOnlyChoices) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    s.view.has_frontlight = true;
    s.view.light_open = true;
    s.view.light_brightness = 0.125f;
    s.view.light_warmth = 0.5f;
    s.view.light_has_warmth = true;
    orvell_testing::TempDir dir;
    const bool rsvg = orvell_testing::have("rsvg-convert");
    const std::string sun = "M 12,7.6 A 4.4 4.4 0 1 1 11.99,7.6 Z";
    const std::string rays =
        "M 12,1.4 L 12,4 M 12,20 L 12,22.6 M 1.4,12 L 4,12 M 20,12 L 22.6,12 M 4.5,4.5 L 6.3,6.3 M 17.7,17.7 L 19.5,19.5 "
        "M 19.5,4.5 L 17.7,6.3 M 6.3,17.7 L 4.5,19.5";
    const std::string moon = "M 18.4,15.6 A 7.6 7.6 0 1 1 8.6,5.4 A 8.2 8.2 0 0 0 18.4,15.6 Z";
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        s.view.dark_mode = dark;
        s.show();
        const int ink = dark ? 255 : 0, paper = 255 - ink;
        EXPECT_EQ(s.grey(321, 400), ink);
        EXPECT_EQ(s.grey(324, 400), paper);
        EXPECT_EQ(s.grey(1198, 400), ink);
        EXPECT_EQ(s.grey(1195, 400), paper);
        EXPECT_EQ(s.grey(600, 121), ink);
        EXPECT_EQ(s.grey(600, 558), ink);
        EXPECT_EQ(s.grey(600, 555), paper);
        // The notch's paper covers the border under its point.
        EXPECT_EQ(s.grey(1150, 121), paper);
        EXPECT_LT(std::abs(s.grey(1150, 112) - ink), 128);
        if (!rsvg) continue;
        // The end buttons of the sliders at (360, 239.5), (1059, 239.5),
        // (360, 443.5) and (1059, 443.5).
        // The suns are a disc and its rays in one box: one drawing each (an
        // open ray encloses nothing, so filling the bright one fills only
        // its disc).
        for (const GlyphAt& g : std::vector<GlyphAt>{{"dim", sun + " " + rays, 383.5, 263, 54},
                                                     {"bright", sun + " " + rays, 1078.5, 259, 62, true},
                                                     {"cool", moon, 384.5, 468, 52},
                                                     {"warm", moon, 1083.5, 468, 52, true}})
            expect_like_rsvg(s, g, dark, dir);
    }
    ASSERT_NE(s.item("LightPercent"), nullptr);
    EXPECT_EQ(s.item("LightPercent")->property("text").toString(), "13%");
    EXPECT_NE(s.item("WarmthSlider"), nullptr);
    EXPECT_EQ(s.item("SingleLightNote"), nullptr);
    if (orvell_testing::have("hb-shape")) {
        ASSERT_NE(s.item("WarmthTitle"), nullptr);
        EXPECT_NEAR(s.item("WarmthTitle")->width(),
                    656 - tk::harness::harfbuzz_width("NotoSans-Regular.ttf", "AUTO", 28), 1.0);
    }

    s.view.dark_mode = false;
    s.show();
    EXPECT_EQ(s.tap(200, 900), (Heard{"light closed"}));
    EXPECT_EQ(s.tap(1150, 60), (Heard{"light closed"}));  // the "Light" action lies under the layer
    EXPECT_TRUE(s.tap(700, 250 - 90).empty());            // the card's blank
    EXPECT_EQ(s.tap(1109.5, 290), (Heard{"light 0.14 0.50"}));
    EXPECT_EQ(s.tap(410.5, 494), (Heard{"light 0.14 0.40"}));
    s.heard.clear();
    s.press(473 + 287, 290);
    s.move(900, 290);
    s.move(1250, 290);
    EXPECT_TRUE(s.heard.empty());
    s.lift(1250, 290);
    EXPECT_EQ(s.heard, (Heard{"light 1.00 0.40"}));

    // One light: the note in place of the warmth slider.
    s.view.light_has_warmth = false;
    s.show();
    EXPECT_EQ(s.item("WarmthSlider"), nullptr);
    ASSERT_NE(s.item("SingleLightNote"), nullptr);
    EXPECT_EQ(s.item("SingleLightNote")->property("text").toString(), "One reading light here, so there is no warmth.");
    EXPECT_EQ(s.grey(384 + 26, 468 + 26), 255);
    EXPECT_TRUE(s.tap(410.5, 494).empty());
    if (!rsvg) GTEST_SKIP() << "rsvg-convert (librsvg2-bin) draws the glyphs to compare";
}

}  // namespace
}  // namespace velmar_files
