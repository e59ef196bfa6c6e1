#include "layout/layout.h"

#include <algorithm>

namespace velmar_minesweeper::layout {

BoardGeometry BoardGeometry::of(std::uint32_t width, std::uint32_t height, game::Level level) {
    const game::LevelInfo& l = game::info(level);
    BoardGeometry g;
    g.width = width;
    g.height = height;
    g.columns = l.columns;
    g.rows = l.rows;
    // A window too small for the margins gets cells of 0 px, which no
    // touch lands on, rather than a wrapped-around size.
    const std::uint32_t across = width > 128 ? (width - 128) / l.columns : 0;
    const std::uint32_t down = height > 472 ? (height - 472) / l.rows : 0;
    g.size = std::min(across, down);
    g.left = (width - std::min(width, l.columns * g.size)) / 2;
    g.top = 400;
    return g;
}

std::optional<std::size_t> BoardGeometry::cell_at(std::uint32_t x, std::uint32_t y) const {
    if (size == 0) return std::nullopt;
    if (x < left || x >= left + size * columns || y < top || y >= top + size * rows) return std::nullopt;
    return (x - left) / size + static_cast<std::size_t>(columns) * ((y - top) / size);
}

}  // namespace velmar_minesweeper::layout
