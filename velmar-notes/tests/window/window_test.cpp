// The notes window as the program makes it (the generated window over the
// view record), drawn into a 1264 x 1680 in-memory panel: the list rows at
// their pixel rows and their open areas, the read page's runs, marks and
// task taps, and the storage notice taking the list's place.
#include "lib/app.h"
#include "velmar_ui/toolkit/app_platform.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "notes_window/window.h"
#include "notes_window/window_view.h"
#include "notesview/notesview.h"

#include <fstream>

namespace velmar_notes {
namespace {

namespace fs = std::filesystem;
namespace tk = velmar_ui::toolkit;
namespace fb = velmar_ui::fb;

struct Screen {
    std::unique_ptr<tk::AppPlatform> platform;
    std::optional<ui::NotesWindow> window;
    ui::NotesView view;
    std::vector<int> opened, ticked;

    bool open() {
        ::setenv("VELMAR_TOUCH_MIRROR_X", "0", 1);
        auto made = tk::AppPlatform::open_with({.log_tag = "notes-window-test"}, "/dev/fb0", [](const fs::path&) {
            return tk::Result<fb::Framebuffer>(fb::Framebuffer::over_memory(fb::Layout{1264, 1680, 16, 1264 * 2}));
        });
        EXPECT_TRUE(made) << made.error().text();
        if (!made) return false;
        platform = std::move(*made);
        auto w = ui::NotesWindow::create(platform->host());
        EXPECT_TRUE(w) << w.error().text();
        if (!w) return false;
        window.emplace(std::move(*w));
        window->on_open_note([this](int row) { opened.push_back(row); });
        window->on_toggle_task([this](int line) { ticked.push_back(line); });
        view.surface_width = 1264;
        view.surface_height = 1680;
        return true;
    }
    void show() {
        view.apply(*window);
        ASSERT_TRUE(platform->draw(true));
    }
    int grey(int x, int y) const {
        const std::uint16_t v = platform->frame()[static_cast<std::size_t>(y) * 1264 + static_cast<std::size_t>(x)];
        return ((v >> 5) & 0x3f) * 255 / 63;
    }
    void tap(double x, double y) {
        platform->host().pointer_move({x, y});
        platform->host().pointer_press({x, y});
        platform->host().pointer_release({x, y});
        platform->host().pointer_exit();
        platform->host().process();
    }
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

// A note as the app publishes it: the task box of its read page, tapped at
// its centre, reports the task's own source line, with or without a title
// in the front matter.
TEST(NotesWindow, PublishedTaskBoxReportsItsLine) {
    Screen s;
    ASSERT_TRUE(s.open());
    for (const std::string text : {std::string("---\ntitle: 'Garden'\n---\n\nPlant.\n\n- [ ] water\n"),
                                   std::string("---\ntitle: Garden\n---\n\nPlant.\n\n- [ ] water\n")}) {
        SCOPED_TRACE(text);
        s.ticked.clear();
        char name[] = "/tmp/velmar-notes-window-XXXXXX";
        const fs::path dir = ::mkdtemp(name);
        std::ofstream(dir / "a.md") << text;
        App app(dir, true);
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

}  // namespace
}  // namespace velmar_notes
