// The kill tests' child: resumes the board at PATH (a fresh seed-5 board
// when there is none), plays the recorded presses, saving after each as the
// app does, PAUSE_MS apart. Exits 0 when all are played and saved.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "game/save.h"
#include "replay.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::filesystem::path path = argv[1];
    const int pause_ms = argc > 2 ? std::atoi(argv[2]) : 0;
    auto start = velmar_minesweeper::load_board(path, 5);
    if (!start) return 3;
    velmar_minesweeper::Play app(std::move(start->game), path, velmar_minesweeper::Play::Clock::now());
    for (std::size_t i = 0; i < minesweeper_replay::presses().size(); ++i) {
        if (minesweeper_replay::play(app, i) && !app.save()) return 4;
        if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    return 0;
}
