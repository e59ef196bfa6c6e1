/*
 * Runs save_puzzle, open_puzzle, PuzzleKeeper and clock_seed on real files, each test in a
 * temporary folder of its own where it needs one. A game goes to disk as its to_text and comes
 * back through open_puzzle, which falls back to a new Steady puzzle of the seed it is handed when
 * there is no usable file. The wrapper said() gathers the lines logged while its lambda runs, so
 * the tests can also require silence. The keeper decides on a write from the game's answer and
 * from the text it last knew, not from what is on the disk.
 */
#include "game/puzzlefile.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "orvell_platform/files.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

using namespace velmar_sudoku;
using orvell_testing::said;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using sudokugame::Game;
using sudokugame::Input;
namespace gen = velmar_ui::sudokugen;

namespace {

// Hard with seed 12 can't be mistaken for the Steady puzzle that open_puzzle falls back to.
Game some_game() {
    Game g = Game::from_puzzle(gen::generate(gen::Level::Hard, 12));
    g.handle(Input::cell(40));
    g.handle(Input::digit(6));
    return g;
}

}  // namespace

TEST(SudokuPuzzleFile, SavesWholeIntoAFolderItMakes) {
    TempDir dir;
    // Neither a nor a/b exists yet, so the save has to make both folders.
    const auto path = dir / "a/b/puzzle.save";
    const Game g = some_game();
    const auto lines = said([&] { EXPECT_TRUE(save_puzzle(path, g)); });
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(slurp(path), g.to_text());
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new")) << "no temporary left behind";

    // Over an old file, the new text replaces it whole.
    Game other = g;
    // NewPuzzle moves the seed from 12 to 13, so the two texts are sure to differ.
    other.handle(Input::of_control(sudokugame::Control::NewPuzzle));
    EXPECT_TRUE(save_puzzle(path, other));
    EXPECT_EQ(slurp(path), other.to_text());
}

TEST(SudokuPuzzleFile, AFailedWriteIsLoggedAndLeavesTheOldFile) {
    TempDir dir;
    const auto path = dir / "puzzle.save";
    const Game g = some_game();
    ASSERT_TRUE(save_puzzle(path, g));
    // The temporary cannot be written: the write fails before the old file
    // is touched (as root too, unlike a read-only folder).
    const Game next = Game::from_puzzle(gen::generate(gen::Level::Gentle, 1));
    // The failure stays switched on until the call with 0 below, which has to come before any save
    // that should work.
    orvell_platform::files::testing::fail_temporaries(EIO);
    const auto lines = said([&] { EXPECT_FALSE(save_puzzle(path, next)); });
    orvell_platform::files::testing::fail_temporaries(0);
    ASSERT_EQ(lines.size(), 1u);
    // Finding the prefix at position 0 means the line starts with it. What follows is the reason
    // for the failure and is left unchecked.
    EXPECT_EQ(lines[0].rfind("velmar-sudoku: could not write " + path.string() + ": ", 0), 0u) << lines[0];
    EXPECT_EQ(slurp(path), g.to_text());
}

TEST(SudokuPuzzleFile, ResumesAPuzzleOnTheCard) {
    TempDir dir;
    const auto path = dir / "puzzle.save";
    const Game g = some_game();
    ASSERT_TRUE(save_puzzle(path, g));
    Opened o;
    // 99 is only the fallback seed, and it would show in the text if the file were passed over.
    const auto lines = said([&] { o = open_puzzle(path, 99); });
    EXPECT_TRUE(o.from_card);
    EXPECT_EQ(o.game.to_text(), g.to_text());
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-sudoku: resuming the Hard puzzle on the card, " +
                                               std::to_string(g.to_go()) + " to go"}));
}

TEST(SudokuPuzzleFile, NoFileIsANewSteadyPuzzleWithoutAWord) {
    TempDir dir;
    Opened o;
    // A missing file is the ordinary first start: nothing is logged and nothing is set aside.
    const auto lines = said([&] { o = open_puzzle(dir / "puzzle.save", 5); });
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(o.from_card);
    EXPECT_EQ(o.game.level(), gen::Level::Steady);
    EXPECT_EQ(o.game.puzzle().seed, 5u);
    EXPECT_FALSE(std::filesystem::exists(dir / "save.invalid"));
}

