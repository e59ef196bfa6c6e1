// The records the sudoku window draws its cells and keys from. They hold
// window coordinates as floating point, as the window's models do; the
// window only draws them and reports taps by row number.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "velmar_ui/services/keyboard.h"

namespace velmar_sudoku::sudokugame {
class Game;
struct Layout;
}  // namespace velmar_sudoku::sudokugame

namespace velmar_sudoku::ui {

// The nine pencil-mark flags of a cell, for the digits 1 to 9. A type of
// its own so that the window's rows can turn it into their list of flags.
struct Marks : std::array<bool, 9> {};

struct CellRow {
    float x = 0, y = 0, width = 0, height = 0;
    float touch_x = 0, touch_y = 0, touch_width = 0, touch_height = 0;
    std::string text;
    bool given = false;
    Marks marks{};
    bool selected = false;
    bool wrong = false;
    bool operator==(const CellRow&) const = default;
};

// A key: the shared key row (the sudoku keys show labels only, so kind is
// 0 and locked false; `on` is the Pencil key in pencil mode).
using CapRow = velmar_ui::keyboard::KeyRow;

// The game's 81 cells as window rows on the layout's grid.
std::vector<CellRow> cell_rows(const sudokugame::Game& game, const sudokugame::Layout& layout);
// The layout's keys as window rows, the pressed one (if any) marked.
std::vector<CapRow> cap_rows(const sudokugame::Layout& layout, std::optional<std::size_t> pressed);

}  // namespace velmar_sudoku::ui
