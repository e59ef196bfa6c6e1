// Where the board lies on the window: cells as large as fit beside a 64 px
// margin on each side and under the 400 px of header, status and buttons.
#pragma once

#include <cstdint>
#include <optional>

#include "game/game.h"

namespace velmar_minesweeper::layout {

struct BoardGeometry {
    std::uint32_t width = 0, height = 0;  // the window's logical size
    std::uint32_t left = 0, top = 0;
    std::uint32_t size = 0;  // one square cell
    std::uint32_t columns = 0, rows = 0;

    static BoardGeometry of(std::uint32_t width, std::uint32_t height, game::Level level);

    // The cell under a window point; none off the board (its right and
    // bottom edges included).
    std::optional<std::size_t> cell_at(std::uint32_t x, std::uint32_t y) const;
};

}  // namespace velmar_minesweeper::layout
