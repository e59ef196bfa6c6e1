// Pushing the game into the 2048 window's view record: the layout's
// geometry (show_layout) and the board, the cap and the texts (show_state).
// The view's apply() writes only the fields that changed, and a list of
// rows replaces only the rows that differ, so a swipe repaints the cells it
// touched and nothing else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "layout/layout.h"
#include "tiles_window/window_view.h"
#include "game/tilesboard.h"

namespace velmar_2048 {

using ui::TilesView;

void show_layout(TilesView& view, const Layout& layout);
void show_state(TilesView& view, const Layout& layout, const tilesboard::Board& board,
                std::optional<std::size_t> pressed);

// What the window shows, compared pass to pass to choose the update.
struct Shown {
    tilesboard::Cells cells{};
    std::string status;
    std::uint32_t score = 0, best = 0, moves = 0;
    std::optional<std::size_t> pressed;
    friend bool operator==(const Shown&, const Shown&) = default;
};
Shown shown_of(const tilesboard::Board& board, std::optional<std::size_t> pressed);

// 0 nothing changed, 2 a new game began (moves back to 0), else 1.
int compare(const Shown& before, const Shown& now);

}  // namespace velmar_2048
