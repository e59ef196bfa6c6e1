// The saved hand survives a kill at any point: the child that plays as the
// app's loop does is killed by strace at each write, fsync and rename of its
// saves in turn, and with SIGKILL at random moments; every time the file on
// the card reads, whole, as the hand after some step the child had played,
// never as a rejected file, and the next start resumes it.
#include <gtest/gtest.h>

#include "game/savehand.h"
#include "orvell_testing/files.h"
#include "replay.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace kill = velmar_ui::e2e::kill;
using velmar_solitaire::game::Game;

constexpr int kFirst = 0, kLast = 40;

// The file's text before the steps and after each step that changed it.
std::vector<std::string> texts_by_step() {
    velmar_solitaire::Play play(Game::deal(1, 1, 0));
    std::vector<std::string> out{play.game.to_save()};
    for (int i = kFirst; i < kLast; ++i) {
        const auto a = solitaire_replay::step(i);
        if (play.act({&a, 1}).changed) out.push_back(play.game.to_save());
    }
    return out;
}

// The child plays the steps; `pause` microseconds between them (the random
// kills' child, so that they fall all over its run).
kill::Save hand(const char* pause = nullptr) {
    return {
        .name = "solitaire.save",
        .texts = texts_by_step(),
        .child =
            [pause](const std::filesystem::path& save) {
                std::vector<std::string> argv{SAVE_CHILD, save.string(), std::to_string(kFirst), std::to_string(kLast)};
                if (pause) argv.emplace_back(pause);
                return argv;
            },
        .check =
            [](const std::filesystem::path& save, const std::string& where) {
                EXPECT_TRUE(Game::from_save(orvell_testing::slurp(save)).has_value()) << where;
                EXPECT_FALSE(std::filesystem::exists(velmar_solitaire::aside_path_of(save))) << where;
                // The next start reads the hand the kill left.
                auto reopened = velmar_solitaire::open_hand(save, 9, [](std::string_view) {});
                ASSERT_TRUE(reopened) << where;
                EXPECT_TRUE(reopened->resumed) << where;
            },
        .most_calls = 400};
}

}  // namespace

TEST(SolitaireSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    kill::at_every_call(hand());
}

TEST(SolitaireSaveKill, AtRandomMoments) {
    kill::at_random_moments(hand("5000"), {.rounds = 25, .to = std::chrono::microseconds(250000), .more_than = 1});
}
