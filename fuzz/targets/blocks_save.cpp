// The falling-blocks game.save: read, written back and read again to the
// same game; a game that reads is played a little (its piece and bag come
// from the file) and the best score is salvaged from what does not read.
#include <cstdlib>

#include "game/blocksgame.h"
#include "fuzz.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_blocks::blocksgame::Game;
    (void)velmar_blocks::blocksgame::best_in(bytes);
    auto game = Game::from_text(bytes);
    if (!game) {
        if (game.error().empty()) std::abort();
        return;
    }
    auto again = Game::from_text(game->to_text());
    if (!again || !(*again == *game)) std::abort();
    game->paused = false;
    for (int k = 0; k < 40 && !game->over; ++k) {
        game->turn(k % 2 == 0);
        game->shift(k % 3 - 1);
        if (k % 5 == 0) game->hold_piece();
        game->hard_drop();
    }
    (void)game->status();
}
