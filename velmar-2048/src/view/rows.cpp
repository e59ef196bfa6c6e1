/*
 * Converts the board's cells and the layout's caps into flat rows of floats and text that the
 * window can show. Both functions build their lists afresh from their arguments and keep nothing
 * between calls, so equal input gives equal rows.
 */
#include "view/rows.h"

namespace velmar_2048 {

std::vector<TileRow> tile_rows(const tilesboard::Board& board, const Layout& layout) {
    std::vector<TileRow> rows;
    rows.reserve(board.cells.size());
    const auto tile = static_cast<float>(layout.tile);
    for (std::size_t i = 0; i < board.cells.size(); ++i) {
        const std::uint32_t v = board.cells[i];
        TileRow r;
        r.width = r.height = tile;
        r.high = v >= 128;
        r.long_number = v >= 1000;
        // An empty cell still gets a row, with no text, so a row's index is always its cell's
        // index.
        r.text = v == 0 ? std::string() : std::to_string(v);
        // Column is i % 4 and row i / 4: cell 6 with 325 px tiles and the board at 52, 335 lies at
        // 702, 660.
        r.x = static_cast<float>(layout.board_x) + tile * static_cast<float>(i % 4);
        r.y = static_cast<float>(layout.board_y) + tile * static_cast<float>(i / 4);
        rows.push_back(std::move(r));
    }
    return rows;
}

std::vector<CapRow> cap_rows(const Layout& layout, std::optional<std::size_t> pressed) {
    std::vector<CapRow> rows;
    for (std::size_t i = 0; i < layout.caps.size(); ++i) {
        const Cap& c = layout.caps[i];
        // An empty pressed equals no index, so then no cap is highlighted. The drawn and the touch
        // box are passed separately because they can differ, as in landscape.
        rows.push_back(CapRow{.kind = 0,
                              .label = c.label,
                              .cap_x = static_cast<float>(c.drawn.x),
                              .cap_y = static_cast<float>(c.drawn.y),
                              .cap_width = static_cast<float>(c.drawn.width),
                              .cap_height = static_cast<float>(c.drawn.height),
                              .hit_x = static_cast<float>(c.hit.x),
                              .hit_y = static_cast<float>(c.hit.y),
                              .hit_width = static_cast<float>(c.hit.width),
                              .hit_height = static_cast<float>(c.hit.height),
                              .on = c.accent,
                              .locked = false,
                              .pressed = pressed == i});
    }
    return rows;
}

}  // namespace velmar_2048
