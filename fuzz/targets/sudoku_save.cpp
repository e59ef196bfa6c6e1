// The sudoku app's puzzle.save: read, written back, and read again to the
// same text. A file that reads must regenerate its puzzle from level and
// seed, so every seed the reader takes is run through the generator.
#include <cstdlib>

#include "fuzz.h"
#include "game/game.h"
#include "game/savetext.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_sudoku::sudokugame::Game;
    (void)velmar_sudoku::sudokugame::value_of(bytes, "marks");
    const auto game = Game::from_text(bytes);
    if (!game) {
        if (game.error().message.empty()) std::abort();
        return;
    }
    const std::string text = game->to_text();
    const auto again = Game::from_text(text);
    if (!again || again->to_text() != text) std::abort();
}
