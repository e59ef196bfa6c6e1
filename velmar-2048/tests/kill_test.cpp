// game.save survives a kill at any point of a save: the child is killed by
// strace at each write, fsync and rename in turn, and at random moments of a
// long game; every time the file on the card loads, whole, as the game after
// some move the child had played.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/tilesgame.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace kill = velmar_ui::e2e::kill;
using velmar_2048::Board;
using velmar_2048::tilesboard::Direction;

Board first_board() { return Board::make(0, 0xC0FFEEull); }

// The file's text before the first move and after each move that changed
// the board.
std::vector<std::string> texts_of(const std::string& moves) {
    Board b = first_board();
    std::vector<std::string> out{b.to_save_text()};
    for (const char c : moves) {
        const Direction d = c == 'U'   ? Direction::Up
                            : c == 'D' ? Direction::Down
                            : c == 'L' ? Direction::Left
                                       : Direction::Right;
        if (b.play(d)) out.push_back(b.to_save_text());
    }
    return out;
}

// The child plays the moves on the board saved at the path; the file reads
// as the app would read it at its next start, and nothing is set aside.
kill::Save game(const std::string& moves) {
    return {.name = "game.save",
            .texts = texts_of(moves),
            .child = [moves](const std::filesystem::path& save) -> std::vector<std::string> {
                return {SAVE_CHILD, save.string(), moves};
            },
            .check =
                [](const std::filesystem::path& save, const std::string& where) {
                    EXPECT_TRUE(velmar_2048::load_game(save, [](std::string_view) {}).board.has_value()) << where;
                    EXPECT_FALSE(std::filesystem::exists(save.parent_path() / "save.invalid")) << where;
                }};
}

TEST(TilesSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const kill::Save save = game("LURDLURD");
    ASSERT_GT(save.texts.size(), 4u);
    kill::at_every_call(save);
}

TEST(TilesSaveKill, AtRandomMomentsOfALongGameTheFileLoads) {
    std::mt19937 random(20481);
    std::string moves;
    for (int i = 0; i < 3000; ++i) moves += "LURD"[random() % 4];
    // The kills fall over the child's whole run, measured once untouched (a
    // slow or instrumented build takes longer than the 30 ms here).
    kill::at_random_moments(game(moves), {.rounds = 20,
                                          .seed = 20481,
                                          .from = std::chrono::microseconds(1000),
                                          .to = std::chrono::microseconds(31000),
                                          .measure = true,
                                          .more_than = 3});
}

}  // namespace
