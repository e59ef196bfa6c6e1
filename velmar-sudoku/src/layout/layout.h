// Where the sudoku screen puts the grid, the status line and the fourteen
// keys for one surface size, portrait (keys under the grid) or landscape
// (keys beside it). Every length is a whole logical pixel; divisions drop
// the fraction. A key's touch rectangle is never smaller than its face and
// runs on to the screen's edge where the key stands at it.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "game/game.h"

namespace velmar_sudoku::sudokugame {

// The smallest touch target a finger can hit, each way.
inline constexpr std::int32_t finger_px = 101;

struct Rect {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

struct CapPlace {
    std::string caption;
    Rect drawn;
    Rect touch;
    Cap cap;
    bool active = false;  // the Pencil key while pencil mode is on
    bool operator==(const CapPlace&) const = default;
};

struct Layout {
    std::vector<CapPlace> caps;  // digits 1 to 9, Pencil, Check, Erase, Level, New
    std::int32_t width = 0, height = 0;
    std::int32_t grid_x = 0, grid_y = 0, cell = 0;
    Rect status;
    bool keys_beside = false;
};

// The layout for a W x H surface, or the sentence that says why the grid or
// a key would be too small there.
std::expected<Layout, std::string> layout(std::int32_t width, std::int32_t height, Level level, bool pencil);

}  // namespace velmar_sudoku::sudokugame
