// The saving side of the kill tests: resumes the game in argv[1] and plays
// the recorded steps from argv[2] to argv[3] (replay.h), saving after each
// lock as the app's loop does, sleeping argv[4] ms between steps. The test
// kills it with strace at a chosen write, fsync or rename, or with kill -9.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "replay.h"

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    auto opened = velmar_blocks::open_game(argv[1], 1, [](std::string_view) {});
    velmar_blocks::Play play(
        std::move(opened.game), blocks_replay::screen(), argv[1], [](std::string_view) {},
        blocks_replay::still_clocks());
    play.started();
    const int from = std::atoi(argv[2]), to = std::atoi(argv[3]), pause_ms = std::atoi(argv[4]);
    for (int i = from; i < to; ++i) {
        blocks_replay::step(play, i);
        if (pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    return 0;
}
