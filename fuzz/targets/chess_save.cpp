// The chess app's game.save as it reads it at start: a game that loads is
// written back and must read back as the same game.
#include <cstdlib>

#include "game/game.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_chess::chessgame::Game;
    auto game = Game::from_save_text(bytes);
    if (!game) return;
    auto again = Game::from_save_text(game->save_text());
    if (!again || again->moves() != game->moves() || again->strength() != game->strength()) std::abort();
    (void)game->status_text();
    (void)game->move_list();
}
