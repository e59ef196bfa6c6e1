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
#include "orvell_platform/text.h"
#include "velmar_ui/toolkit/keys.h"

#include <QQuickItem>
#include <QQuickWindow>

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
    std::vector<int> keys_tapped, commands;
    int edits = 0, light_closes = 0;
    std::vector<std::pair<float, float>> lights;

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
    int grey(int x, int y) const {
        const std::uint16_t v = platform->frame()[static_cast<std::size_t>(y) * 1264 + static_cast<std::size_t>(x)];
        return ((v >> 5) & 0x3f) * 255 / 63;
    }
    // Dark pixels in a box.
    int ink(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += grey(x, y) < 128;
        return n;
    }
    // The first item of that name in the window's item tree.
    QQuickItem* item(const char* name) const {
        std::vector<QQuickItem*> todo{platform->host().window()->contentItem()};
        while (!todo.empty()) {
            QQuickItem* i = todo.back();
            todo.pop_back();
            if (i->objectName() == QString::fromUtf8(name)) return i;
            for (QQuickItem* c : i->childItems()) todo.push_back(c);
        }
        return nullptr;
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
    EXPECT_LT(s.grey(static_cast<int>(64 + cell * 4 + 4), 840), 20);  // inverted: ink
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
        EXPECT_LT(s.grey(321, 300), 60);  // its left border
        EXPECT_LT(s.grey(1198, 300), 60);  // and its right
        // The warmth slider's track at y 120 + 320 + 50, or the note.
        const int track = s.ink(473, 486, 1047, 502);
        const int note = s.ink(432, 478, 1160, 520);
        if (warm) EXPECT_GT(track, 500);
        else EXPECT_GT(note, 300);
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

}  // namespace
}  // namespace velmar_notes
