/*
 * Flattens the layout's integer rectangles into float rows for the window. Both functions build a
 * new list on each call and add one row per source item in source order, so a row number from the
 * window is also an index into that source. Keep it so: skipping or sorting rows would make taps
 * land on the wrong item.
 */
#include "view/view_rows.h"

namespace velmar_chess::ui {

namespace {

// The explicit cast is needed because brace initialisation rejects narrowing an int variable to
// float.
float f(int v) { return static_cast<float>(v); }

}  // namespace

std::vector<SquareRow> square_view(const Layout& layout, const chessgame::Game& game) {
    std::vector<SquareRow> out;
    out.reserve(64);
    for (const SquareFace& s : square_rows(layout, game)) {
        out.push_back({.x = f(s.drawn.x),
                       .y = f(s.drawn.y),
                       .w = f(s.drawn.width),
                       .h = f(s.drawn.height),
                       .tx = f(s.touch.x),
                       .ty = f(s.touch.y),
                       .tw = f(s.touch.width),
                       .th = f(s.touch.height),
                       .glyph = s.glyph,
                       .dark = s.dark,
                       .last_move = s.last_move,
                       .selected = s.selected,
                       .target = s.target});
    }
    return out;
}

std::vector<CapRow> control_view(const Layout& layout, int pressed) {
    std::vector<CapRow> out;
    out.reserve(layout.controls.size());
    for (std::size_t i = 0; i < layout.controls.size(); ++i) {
        const Control& c = layout.controls[i];
        // At most one row is pressed: 2 marks the third control, and -1 or an index past the end
        // marks none.
        out.push_back({.kind = 0,
                       .label = c.label,
                       .cap_x = f(c.drawn.x),
                       .cap_y = f(c.drawn.y),
                       .cap_width = f(c.drawn.width),
                       .cap_height = f(c.drawn.height),
                       .hit_x = f(c.touch.x),
                       .hit_y = f(c.touch.y),
                       .hit_width = f(c.touch.width),
                       .hit_height = f(c.touch.height),
                       .on = c.active,
                       .locked = false,
                       .pressed = static_cast<int>(i) == pressed});
    }
    return out;
}

}  // namespace velmar_chess::ui
