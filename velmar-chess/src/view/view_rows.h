// The plain rows the chess window draws its squares and controls from, in
// window coordinates as the window's models hold them; the window only
// draws them and reports taps by row number.
#pragma once

#include <string>
#include <vector>

#include "layout/layout.h"
#include "velmar_ui/services/keyboard.h"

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

// A control: the shared key row (kind 0, the controls show words; `on` is
// the queen, offered first while a pawn waits).
using CapRow = velmar_ui::keyboard::KeyRow;

std::vector<SquareRow> square_view(const Layout& layout, const chessgame::Game& game);
// The layout's controls, the one at `pressed` (if any) shown pressed.
std::vector<CapRow> control_view(const Layout& layout, int pressed);

}  // namespace velmar_chess::ui
