// The 2048 app's game.save: read, written back and read again to the same
// board; the best score salvaged from whatever does not load.
#include <cstdlib>

#include "fuzz.h"
#include "game/tilesgame.h"

void orvell_fuzz::fuzz_one(std::string_view bytes) {
    using velmar_2048::Board;
    (void)velmar_2048::best_in(bytes);
    const auto board = Board::from_save_text(bytes);
    if (!board) {
        if (board.error().empty()) std::abort();
        return;
    }
    const auto again = Board::from_save_text(board->to_save_text());
    if (!again || !(*again == *board)) std::abort();
    (void)velmar_2048::status_line(*board);
}
