// The saving side of the kill tests: resumes the puzzle in argv[1] (a new
// Steady puzzle of seed 1 when there is none) and plays the recorded moves
// from argv[2] to argv[3], saving through the keeper after each input as
// the app's loop does. The test runs it under strace, which kills it at a
// chosen write, fsync or rename.
#include <cstdlib>
#include <string>

#include "game/puzzlefile.h"
#include "replay.h"

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    velmar_sudoku::PuzzleKeeper keeper(argv[1]);
    auto game = keeper.open(1);
    const int from = std::atoi(argv[2]), to = std::atoi(argv[3]);
    for (int i = from; i < to; ++i) {
        for (const auto& input : sudoku_replay::move(game, i)) keeper.after_input(game, game.handle(input));
    }
    return 0;
}
