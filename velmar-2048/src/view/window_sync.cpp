/*
 * Copies layout and game into the view record and decides how strong an update a change deserves.
 * show_layout is needed only when the geometry changes, while show_state runs for each push and
 * also places tiles and caps, so after a turn both must run.
 */
#include "view/window_sync.h"

#include "view/rows.h"
#include "game/tilesgame.h"

namespace velmar_2048 {

void show_layout(TilesView& view, const Layout& l) {
    const auto f = [](std::int32_t v) { return static_cast<float>(v); };
    view.surface_width = f(l.width);
    view.surface_height = f(l.height);
    view.board_x = f(l.board_x);
    view.board_y = f(l.board_y);
    view.board_size = f(4 * l.tile);
    view.score_x = f(l.score.x);
    view.score_y = f(l.score.y);
    view.score_width = f(l.score.width);
    view.score_height = f(l.score.height);
    view.best_x = f(l.best.x);
    view.best_y = f(l.best.y);
    view.best_width = f(l.best.width);
    view.best_height = f(l.best.height);
    view.status_x = f(l.status.x);
    view.status_y = f(l.status.y);
    view.status_width = f(l.status.width);
    view.status_height = f(l.status.height);
}

void show_state(TilesView& view, const Layout& layout, const tilesboard::Board& board,
                std::optional<std::size_t> pressed) {
    view.tiles = tile_rows(board, layout);
    view.caps = cap_rows(layout, pressed);
    view.score_text = "Score " + std::to_string(board.score);
    view.best_text = "Best " + std::to_string(board.best);
    view.status_text = status_line(board);
}

// Copies the values, so the result stays a record of this moment while the board plays on.
Shown shown_of(const tilesboard::Board& board, std::optional<std::size_t> pressed) {
    return Shown{.cells = board.cells,
                 .status = status_line(board),
                 .score = board.score,
                 .best = board.best,
                 .moves = board.moves,
                 .pressed = pressed};
}

// Moves falling from 9 to 0 gives 2. A new game begun before any move was made goes from 0 to 0
// and gives 1, as does a highlight that comes or goes.
int compare(const Shown& before, const Shown& now) {
    if (before == now) return 0;
    if (now.moves == 0 && before.moves != 0) return 2;
    return 1;
}

}  // namespace velmar_2048
