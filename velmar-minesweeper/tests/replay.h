// A recorded game for the kill tests, on seed 5's Small board: the first
// tap in the middle, a flag on the mine beside the "1" of the top row, the
// chord on that "1", then flags set and taken off closed cells, each press
// changing the board, so every one saves.
#pragma once

#include <chrono>
#include <cstddef>
#include <utility>
#include <vector>

#include "app/play.h"

namespace minesweeper_replay {

struct Press {
    std::size_t cell;
    bool hold;
};

inline const std::vector<Press>& presses() {
    static const std::vector<Press> all = {{40, false}, {9, true},  {1, false}, {18, true}, {28, true},
                                           {36, true},  {18, true}, {37, true}, {28, true}, {38, true},
                                           {36, true},  {37, true}, {38, true}, {18, true}};
    return all;
}

inline velmar_minesweeper::game::Game start() { return velmar_minesweeper::game::Game::make(0, 5); }

// Plays press i through the app's touch steps on a 1264 x 1680 window;
// true when the board changed.
inline bool play(velmar_minesweeper::Play& app, std::size_t i) {
    using namespace std::chrono_literals;
    app.geometry = velmar_minesweeper::layout::BoardGeometry::of(1264, 1680, app.game.level);
    const Press p = presses()[i];
    const auto x = static_cast<std::uint32_t>(65 + 126 * (p.cell % 9) + 63);
    const auto y = static_cast<std::uint32_t>(400 + 126 * (p.cell / 9) + 63);
    const auto t = velmar_minesweeper::Play::Clock::now();
    if (!app.touch_down(x, y, t)) return false;
    return app.touch_up(x, y, t + (p.hold ? 700ms : 50ms));
}

}  // namespace minesweeper_replay
