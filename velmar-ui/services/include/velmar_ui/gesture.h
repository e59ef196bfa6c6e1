// Swipes: one rule for every screen, with the distance each screen asks
// for (97 px in the session, the reader and the files app, 32 px in
// solitaire, a tile in the 2048).
//
//     if (auto d = velmar_ui::gesture::swipe(up.x - down.x, up.y - down.y, 97, gesture::Axes::Vertical))
//         turn_page(*d == gesture::Direction::Up ? +1 : -1);
//
// A stroke is a swipe when it travels at least the threshold along its main
// axis and strictly less across it (a stroke as far across as along is a
// tap), and its main axis is one the screen takes.
#pragma once

#include <cstdint>
#include <optional>

namespace velmar_ui::gesture {

// Where the finger went.
enum class Direction : std::uint8_t { Left, Right, Up, Down };
// Which strokes a screen takes.
enum class Axes : std::uint8_t { Both, Horizontal, Vertical };

std::optional<Direction> swipe(double dx, double dy, double threshold, Axes axes = Axes::Both) noexcept;

}  // namespace velmar_ui::gesture
