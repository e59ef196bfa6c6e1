// The saved puzzle survives a kill at any point of a save: the child that
// plays the recorded moves, saving through the keeper after each input, is
// killed by strace at each write, fsync and rename in turn, and every time
// the file on the card reads, whole, as the game after some move the child
// had played, never one past the input being saved and never truncated.
#include <gtest/gtest.h>

#include "game/puzzlefile.h"
#include "orvell_testing/files.h"
#include "replay.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace kill = velmar_ui::e2e::kill;

constexpr int kFirst = 1, kLast = 7;

// The file's text after each input the child plays, in order, from the
// state saved before kFirst; inputs that change nothing on the card (a
// selection) add no entry.
std::vector<std::string> texts_by_input() {
    auto g = sudoku_replay::start();
    for (int i = 0; i < kFirst; ++i) {
        for (const auto& input : sudoku_replay::move(g, i)) g.handle(input);
    }
    std::vector<std::string> out{g.to_text()};
    for (int i = kFirst; i < kLast; ++i) {
        for (const auto& input : sudoku_replay::move(g, i)) {
            g.handle(input);
            if (g.to_text() != out.back()) out.push_back(g.to_text());
        }
    }
    return out;
}

kill::Save puzzle() {
    return {.name = "puzzle.save",
            .texts = texts_by_input(),
            .child = [](const std::filesystem::path& save) -> std::vector<std::string> {
                return {SAVE_CHILD, save.string(), std::to_string(kFirst), std::to_string(kLast)};
            },
            .check =
                [](const std::filesystem::path& save, const std::string& where) {
                    EXPECT_TRUE(velmar_sudoku::sudokugame::Game::from_text(orvell_testing::slurp(save)).has_value())
                        << where;
                }};
}

}  // namespace

TEST(SudokuSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    kill::at_every_call(puzzle());
}
