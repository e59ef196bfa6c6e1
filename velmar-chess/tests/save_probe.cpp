// The app's save point alone, for the tests that kill it part way: reads
// the game at the path given, takes Black's answer e7e5 and writes it.
#include "game/save.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    velmar_chess::GameFile file(argv[1]);
    auto game = file.load();
    if (!game.play_engine_move(*velmar_chess::chessboard::Move::parse("e7e5"))) return 3;
    file.save(game);
    return 0;
}
