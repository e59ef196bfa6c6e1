// The saved game survives a kill at any point: the child is killed by
// strace at each write, fsync and rename of its saves in turn, and by
// kill -9 at random moments; every time the file on the card reads, whole,
// as the game at the last lock (or the resume before it), and it resumes
// paused with the same pieces to come. Never a truncated file in place.
#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "replay.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace kill = velmar_ui::e2e::kill;
using orvell_testing::TempDir;

constexpr int kSteps = 9;

// The card's text before the child starts, then after each step it saves.
std::vector<std::string> texts_by_step() {
    TempDir scratch;
    const auto path = scratch / "game.save";
    // A game saved paused, as a sleep leaves it.
    auto first = velmar_blocks::blocksgame::Game::make(1, 0);
    first.paused = true;
    orvell_testing::put(path, first.to_text());
    std::vector<std::string> out{orvell_testing::slurp(path)};
    auto opened = velmar_blocks::open_game(path, 1, [](std::string_view) {});
    velmar_blocks::Play play(
        std::move(opened.game), blocks_replay::screen(), path, [](std::string_view) {}, blocks_replay::still_clocks());
    play.started();
    for (int i = 0; i < kSteps; ++i) {
        blocks_replay::step(play, i);
        const std::string now = orvell_testing::slurp(path);
        if (now != out.back()) out.push_back(now);
    }
    return out;
}

// What the card holds after a kill resumes paused with the pieces that its
// text promised. The child waits `pause_ms` between its steps.
kill::Save game(int pause_ms) {
    return {.name = "game.save",
            .texts = texts_by_step(),
            .child = [pause_ms](const std::filesystem::path& save) -> std::vector<std::string> {
                return {SAVE_CHILD, save.string(), "0", std::to_string(kSteps), std::to_string(pause_ms)};
            },
            .check =
                [](const std::filesystem::path& save, const std::string& where) {
                    const auto resumed = velmar_blocks::open_game(save, 99, [](std::string_view) {});
                    ASSERT_TRUE(resumed.resumed) << where;
                    EXPECT_TRUE(resumed.game.paused) << where;
                    const auto saved = velmar_blocks::blocksgame::Game::from_text(orvell_testing::slurp(save));
                    ASSERT_TRUE(saved) << where;
                    EXPECT_EQ(resumed.game.luck, saved->luck);
                    EXPECT_EQ(resumed.game.bag, saved->bag);
                    EXPECT_EQ(resumed.game.next, saved->next);
                    EXPECT_EQ(resumed.game.locks, saved->locks);
                },
            .most_calls = 400};
}

}  // namespace

TEST(BlocksSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const kill::Save save = game(0);
    ASSERT_EQ(save.texts.size(), static_cast<std::size_t>(kSteps + 1));  // the resume and each lock were saved
    kill::at_every_call(save);
}

TEST(BlocksSaveKill, KillNineAtRandomMoments) {
    kill::at_random_moments(game(3), {.rounds = 12, .to = std::chrono::microseconds(40000)});
}
