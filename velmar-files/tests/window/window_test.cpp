// The Files window as the program makes it (the generated window over the
// view record), drawn into a 1264 x 1680 in-memory panel: rows placed by
// page and reporting whole-folder indexes, the pager's steps and drags, the
// popup menu and its catcher, the header's two zones, the more button, and
// the dark look.
#include "lib/publish.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "files_window/window.h"
#include "files_window/window_view.h"

namespace velmar_files {
namespace {

namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;

// One platform a process (the toolkit takes one); each test makes its own
// window on it.
std::unique_ptr<tk::AppPlatform> platform;

// Let go before the process's own teardown, while the toolkit is whole.
struct PlatformEnvironment : ::testing::Environment {
    void TearDown() override { platform.reset(); }
};
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlatformEnvironment);

tk::AppPlatform* shared_platform() {
    if (!platform) {
        ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
        auto made = tk::AppPlatform::open_with({.log_tag = "files-window-test"}, "/dev/fb0", [](const fs::path&) {
            return tk::Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
        });
        EXPECT_TRUE(made) << made.error().text();
        if (made) platform = std::move(*made);
    }
    return platform.get();
}

struct Screen {
    tk::AppPlatform* platform = nullptr;
    std::optional<ui::FilesWindow> window;
    ui::FilesView view;
    std::vector<std::string> heard;

    bool open() {
        platform = shared_platform();
        if (!platform) return false;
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
        window->on_key_tapped([=](int key) { note("key " + std::to_string(key)); });
        window->on_sheet_confirmed(
            [=](const QString& text) { note(text.isEmpty() ? "confirmed" : "confirmed " + text.toStdString()); });
        window->on_sheet_closed([=] { note("sheet closed"); });
        window->on_move_folder_chosen(
            [=](int row, int page) { note("move " + std::to_string(row) + " page " + std::to_string(page)); });
        view.mounted = true;
        return true;
    }
    void rows(std::size_t n) {
        view.rows.clear();
        for (std::size_t i = 0; i < n; ++i) view.rows.push_back({"EPUB · 1 KB", "Book " + std::to_string(i), true, false});
        view.pages = static_cast<int>((n + 7) / 8 == 0 ? 1 : (n + 7) / 8);
    }
    void show() {
        view.apply(*window);
        ASSERT_TRUE(platform->draw(true));
    }
    int grey(int x, int y) const {
        const std::uint16_t v = platform->frame()[static_cast<std::size_t>(y) * 1264 + static_cast<std::size_t>(x)];
        return ((v >> 5) & 0x3f) * 255 / 63;
    }
    void press(double x, double y) {
        platform->host().pointer_move({x, y});
        platform->host().pointer_press({x, y});
        platform->host().process();
    }
    void move(double x, double y) {
        platform->host().pointer_move({x, y});
        platform->host().process();
    }
    void lift(double x, double y) {
        platform->host().pointer_release({x, y});
        platform->host().pointer_exit();
        platform->host().process();
    }
    // What one tap made the window report.
    std::vector<std::string> tap(double x, double y) {
        heard.clear();
        press(x, y);
        lift(x, y);
        return heard;
    }
};

using Heard = std::vector<std::string>;

TEST(FilesWindow, RowsOfThePageReportWholeFolderIndexes) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(11);
    s.view.page = 1;
    s.show();
    // Indexes 8, 9 and 10 stand at y 295, 431 and 567, each with its
    // divider on its last line; nothing stands below them.
    for (int top : {295, 431, 567}) EXPECT_LT(s.grey(600, top + 135), 230) << top;
    EXPECT_EQ(s.grey(600, 703 + 135), 255);
    EXPECT_EQ(s.tap(400, 431 + 68), (Heard{"open 9"}));
    // The pager lies over the dots column right of x 1128; left of it the
    // rightmost 196 pixels of a row open its menu.
    EXPECT_EQ(s.tap(1100, 431 + 68), (Heard{"menu 9"}));
    EXPECT_EQ(s.tap(1080, 567 + 10), (Heard{"menu 10"}));
    EXPECT_TRUE(s.tap(400, 703 + 68).empty());
    s.view.page = 0;
    s.show();
    EXPECT_EQ(s.tap(400, 295 + 7 * 136 + 68), (Heard{"open 7"}));
    // An empty folder: no rows, the empty-folder notice in their place.
    s.rows(0);
    s.show();
    EXPECT_TRUE(s.tap(400, 295 + 68).empty());
}

