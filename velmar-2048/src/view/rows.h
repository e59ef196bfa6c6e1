// What the 2048 window shows of the board and the page's caps, as plain
// values (the window's rows, without Qt).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "layout/layout.h"
#include "game/tilesboard.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_2048 {

// One cell: its box, its value in decimal (empty for an empty cell), drawn
// inverted from 128 on, in the smaller type from four digits on.
struct TileRow {
    float height = 0, width = 0;
    bool high = false;
    bool long_number = false;
    std::string text;
    float x = 0, y = 0;
    friend bool operator==(const TileRow&, const TileRow&) = default;
};

// One cap (icon 0, a text label; `on` is the cap's accent, `locked` its
// latch): the shared key row.
using CapRow = velmar_ui::keyboard::KeyRow;

// The sixteen cells, row by row from the top-left.
std::vector<TileRow> tile_rows(const tilesboard::Board& board, const Layout& layout);
// The page's caps; `pressed` is the index of the cap shown pressed.
std::vector<CapRow> cap_rows(const Layout& layout, std::optional<std::size_t> pressed);

}  // namespace velmar_2048
