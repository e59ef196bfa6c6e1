// The plain rows the chess window draws its squares and controls from, in
// window coordinates as the window's models hold them; the window only
// draws them and reports taps by row number.
#pragma once

#include <string>
#include <vector>

#include "layout/layout.h"

namespace velmar_chess::ui {

struct SquareRow {
    float x = 0, y = 0, w = 0, h = 0;
    float tx = 0, ty = 0, tw = 0, th = 0;
    std::string glyph;
    bool dark = false;
    bool last_move = false;
    bool selected = false;
    bool target = false;
    bool operator==(const SquareRow&) const = default;
};

// A control as the shared key button takes it.
struct CapRow {
    int kind = 0;  // no glyph: the controls show words
    std::string label;
    float cap_x = 0, cap_y = 0, cap_width = 0, cap_height = 0;
    float hit_x = 0, hit_y = 0, hit_width = 0, hit_height = 0;
    bool on = false;  // the queen, offered first while a pawn waits
    bool locked = false;
    bool pressed = false;
    bool operator==(const CapRow&) const = default;
};

std::vector<SquareRow> square_view(const Layout& layout, const chessgame::Game& game);
// The layout's controls, the one at `pressed` (if any) shown pressed.
std::vector<CapRow> control_view(const Layout& layout, int pressed);

}  // namespace velmar_chess::ui