TEST(SudokuPuzzleFile, AFileThatWillNotDoIsSetAside) {
    struct Case {
        const char* what;
        std::string bytes;
        std::vector<std::string> first_lines;  // with {} for the path
    };
    // The rows fail at different stages. Size and encoding are refused with a line of their own,
    // while the first two rows get as far as the parser and carry its sentence. The large one is
    // the 10 bytes of its version line over the limit.
    const std::vector<Case> cases = {
        {"empty",
         "",
         {"velmar-sudoku: {} will not load: the saved puzzle says version=\"\" and this app writes version=1"}},
        {"damaged",
         "version=1\nlevel=Steady\nseed=4x\n",
         {"velmar-sudoku: {} will not load: the saved puzzle's seed is not a number"}},
        {"not UTF-8", "version=1\nlevel=Steady\nseed=4\nentries=\xff\n", {"velmar-sudoku: {} is not text"}},
        {"too large", "version=1\n" + std::string(save_limit, '#'), {"velmar-sudoku: {} is larger than 65536 bytes"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto path = dir / "puzzle.save";
        orvell_testing::spill(path, c.bytes);
        Opened o;
        const auto lines = said([&] { o = open_puzzle(path, 8); });
        EXPECT_FALSE(o.from_card) << c.what;
        EXPECT_EQ(o.game.puzzle().seed, 8u) << c.what;
        EXPECT_EQ(o.game.level(), gen::Level::Steady) << c.what;
        EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
        // The file is moved away rather than deleted, so a puzzle that can't be read is not lost.
        EXPECT_EQ(slurp(dir / "save.invalid"), c.bytes) << c.what << ": the bytes are kept as they were";

        std::vector<std::string> want;
        for (std::string l : c.first_lines) {
            // Puts the real path in for {} until none is left. The loop ends because the path
            // itself holds no {}.
            for (std::size_t at; (at = l.find("{}")) != std::string::npos;) l.replace(at, 2, path.string());
            want.push_back(l);
        }
        want.push_back("velmar-sudoku: " + path.string() + " was set aside as " + (dir / "save.invalid").string() +
                       ", so that the next save does not write over it");
        // Only a refusal by the parser logs this third line; the rows for size and encoding stop
        // after two.
        if (c.first_lines[0].find("will not load") != std::string::npos) {
            want.push_back("velmar-sudoku: making a new puzzle rather than refusing to open");
        }
        EXPECT_EQ(lines, want) << c.what;

        // The next save writes a new file and leaves the set-aside one.
        EXPECT_TRUE(save_puzzle(path, o.game));
        EXPECT_EQ(slurp(dir / "save.invalid"), c.bytes) << c.what;
    }
}

TEST(SudokuPuzzleFile, KeeperWritesWheneverTheFileWouldChange) {
    TempDir dir;
    const auto path = dir / "puzzle.save";
    // With a puzzle already on the card, the keeper opens that one and starts out knowing its
    // text.
    ASSERT_TRUE(save_puzzle(path, some_game()));
    PuzzleKeeper keeper(path);
    Game g;
    said([&] { g = keeper.open(1); });
    // Hard proves that the file was resumed; seed 1 would have given a Steady puzzle.
    ASSERT_EQ(g.level(), gen::Level::Hard);

    // A tap that only selects writes nothing: the file is gone and stays gone.
    std::filesystem::remove(path);
    // The selection is not part of the saved text, so the text is unchanged and the game answers
    // false. Removing the file first makes any write visible.
    keeper.after_input(g, g.handle(Input::cell(3)));
    EXPECT_FALSE(std::filesystem::exists(path));

    // Pencil mode and a pencil mark: the game does not ask, the file changes.
    keeper.after_input(g, g.handle(Input::of_control(sudokugame::Control::Pencil)));
    EXPECT_EQ(slurp(path), g.to_text());
    EXPECT_NE(slurp(path).find("pencil=yes"), std::string::npos);
    std::filesystem::remove(path);
    // Cell 3 is still selected and pencil mode is on, so 7 becomes a mark. The answer is false,
    // yet the marks= line differs from the last text, and that difference alone makes the keeper
    // write.
    const bool asked = g.handle(Input::digit(7));
    EXPECT_FALSE(asked);
    keeper.after_input(g, asked);
    EXPECT_EQ(slurp(path), g.to_text());

    // What the game asks for is written even when the text is the same
    // (Erase of an empty cell while a check showed).
    std::filesystem::remove(path);
    // This input and the Check after it bypass the keeper, which does no harm as neither alters
    // the text.
    g.handle(Input::cell(4));
    g.handle(Input::of_control(sudokugame::Control::Check));
    keeper.after_input(g, g.handle(Input::of_control(sudokugame::Control::Erase)));
    EXPECT_EQ(slurp(path), g.to_text());

    // Sleep and leaving write whatever was written before.
    std::filesystem::remove(path);
    // save() writes without comparing, so the file returns although the game has not changed.
    keeper.save(g);
    EXPECT_EQ(slurp(path), g.to_text());
}

TEST(SudokuPuzzleFile, ClockSeedIsNanosecondsSinceTheEpoch) {
    // Read before the clock call below, so the seed can't be later than now unless the clock is
    // set back in between.
    const std::uint64_t a = clock_seed();
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // The cast comes before the multiplication to keep it in 64 unsigned bits. 2 seconds and 5
    // nanoseconds give 2000000005.
    const std::uint64_t now = static_cast<std::uint64_t>(ts.tv_sec) * 1'000'000'000u + ts.tv_nsec;
    EXPECT_LE(a, now);
    EXPECT_GT(a, now - 1'000'000'000u);
}
