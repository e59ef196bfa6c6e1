// The saved game survives a kill at any point of a save: the child is
// killed by strace at each write, fsync and rename in turn, and by SIGKILL
// at random moments; every time the file reads whole as the text after one
// of the accepted guesses, and starting again replays every guess it holds.
#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "game/savegame.h"
#include "velmar_ui/testing/kill_harness.h"

namespace {

namespace kill = velmar_ui::e2e::kill;
using orvell_testing::TempDir;
using velmar_fiveletters::fivegame::parse_save;

constexpr long kFirstDay = 100, kLastDay = 104;
constexpr const char* kGuesses[] = {"crane", "slate", "pious", "dwarf", "bumpy", "ghost"};

const velmar_fiveletters::fivewords::WordList& words() {
    static const auto list = *velmar_fiveletters::fivewords::WordList::parse(orvell_testing::slurp(FIVELETTERS_WORDS));
    return list;
}

// A save file of the day before kFirstDay, with a streak behind it.
std::string first_save() {
    TempDir dir;
    auto game = velmar_fiveletters::fivegame::Game::today(words(), kFirstDay - 1, {});
    game.typed = std::string(game.answer);
    EXPECT_TRUE(game.enter(words()));
    const auto path = dir / "start.save";
    velmar_fiveletters::save_game(path, game, [](std::string_view) {});
    return orvell_testing::slurp(path);
}

// The file's text after each accepted guess, as the child saves them, from
// the file saved on the day before kFirstDay.
std::vector<std::string> texts_by_guess(const std::string& start) {
    TempDir dir;
    const auto path = dir.file("game.save", start);
    std::vector<std::string> out{start};
    const auto quiet = [](std::string_view) {};
    for (long day = kFirstDay; day < kLastDay; ++day) {
        auto game = velmar_fiveletters::load_game(words(), path, day, quiet);
        for (const char* guess : kGuesses) {
            game.typed = guess;
            if (game.enter(words())) {
                velmar_fiveletters::save_game(path, game, quiet);
                out.push_back(orvell_testing::slurp(path));
            }
        }
    }
    return out;
}

// What a restart makes of the file: every guess it holds replayed, nothing
// set aside.
void replays_whole(const std::filesystem::path& save, const std::string& where) {
    const auto saved = parse_save(orvell_testing::slurp(save));
    ASSERT_TRUE(saved) << where << ": " << saved.error();
    TempDir dir;
    const auto path = dir.file("game.save", orvell_testing::slurp(save));
    const auto game = velmar_fiveletters::load_game(words(), path, saved->day, [](std::string_view) {});
    EXPECT_EQ(game.guesses, saved->guesses) << where;
    EXPECT_EQ(game.record, saved->record) << where;
    EXPECT_FALSE(std::filesystem::exists(dir / "save.invalid")) << where;
}

kill::Save game() {
    const std::string start = first_save();
    return {
        .name = "game.save",
        .texts = texts_by_guess(start),
        .child = [](const std::filesystem::path& save) -> std::vector<std::string> {
            return {SAVE_CHILD, FIVELETTERS_WORDS, save.string(), std::to_string(kFirstDay), std::to_string(kLastDay)};
        },
        .check = replays_whole,
        .most_calls = 400};
}

}  // namespace

TEST(FiveLettersSaveKill, EveryWriteFsyncAndRenameOfASave) {
    if (!kill::strace_works()) GTEST_SKIP() << "strace cannot trace here";
    const kill::Save save = game();
    ASSERT_GT(save.texts.size(), 8u);
    kill::at_every_call(save);
}

TEST(FiveLettersSaveKill, AKillAtRandomMomentsLeavesAReadableFile) {
    // The child runs some 20 ms here, longer on a slow or instrumented
    // build: one run untouched measures it, and the kills fall all over it.
    kill::at_random_moments(
        game(), {.rounds = 40, .seed = 20805, .to = std::chrono::microseconds(25000), .measure = true, .more_than = 2});
}
