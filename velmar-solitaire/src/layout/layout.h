// The card table's geometry from the window's size: card size, the seven
// columns with their gutters, the top row (stock, waste, an empty column,
// the four foundations), the scrolling tableau area below it, the pile
// offsets, the hit test of a window point and the scroll bounds with the
// indicator's thumb. Whole logical pixels; divisions truncate.
#pragma once

#include <cstdint>
#include <optional>

#include "game/game.h"

namespace velmar_solitaire::layout {

using game::Game;
using game::Spot;

// How far a covered card pushes the next one down.
inline constexpr std::uint32_t face_down_step = 24;
inline constexpr std::uint32_t face_up_step = 64;
inline constexpr std::uint32_t row_top = 410;
inline constexpr std::uint32_t margin = 64;
inline constexpr std::uint32_t gutter = 16;

struct Thumb {
    std::uint32_t length = 0;
    std::uint32_t offset = 0;
    bool operator==(const Thumb&) const = default;
};

struct Layout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t card_width = 0;
    std::uint32_t card_height = 0;
    std::uint32_t table_top = 0;
    std::uint32_t table_height = 0;

    static Layout make(std::uint32_t width, std::uint32_t height);

    // Left edge of column c (0 to 6).
    std::uint32_t column_x(std::uint32_t c) const { return margin + c * (card_width + gutter); }
    // Top of card k of a pile with h face-down cards, below the area's top
    // and before the scroll.
    static std::uint32_t card_offset(std::uint32_t k, std::uint32_t h) {
        return k * face_up_step - (h < k ? h : k) * (face_up_step - face_down_step);
    }
    std::uint32_t pile_height(std::size_t n, std::uint32_t h) const;

    std::optional<Spot> hit(const Game& game, std::uint32_t scroll, std::int64_t x, std::int64_t y) const;
    std::uint32_t deepest(const Game& game) const;
    std::uint32_t max_scroll(const Game& game) const;
    Thumb thumb(const Game& game, std::uint32_t scroll) const;
    // The same from the area's height T, the maximum scroll M and the scroll.
    static Thumb thumb_of(std::uint32_t t, std::uint32_t m, std::uint32_t scroll);
};

}  // namespace velmar_solitaire::layout
