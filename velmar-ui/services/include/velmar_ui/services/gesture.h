// Swipes: one rule for every screen, with the distance each screen asks
// for (kSwipeTravel in the session, the reader and the list screens,
// kSwipeMoreThanOneShort on the statistics pages, 32 px in solitaire, a
// tile in the 2048).
//
//     if (auto d = velmar_ui::gesture::swipe(up.x - down.x, up.y - down.y, gesture::kSwipeTravel,
//                                            gesture::Axes::Vertical))
//         turn_page(*d == gesture::Direction::Up ? +1 : -1);
//
// A stroke is a swipe when it travels at least the threshold along its main
// axis and strictly less across it (a stroke as far across as along is a
// tap), and its main axis is one the screen takes.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

namespace velmar_ui::gesture {

// Where the finger went.
enum class Direction : std::uint8_t { Left, Right, Up, Down };
// Which strokes a screen takes.
enum class Axes : std::uint8_t { Both, Horizontal, Vertical };

// How far a finger travels, in logical pixels, to swipe a list, a page or
// Home's carousel: one distance for every screen of lists and pages, so a
// stroke that turns a page in one turns it in all.
inline constexpr double kSwipeTravel = 97;

// The statistics pages' distance: any stroke of more than kSwipeTravel - 1
// points. On whole pixels that is the same stroke as kSwipeTravel; on a
// scaled panel, whose points fall between whole ones, a stroke between the
// two swipes here and is a tap on the other screens.
inline const double kSwipeMoreThanOneShort = std::nextafter(kSwipeTravel - 1, kSwipeTravel);

std::optional<Direction> swipe(double dx, double dy, double threshold, Axes axes = Axes::Both) noexcept;

}  // namespace velmar_ui::gesture
