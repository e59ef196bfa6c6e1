// The saving side of the kill tests: loads game.save at argv[1] as the app
// does at start, then plays the directions of argv[2] (letters U D L R),
// saving after each move that changed the board, as the app's loop does.
// The tests kill it at a chosen write, fsync or rename (strace) or at a
// random moment.
#include <string>

#include "game/tilesgame.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    using velmar_2048::tilesboard::Direction;
    const std::string path = argv[1];
    const auto quiet = [](std::string_view) {};
    auto loaded = velmar_2048::load_game(path, quiet);
    if (!loaded.board) return 3;
    velmar_2048::Board board = *loaded.board;
    for (const char c : std::string(argv[2])) {
        const Direction d = c == 'U'   ? Direction::Up
                            : c == 'D' ? Direction::Down
                            : c == 'L' ? Direction::Left
                                       : Direction::Right;
        if (board.play(d)) velmar_2048::save_game(path, board, quiet);
    }
    return 0;
}
