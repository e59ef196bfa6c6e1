/*
 * Copies the layout and the engine's texts into the view record, and the keys straight into the
 * window. The record's fields reach the window only when the caller applies the view, while
 * push_keys acts at once.
 */
#include "view/window_sync.h"

#include <QString>

namespace velmar_calculator::calcview {

void push_pad(ui::CalculatorView& view, const PadLayout& pad) {
    view.surface_width = static_cast<float>(pad.width);
    view.surface_height = static_cast<float>(pad.height);
    view.pad_top = static_cast<float>(pad.pad_top);
}

void push_texts(ui::CalculatorView& view, const Engine& engine) {
    Texts t = texts_of(engine);
    view.display_text = std::move(t.display_text);
    view.expression_text = std::move(t.expression_text);
    view.memory_text = std::move(t.memory_text);
    view.error_shown = t.error_shown;
}

// Copies field by field, so a field added to Cap must be added here too. Labels are converted from
// UTF-8, which the ÷, × and ± keys depend on. Row order stays table order.
std::vector<velmar_ui::toolkit::KeyCap> key_rows(const PadLayout& pad, int pressed) {
    std::vector<velmar_ui::toolkit::KeyCap> rows;
    rows.reserve(pad.keys.size());
    for (const Cap& c : caps_of(pad, pressed)) {
        velmar_ui::toolkit::KeyCap row;
        row.kind = c.kind;
        row.label = QString::fromStdString(c.label);
        row.cap_x = c.cap_x;
        row.cap_y = c.cap_y;
        row.cap_width = c.cap_width;
        row.cap_height = c.cap_height;
        row.hit_x = c.hit_x;
        row.hit_y = c.hit_y;
        row.hit_width = c.hit_width;
        row.hit_height = c.hit_height;
        row.on = c.on;
        row.locked = c.locked;
        row.pressed = c.pressed;
        rows.push_back(std::move(row));
    }
    return rows;
}

void push_keys(const ui::CalculatorWindowHandle& window, const PadLayout& pad, int pressed) {
    window.set_keys(key_rows(pad, pressed));
}

}  // namespace velmar_calculator::calcview
