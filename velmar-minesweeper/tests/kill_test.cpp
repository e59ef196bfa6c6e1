// The saved board survives a kill at any point: the child playing the
// recorded presses is killed by strace at each write, fsync and rename in
// turn, and by SIGKILL at random moments; every time the file on the card
// is the board after some press, whole, and a restart resumes it without
// setting anything aside.
#include <gtest/gtest.h>

#include "game/save.h"
#include "replay.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace fs = std::filesystem;
namespace kill = velmar_ui::e2e::kill;

// The file's text after each press that changed the board, from the fresh
// board on.
std::vector<std::string> texts_by_press() {
    velmar_minesweeper::Play app(minesweeper_replay::start(), "unused", velmar_minesweeper::Play::Clock::now());
    std::vector<std::string> out{app.game.to_save_text()};
    for (std::size_t i = 0; i < minesweeper_replay::presses().size(); ++i)
        if (minesweeper_replay::play(app, i)) out.push_back(app.game.to_save_text());
    return out;
}

// The child waits `pause_ms` between its presses.
kill::Save board(const char* pause_ms = nullptr) {
    return {.name = "minesweeper.save",
            .texts = texts_by_press(),
            .child =
                [pause_ms](const fs::path& save) {
                    std::vector<std::string> argv{SAVE_CHILD, save.string()};
                    if (pause_ms) argv.emplace_back(pause_ms);
                    return argv;
                },
            .check =
                [](const fs::path& save, const std::string& where) {
                    auto start = velmar_minesweeper::load_board(save, 1);
                    ASSERT_TRUE(start) << where;
                    EXPECT_TRUE(start->resumed) << where;
                    EXPECT_FALSE(start->note) << where << ": " << *start->note;
                    EXPECT_FALSE(fs::exists(save.parent_path() / "save.invalid")) << where;
                }};
}

}  // namespace

TEST(MinesweeperSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const kill::Save save = board();
    ASSERT_EQ(save.texts.size(), minesweeper_replay::presses().size() + 1);
    kill::at_every_call(save);
}

TEST(MinesweeperSaveKill, AtRandomMoments) {
    kill::at_random_moments(board("3"), {.rounds = 20, .to = std::chrono::microseconds(45000)});
}
