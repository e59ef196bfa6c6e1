// The saving side of the kill tests: resumes the hand in argv[1] (seed 1,
// draw one, when there is none) and carries out the recorded steps argv[2]
// to argv[3] as the app's loop does, saving after each one that changed the
// hand. The test runs it under strace, which kills it at a chosen write,
// fsync or rename, or kills it at a random moment.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "game/savehand.h"
#include "replay.h"

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::filesystem::path path = argv[1];
    auto opened = velmar_solitaire::open_hand(
        path, 1, [](std::string_view t) { std::fprintf(stderr, "%.*s\n", int(t.size()), t.data()); });
    if (!opened) return 3;
    // A pause between steps (argv[4] in microseconds) spreads them over time
    // for the random kills.
    const int pause = argc > 4 ? std::atoi(argv[4]) : 0;
    velmar_solitaire::Play play(std::move(opened->game));
    for (int i = std::atoi(argv[2]); i < std::atoi(argv[3]); ++i) {
        const velmar_solitaire::Action a = solitaire_replay::step(i);
        if (play.act({&a, 1}).changed) {
            if (!velmar_solitaire::save_hand(path, play.game)) return 4;
        }
        if (pause) std::this_thread::sleep_for(std::chrono::microseconds(pause));
    }
    return 0;
}
