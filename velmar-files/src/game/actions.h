// The user's actions: what each queued window callback does to the browser
// state, carried out once per loop pass in arrival order. Qt-free: the
// loop hands over the events and applies the returned effects to the
// window (the name field's text, the keyboard's keys, the typed text, the
// input inhibit) and the panel (the refresh level).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "game/browser.h"
#include "velmar_ui/services/apps.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_files {

// One queued request from a window callback; values ride with it.
struct FilesEvent {
    enum class Kind : std::uint8_t {
        open_pressed,
        row_menu_pressed,
        back_pressed,
        overflow_pressed,
        page_chosen,
        menu_chosen,
        menu_closed,
        sheet_confirmed,
        sheet_closed,
        move_folder_chosen,
        key_tapped,
        light_pressed,
        light_closed,
        light_changed,
    };
    Kind kind = Kind::menu_closed;
    int value = 0;         // row, page, item, target or key number
    int move_page = 0;     // move_folder_chosen: the page the Move sheet shows
    std::string text;      // sheet_confirmed: the name field's text
    float brightness = 0;  // light_changed
    float warmth = 0;      // light_changed

    // The two row callbacks clamp a negative row to 0 when queued.
    static FilesEvent open(int row) { return of(Kind::open_pressed, row < 0 ? 0 : row); }
    static FilesEvent row_menu(int row) { return of(Kind::row_menu_pressed, row < 0 ? 0 : row); }
    static FilesEvent of(Kind kind, int value = 0) {
        FilesEvent e;
        e.kind = kind;
        e.value = value;
        return e;
    }
    static FilesEvent confirmed(std::string text) {
        FilesEvent e = of(Kind::sheet_confirmed);
        e.text = std::move(text);
        return e;
    }
    static FilesEvent move_chosen(int target, int page) {
        FilesEvent e = of(Kind::move_folder_chosen, target);
        e.move_page = page;
        return e;
    }
    static FilesEvent light(float brightness, float warmth) {
        FilesEvent e = of(Kind::light_changed);
        e.brightness = brightness;
        e.warmth = warmth;
        return e;
    }
};

// The program's state that the actions change.
struct Files {
    Browser browser;
    velmar_ui::keyboard::Keyboard keyboard = velmar_ui::keyboard::Keyboard::make("Rename");
    bool light_open = false;
    std::optional<fs::path> pending_open{};  // a file to hand to the launcher
    bool leave = false;                      // the loop ends after this pass
};

// What the actions read and never change.
struct Context {
    std::vector<velmar_ui::apps::App> apps;
    std::optional<fs::path> reader_data;  // VELMAR_FILES_READER_DATA
    fs::path backlight = "/sys/class/backlight";
};

// What the loop applies to the window after the events.
struct Effects {
    Change refresh = Change::Unchanged;     // raised by the events themselves
    std::optional<std::string> sheet_text;  // write the name field
    bool publish_keys = false;
    std::optional<std::size_t> flash_key;  // the key drawn pressed
    std::string typed;                     // sent to the name field as key presses
    bool arm_inhibit = false;              // drop touches for 800 ms from now
    bool end_inhibit = false;
};

// Carries out one event.
void carry_out(Files& files, const Context& context, const FilesEvent& event, Effects& effects);
// Carries out the events in order; the ones behind an event that ends the
// loop are dropped.
void carry_out_all(Files& files, const Context& context, const std::vector<FilesEvent>& events, Effects& effects);

// Swipes and page keys turn pages only with no menu, sheet, keyboard or
// light panel open and more than one page.
bool paging_possible(const Files& files, bool keyboard_open);
// One page on (+1) or back (-1) when that page exists.
bool turn_page(Browser& b, int step);
// Keeps the Move sheet's page inside its page count.
void clamp_move_page(Browser& b);

// The start-up recovery of an interrupted book move. What it kept in two
// versions, or its failure (a card that cannot be read or written), is
// logged and becomes the notice; the app runs on, and a failed recovery is
// tried again before the next book move or rename.
std::optional<std::string> recover_at_start(const std::optional<fs::path>& reader_data);

}  // namespace velmar_files
