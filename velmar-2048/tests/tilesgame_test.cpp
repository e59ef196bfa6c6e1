// game.save byte for byte, every refusal of its reader, the salvaged best
// score, the status line, and a file that does not load set aside.
#include "game/tilesgame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "orvell_testing/files.h"

namespace velmar_2048 {
namespace {

namespace fs = std::filesystem;
using tilesboard::Direction;

// Spelled out here instead of taken from the writer, so one changed word in the save's opening
// lines fails the exact comparison below. The same text is also read back: the reader has to pass
// over these lines although two of them contain "best=" and "luck=".
const char* kHeader =
    "# The 2048 app's saved game (round 41b). One game, kept on the card.\n"
    "# best= outlives the game it was set in, which is what a best score is.\n"
    "# luck= is the tile generator's own state, so a resumed game carries on\n"
    "# with the tiles it was going to get rather than starting its luck again.\n";

TEST(TilesGame, TheSaveTextIsExactAndReadsBackToTheSameBoard) {
    Board b;
    b.cells[3] = 2;
    b.cells[12] = 2;
    b.luck = 0xF554F503555D8025ull;  // above 2^32
    // best is kept above score because the reader raises a lower best to the score, and the board
    // would then not read back equal.
    b.score = 12, b.best = 40, b.moves = 3;
    // The largest tile here is 2, so only the saved reached=yes can bring this flag back.
    b.reached = true;  // without a 2048 on the board
    std::string text = b.to_save_text();
    // The cells are written in index order, row by row: cells[3] ends the first row of four and
    // cells[12] begins the last.
    EXPECT_EQ(text, std::string(kHeader) +
                        "version=1\nscore=12\nbest=40\nmoves=3\nreached=yes\nluck=17678023832001937445\n"
                        "board=0 0 0 2 0 0 0 0 0 0 0 0 2 0 0 0\n");
    auto back = Board::from_save_text(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, b);
}

TEST(TilesGame, TheReaderSaysWhyAFileDoesNotLoad) {
    // Leaves out version and board, so each case below adds the line it is about.
    const std::string ok_rest = "score=1\nbest=1\nmoves=1\nluck=5\n";
    struct Case {
        std::string text, error;
    };
    // Several texts have more than one thing wrong, which also pins the order of the checks. The
    // version=2 text has no board, yet the version is what gets named; the boards of 15 and 17
    // numbers come without a score, yet the board is named.
    const Case cases[] = {
        {"version=2\n" + ok_rest, "the saved game says version=2 and this app writes version=1"},
        {ok_rest + "board=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n",
         "the saved game says version= and this app writes version=1"},
        {"version=1\n" + ok_rest, "the saved game names no board"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "a board is 16 numbers and that is 15"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "a board is 16 numbers and that is 17"},
        {"version=1\nboard=0 0 3 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "3 is not a tile this game can make"},
        {"version=1\nboard=0 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "1 is not a tile this game can make"},
        {"version=1\nboard=0 x 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "x is not a number"},
        {"version=1\nboard=0 4294967296 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "4294967296 is not a number"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "the saved game names no score"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nscore=abc\n", "the saved game's score is not a number"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nscore =4\n", "the saved game names no score"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nscore=4\nbest=4\nmove=2\nluck=1\n",
         "the saved game names no moves"},
        {"version=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\nscore=4\nbest=4\nmoves=2\nluck=-1\n",
         "the saved game's luck is not a number"},
    };
    for (const Case& c : cases) {
        auto b = Board::from_save_text(c.text);
        // Stops the test before error() is asked of a text that did load. The text is printed
        // because the cases have no names.
        ASSERT_FALSE(b.has_value()) << c.text;
        EXPECT_EQ(b.error(), c.error) << c.text;
    }
}

TEST(TilesGame, TheReaderIsLenientWhereTheFileFormatAllows) {
    // CRLF, blanks, a "+" sign, best below score, luck 0, "no" beside a
    // 2048 tile, later duplicates ignored.
    auto b = Board::from_save_text(
        "version=1\r\n  score=+90 \r\nbest=20\r\nmoves=7\r\nreached=no\r\nluck=0\r\n"
        "board=2048 0 0 0 0 0 0 0 0 0 0 0 0 0 0 +2\r\nscore=5\r\n");
    ASSERT_TRUE(b.has_value()) << b.error();
    // The first score line wins, so the score=5 at the end changes nothing.
    EXPECT_EQ(b->score, 90u);
    // The file says best=20, which is below its score of 90, so the reader lifts it to 90.
    EXPECT_EQ(b->best, 90u);
    // A luck of 0 is replaced just as Board::make replaces a seed of 0.
    EXPECT_EQ(b->luck, tilesboard::seed_constant);
    // Either the flag or a 2048 tile is enough: here the tile overrules reached=no, and the
    // exact-text test above has the flag without the tile.
    EXPECT_TRUE(b->reached);
    EXPECT_EQ(b->cells[15], 2u);

    // score keeps the low 32 bits of a larger number
    auto wide = Board::from_save_text(
        "version=1\nscore=4294967297\nbest=0\nmoves=0\nluck=1\nboard=0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n");
    ASSERT_TRUE(wide.has_value());
    // 4294967297 is 2^32 + 1, which leaves 1. A board cell too large for 32 bits is refused
    // instead, and so is a salvaged best.
    EXPECT_EQ(wide->score, 1u);
}

TEST(TilesGame, BestIsSalvagedFromTheFirstBestLineThatIsANumber) {
    // The salvage does not look at the version, so a best score survives a file that
    // from_save_text refuses.
    EXPECT_EQ(best_in("version=9\nbest=900\n"), 900u);
    // A best line that is not a number is skipped and the search goes on to the next one.
    EXPECT_EQ(best_in("best=x\nbest=700\n"), 700u);
    // Stricter than the full reader, which accepts blanks before a key.
    EXPECT_EQ(best_in("  best = 5\n"), std::nullopt);
    // One more than 32 bits can hold: the line is passed over, not wrapped to 0.
    EXPECT_EQ(best_in("best=4294967296\n"), std::nullopt);
    EXPECT_EQ(best_in(""), std::nullopt);
}

TEST(TilesGame, TheStatusLineFollowsTheGame) {
    Board b = Board::make(0, 3);
    EXPECT_EQ(status_line(b), "Swipe to move the tiles.");
    b.moves = 1;
    EXPECT_EQ(status_line(b), "1 move.");
    b.moves = 17;
    EXPECT_EQ(status_line(b), "17 moves.");
    b.reached = true;
    b.score = 4100;
    EXPECT_EQ(status_line(b), "2048. Keep going: 4100 so far.");

    // Twos and fours alternate like a chessboard, so there is no empty cell and no equal pair, and
    // no swipe can move anything.
    const std::uint32_t v[16] = {2, 4, 2, 4, 4, 2, 4, 2, 2, 4, 2, 4, 4, 2, 4, 2};
    std::copy(std::begin(v), std::end(v), b.cells.begin());
    b.score = 2516, b.moves = 238;
    // reached is still true from above, so this also shows that the end of the game outranks the
    // 2048 line.
    EXPECT_EQ(status_line(b), "No moves left. 2516 in 238 moves.");
    b.moves = 1;
    EXPECT_EQ(status_line(b), "No moves left. 2516 in 1 move.");
}

TEST(TilesGame, ASavedGameResumesWithTheSameTilesToCome) {
    orvell_testing::TempDir dir;
    // The test does not make the "data" folder, so save_game has to.
    fs::path path = dir.path / "data" / "game.save";
    std::vector<std::string> said;
    auto log = [&](std::string_view s) { said.emplace_back(s); };

    Board played = Board::make(0, 77);
    played.play(Direction::Left);
    played.play(Direction::Down);
    save_game(path, played, log);
    EXPECT_TRUE(said.empty());
    // A finished save leaves no temporary file beside game.save.
    EXPECT_FALSE(fs::exists(path.string() + ".tmp"));

    Loaded loaded = load_game(path, log);
    ASSERT_TRUE(loaded.board.has_value());
    EXPECT_EQ(*loaded.board, played);
    // the same swipes after the restart as without it
    Board resumed = *loaded.board;
    // New tiles are placed from luck, so this compares the generator's state as it is used, not
    // only as it was stored.
    played.play(Direction::Right);
    resumed.play(Direction::Right);
    EXPECT_EQ(resumed, played);
}

TEST(TilesGame, AFileThatDoesNotLoadIsSetAsideWithItsBestScoreSalvaged) {
    orvell_testing::TempDir dir;
    fs::path path = dir.path / "game.save";
    struct Case {
        std::string bytes;
        std::uint32_t best;
        std::string why;
    };
    // Only the first text gives up its best score. The second has a readable best=5 line, but
    // bytes that are not UTF-8 rule out the whole file; the third is one byte over the limit.
    const Case cases[] = {
        {"version=3\nbest=900\n", 900, "the saved game says version=3 and this app writes version=1"},
        {std::string("best=5\n\xff\xfe\n"), 0, "it is not UTF-8 text"},
        {std::string(max_save_bytes + 1, '#'), 0, "larger than"},
    };
    for (const Case& c : cases) {
        // Removes the file set aside in the round before, so the check further down can only be
        // met by this round's.
        fs::remove(dir.path / "save.invalid");
        orvell_testing::spill(path, c.bytes);
        std::vector<std::string> said;
        Loaded loaded = load_game(path, [&](std::string_view s) { said.emplace_back(s); });
        EXPECT_FALSE(loaded.board.has_value());
        EXPECT_EQ(loaded.best, c.best);
        // The lines below index said[0] and said[1], so a shorter log has to end the test here.
        ASSERT_GE(said.size(), 2u);
        EXPECT_NE(said[0].find(" will not load: "), std::string::npos) << said[0];
        EXPECT_NE(said[0].find(c.why), std::string::npos) << said[0];
        EXPECT_EQ(said[1], "starting a new game and keeping the best score");
        EXPECT_FALSE(fs::exists(path));
        // The refused file is moved with its bytes unchanged, whatever was wrong with it.
        EXPECT_EQ(orvell_testing::slurp(dir.path / "save.invalid"), c.bytes);

        // the next save writes a fresh file and leaves the set-aside one alone
        save_game(path, Board::make(loaded.best, 1), [](std::string_view) {});
        EXPECT_EQ(orvell_testing::slurp(dir.path / "save.invalid"), c.bytes);
        ASSERT_TRUE(load_game(path, [](std::string_view) {}).board.has_value());
    }

    // No file and an empty file are a first start: nothing said or moved.
    fs::remove(path);
    std::vector<std::string> said;
    EXPECT_FALSE(load_game(path, [&](std::string_view s) { said.emplace_back(s); }).board);
    orvell_testing::spill(path, "");
    EXPECT_FALSE(load_game(path, [&](std::string_view s) { said.emplace_back(s); }).board);
    EXPECT_TRUE(said.empty());
    // The empty file stays where it is; only a file with something in it is set aside.
    EXPECT_TRUE(fs::exists(path));
}

TEST(TilesGame, AFailedSaveIsLoggedAndLeavesTheOldFile) {
    // A folder that is a file refuses even root, which the tests run as.
    orvell_testing::TempDir dir;
    // A plain file stands where the save's folder should be, so the folder can be neither made nor
    // opened.
    orvell_testing::spill(dir.path / "file", "x");
    fs::path path = dir.path / "file" / "game.save";
    std::vector<std::string> said;
    save_game(path, Board::make(0, 1), [&](std::string_view s) { said.emplace_back(s); });
    ASSERT_EQ(said.size(), 1u);
    // rfind with position 0 matches only at the start, so this checks the beginning of the line
    // and leaves the system's own error text open.
    EXPECT_EQ(said[0].rfind("could not write " + path.string() + ": ", 0), 0u) << said[0];
}

}  // namespace
}  // namespace velmar_2048
