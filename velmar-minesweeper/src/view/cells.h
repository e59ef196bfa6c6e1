// What the window shows of the board: one record a cell, the clock's and
// the mine count's texts and the message of an outcome. No Qt.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.h"
#include "layout/layout.h"

namespace velmar_minesweeper {

// One cell as the window draws it.
struct CellView {
    float size = 0, x = 0, y = 0;
    std::string label = {};
    bool flagged = false, mine_shown = false, revealed = false, wrong_flag = false;
    bool operator==(const CellView&) const = default;
};

// "00:00", "61:05", "100:00": minutes are not capped.
std::string clock_text(std::uint64_t seconds);
// "10 mines left", "1 mine left", "-2 mines left".
std::string mines_text(std::int32_t left);
// The message line of an outcome.
std::string outcome_message(game::Outcome outcome);
// The cells of the board laid out by the geometry, in index order.
std::vector<CellView> cell_views(const game::Game& game, const layout::BoardGeometry& g);

}  // namespace velmar_minesweeper
