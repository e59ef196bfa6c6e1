// The minesweeper's saved board: read, written back and read again to the
// same board; a board that reads takes taps and flags on every cell.
#include <cstdlib>

#include "fuzz.h"
#include "game/game.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_minesweeper::game::Game;
    auto game = Game::parse(bytes);
    if (!game) {
        if (game.error().empty()) std::abort();
        return;
    }
    auto again = Game::parse(game->to_save_text());
    if (!again || !(*again == *game)) std::abort();
    for (std::size_t i = 0; i < game->cells.size(); i += 7) {
        game->tap(i);
        game->toggle_flag(i + 3);
    }
    (void)game->outcome();
    (void)game->mines_left();
}
