// The solitaire app's solitaire.save: read, written back and read again to
// the same hand; a hand that reads is played on and undone to its start.
#include <cstdlib>

#include "fuzz.h"
#include "game/game.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_solitaire::game::Game;
    using velmar_solitaire::game::Spot;
    auto game = Game::from_save(bytes);
    if (!game) {
        if (game.error().empty()) std::abort();
        return;
    }
    auto again = Game::from_save(game->to_save());
    if (!again || !(*again == *game)) std::abort();
    for (std::uint32_t k = 0; k < 30; ++k) {
        game->draw();
        game->send_up(k % 4);
        game->move_cards(Spot::tableau(k % 7, k % 5), Spot::tableau((k + 3) % 7, 0));
        game->move_cards(Spot::waste(), Spot::tableau(k % 7, 0));
        if (game->board.check()) std::abort();
    }
    while (game->undo()) {
        if (game->board.check()) std::abort();
    }
}
