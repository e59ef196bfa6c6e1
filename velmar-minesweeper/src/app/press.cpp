/*
 * Follows one finger from begin to release, where started doubles as the sign that a press is
 * live.
 */
#include "app/press.h"

namespace velmar_minesweeper {

namespace {
// The larger comes first because unsigned 5 - 8 would wrap to a huge distance.
std::uint32_t distance(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : b - a; }
}  // namespace

void Press::begin(std::size_t on_cell, std::uint32_t at_x, std::uint32_t at_y, Clock::time_point now) {
    cell = on_cell;
    x = at_x;
    y = at_y;
    started = now;
    moved = false;
}

void Press::move(const layout::BoardGeometry& g, std::uint32_t to_x, std::uint32_t to_y) {
    if (!started) return;
    // Each axis is judged alone: with a size of 100, a drift of 33 passes and 34 spends the press,
    // even if the finger returns.
    const std::uint32_t tolerance = g.size / 3;
    if (distance(to_x, x) > tolerance || distance(to_y, y) > tolerance) moved = true;
}

std::pair<std::size_t, Gesture> Press::release(const layout::BoardGeometry& g, std::uint32_t at_x, std::uint32_t at_y,
                                               Clock::time_point now) {
    const Press was = *this;
    *this = Press{};
    if (!was.started || was.moved) return {was.cell, Gesture::None};
    auto under = g.cell_at(at_x, at_y);
    if (!under || *under != was.cell) return {was.cell, Gesture::None};
    return {was.cell, now - *was.started >= std::chrono::milliseconds(600) ? Gesture::Hold : Gesture::Tap};
}

}  // namespace velmar_minesweeper
