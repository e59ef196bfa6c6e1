/*
 * Picks the keyboard that fits what the window shows and keeps its layout in step. Each scope asks
 * choose() for a label and row choice, and a changed choice replaces the keyboard and refreshes
 * rows, label and band top together. A tap goes to the current keyboard and may refresh the rows
 * alone.
 */
#include "features/keyboard/keys.h"

#include "window/pages.h"
namespace velmar_launcher::features::keyboard {

namespace kb = velmar_ui::keyboard;

Choice choose(const FocusView& f) {
    if (ui::page_named(f.current_page) == ui::Page::Terminal) return {"Enter", true};
    if (f.search_entry_open) return {"Go", false};
    if (f.catalogue_form_open) {
        // A byte prefix, case-sensitive: the form's titles are the
        // session's own texts.
        if (f.catalogue_form_title.starts_with("Search")) return {"Search", false};
        if (f.catalogue_form_title.starts_with("Edit")) return {"Save", false};
        return {"Add", false};
    }
    if (f.sync_form_open || f.cloud_folder_entry_open) return {"Save", false};
    if (f.place_entry_open) return {"Search", false};
    if (f.wifi_entry_open) return {"Join", false};
    return {"Done", false};
}

// A height of 1680 with rows of 120 gives 1680 - 480 - 40 = 1160 for four rows and 1040 for five.
float band_top(const kb::Keyboard& keyboard) {
    const float rows = keyboard.terminal_row ? 5.0f : 4.0f;
    return static_cast<float>(keyboard.height) - static_cast<float>(keyboard.row_height) * rows - 40.0f;
}

std::vector<KeyRow> key_rows(const kb::Keyboard& keyboard) {
    std::vector<KeyRow> rows;
    const auto caps = keyboard.caps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        // A cap whose y differs from the current row's first cap opens a new row, and i becomes
        // that row's first key number. This relies on caps of one row being adjacent in the list.
        if (rows.empty() || rows.back().keys.front().drawn.y != caps[i].drawn.y) rows.push_back({{}, i});
        rows.back().keys.push_back(caps[i]);
    }
    return rows;
}

std::shared_ptr<Keys> wire(const FocusView& focus, KeyLayout& view) {
    auto keys = std::make_shared<Keys>();
    view.keyboard_rows.clear();
    // The cell must hold a keyboard before focus_scope, which assigns through the pointer.
    keys->keyboard = std::make_shared<kb::Keyboard>(kb::Keyboard::make("Done"));
    // An empty label never matches a choice, so the first scope builds.
    focus_scope(*keys, focus, view);
    return keys;
}

void focus_scope(Keys& keys, const FocusView& focus, KeyLayout& view) {
    const Choice c = choose(focus);
    if (c.label == keys.label && c.number_row == keys.number_row) return;
    keys.label = std::string(c.label);
    keys.number_row = c.number_row;
    *keys.keyboard = c.number_row ? kb::Keyboard::with_terminal_row(keys.label) : kb::Keyboard::make(keys.label);
    ++keys.builds;
    view.keyboard_action_label = keys.label;
    view.keyboard_rows = key_rows(*keys.keyboard);
    view.keyboard_top = band_top(*keys.keyboard);
}

kb::Typed on_key(Keys& keys, KeyLayout& view, std::size_t key) {
    kb::Typed typed = keys.keyboard->press(key);
    if (typed.relayout) view.keyboard_rows = key_rows(*keys.keyboard);
    return typed;
}

}  // namespace velmar_launcher::features::keyboard
