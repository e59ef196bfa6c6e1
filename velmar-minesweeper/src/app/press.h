// The one press on the board being followed, from its touch-down on a cell
// to the lift that makes it a tap, a hold (600 ms or more) or nothing (the
// finger drifted more than a third of a cell, or lifted on another cell).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

#include "layout/layout.h"

namespace velmar_minesweeper {

enum class Gesture : std::uint8_t { None, Tap, Hold };

struct Press {
    using Clock = std::chrono::steady_clock;

    std::size_t cell = 0;
    std::uint32_t x = 0, y = 0;
    std::optional<Clock::time_point> started;
    bool moved = false;

    void begin(std::size_t on_cell, std::uint32_t at_x, std::uint32_t at_y, Clock::time_point now);
    // A move of the finger; past a third of a cell the press is spent.
    void move(const layout::BoardGeometry& g, std::uint32_t to_x, std::uint32_t to_y);
    // Ends the press in every case.
    std::pair<std::size_t, Gesture> release(const layout::BoardGeometry& g, std::uint32_t at_x, std::uint32_t at_y,
                                            Clock::time_point now);
};

}  // namespace velmar_minesweeper