TEST(FilesWindow, PagerStepsAndDragsOnlyReportTheWantedPage) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(20);  // three pages
    s.show();
    // The chevrons' zones are centred at y 346.5 and 1437.
    EXPECT_TRUE(s.tap(1193, 346.5).empty());
    EXPECT_EQ(s.tap(1193, 1437), (Heard{"page 1"}));
    s.view.page = 2;
    s.show();
    EXPECT_TRUE(s.tap(1193, 1437).empty());
    EXPECT_EQ(s.tap(1193, 346.5), (Heard{"page 1"}));

    // Four pages: 242.125 a segment from y 414.5. A finger on page 2's
    // segment jumps there and reports it at the lift; one on the current
    // knob, lifted in place, reports nothing; a drag from page 1's knob by
    // 1.6 segments reports page 3, one far past the end the last page.
    s.rows(32);
    s.view.page = 0;
    s.show();
    EXPECT_EQ(s.tap(1193, 414.5 + 500), (Heard{"page 2"}));
    EXPECT_TRUE(s.tap(1193, 414.5 + 100).empty());
    s.view.page = 1;
    s.show();
    s.heard.clear();
    s.press(1193, 414.5 + 300);
    s.move(1193, 414.5 + 300 + 1.6 * 242.125);
    s.lift(1193, 414.5 + 300 + 1.6 * 242.125);
    EXPECT_EQ(s.heard, (Heard{"page 3"}));
    s.heard.clear();
    s.press(1193, 414.5 + 300);
    s.move(1193, 1300);
    s.move(1193, 100);
    s.lift(1193, 100);
    EXPECT_EQ(s.heard, (Heard{"page 0"}));

    // One page: no pager, so its zones take nothing.
    s.rows(8);
    s.view.page = 0;
    s.show();
    EXPECT_TRUE(s.tap(1193, 1437).empty());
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

// The Move page reports folder indexes over all its pages with the page
// shown, pages itself through the window's move_page, clamps a page out of
// range, and takes the taps on its blank paper.
TEST(FilesWindow, MovePageReportsWholeListIndexesAndPagesItself) {
    Screen s;
    ASSERT_TRUE(s.open());
    s.rows(3);
    s.view.sheet = "move";
    for (int i = 0; i < 20; ++i) s.view.move_folders.push_back({"Card/f" + std::to_string(i), i == 17});
    s.view.move_pages = 3;
    s.view.move_page = 2;
    s.show();
    EXPECT_EQ(s.tap(400, 335 + 2 * 136 + 68), (Heard{"move 18 page 2"}));
    EXPECT_TRUE(s.tap(400, 335 + 5 * 136 + 68).empty());  // blank paper under the last folder
    EXPECT_EQ(s.tap(300, 60), (Heard{"sheet closed"}));
    // The pager's previous zone (centred at y 386.5) turns the page at once.
    EXPECT_TRUE(s.tap(1193, 386.5).empty());
    ASSERT_TRUE(s.platform->draw(false));
    EXPECT_EQ(s.tap(400, 335 + 68), (Heard{"move 8 page 1"}));
    // Asked for page 5 of 3: page 2 shows.
    s.view.move_page = 5;
    s.show();
    EXPECT_EQ(s.tap(400, 335 + 68), (Heard{"move 16 page 5"}));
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
    EXPECT_LT(s.grey(600, 1160), 64);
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

}  // namespace
}  // namespace velmar_files
