/*
 * Turns the game and layout into flat rows for the window, keeping no state between calls. A row's
 * index is its cell or key number, so the order must stay as it is for a reported tap to mean the
 * right one.
 */
#include "view/rows.h"

#include <algorithm>

#include "game/game.h"
#include "layout/layout.h"

namespace velmar_sudoku::ui {

std::vector<CellRow> cell_rows(const sudokugame::Game& game, const sudokugame::Layout& layout) {
    std::vector<CellRow> rows(81);
    const std::int32_t s = layout.cell;
    for (std::int32_t n = 0; n < 81; ++n) {
        // Row by row: cell 10 is row 1, column 1, at x 208 for grid_x 67 and cell 141.
        const std::int32_t row = n / 9, col = n % 9;
        const std::int32_t x = layout.grid_x + s * col, y = layout.grid_y + s * row;
        // The border cells reach out towards the screen's edges, so a finger
        // that lands just outside the grid still picks the cell it meant.
        const std::int32_t left = col == 0 ? 0 : x;
        // Keys beside the grid limit the reach to 10 px; otherwise 1404 wide gives cell 8 a touch
        // width of 1404 - 1195 = 209.
        const std::int32_t right = col == 8 ? (layout.keys_beside ? x + s + 10 : layout.width) : x + s;
        const std::int32_t top = row == 0 ? 223 : y;
        const std::int32_t bottom = y + s + (row == 8 ? 10 : 0);
        CellRow& r = rows[static_cast<std::size_t>(n)];
        r.x = static_cast<float>(x);
        r.y = static_cast<float>(y);
        r.width = r.height = static_cast<float>(s);
        r.touch_x = static_cast<float>(left);
        r.touch_y = static_cast<float>(top);
        r.touch_width = static_cast<float>(right - left);
        r.touch_height = static_cast<float>(bottom - top);
        const std::uint8_t given = game.puzzle().givens[static_cast<std::size_t>(n)];
        const std::uint8_t digit = given != 0 ? given : game.entries()[static_cast<std::size_t>(n)];
        // An empty cell keeps its text empty; one character is enough for 1 to 9.
        if (digit != 0) r.text = std::string(1, static_cast<char>('0' + digit));
        r.given = given != 0;
        // Bit d is digit d + 1: 0x010 sets marks[4], the 5.
        for (std::size_t d = 0; d < 9; ++d) r.marks[d] = (game.marks()[static_cast<std::size_t>(n)] >> d) & 1u;
        r.selected = game.selection() && *game.selection() == n;
        r.wrong = std::find(game.wrong().begin(), game.wrong().end(), n) != game.wrong().end();
    }
    return rows;
}

std::vector<CapRow> cap_rows(const sudokugame::Layout& layout, std::optional<std::size_t> pressed) {
    std::vector<CapRow> rows;
    rows.reserve(layout.caps.size());
    for (std::size_t i = 0; i < layout.caps.size(); ++i) {
        const auto& k = layout.caps[i];
        CapRow r;
        r.cap_x = static_cast<float>(k.drawn.x);
        r.cap_y = static_cast<float>(k.drawn.y);
        r.cap_width = static_cast<float>(k.drawn.width);
        r.cap_height = static_cast<float>(k.drawn.height);
        r.hit_x = static_cast<float>(k.touch.x);
        r.hit_y = static_cast<float>(k.touch.y);
        r.hit_width = static_cast<float>(k.touch.width);
        r.hit_height = static_cast<float>(k.touch.height);
        r.label = k.caption;
        r.on = k.active;
        // With no key pressed the empty optional equals no index, not even 0.
        r.pressed = pressed == i;
        rows.push_back(std::move(r));
    }
    return rows;
}

}  // namespace velmar_sudoku::ui
