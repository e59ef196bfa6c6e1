/*
 * Checks the saved game in two layers: its text, turned into a Game and back in memory, then its
 * file on disk. The text tests compare exact strings, so a reworded error or header fails here.
 * The file tests give each case a scratch folder, collect what GameFile logs, and look at which
 * files are left afterwards. Order matters in them: a load that fails decides what a later save on
 * the same GameFile may do. The last test runs a separate probe program under strace, because a
 * kill has to end a whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "game/game.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "game/save.h"
#include "orvell_records/savefile.h"

using namespace velmar_chess;
using chessengine::Strength;
using chessgame::Game;

namespace {

// What save_text puts before the fields, compared byte for byte, so a change of wording there has
// to be made here too. Loading does not need it: the texts below leave it out and still load.
constexpr const char* kHead =
    "# The Chess app's saved game (round 41b). One game, kept on the card.\n"
    "# moves= is the whole of it: the board is replayed from them, and so is\n"
    "# the engine, because moves are the only thing an xboard engine takes.\n";

// The position after the single move e2e4, with Black to move. The e3 field is expected after the
// double step even though no black pawn could capture there.
const char* const kAfterE4 = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

}  // namespace

// The input has no header and the output has one, so the text is built from the game rather than
// echoed. A game without moves still writes its moves= line, with nothing after the sign.
TEST(ChessSaveText, WrittenExactly) {
    auto g = Game::from_save_text("version=1\nstrength=Steady\nmoves=e2e4 e7e5 g1f3\n");
    ASSERT_TRUE(g);
    EXPECT_EQ(g->save_text(), std::string(kHead) + "version=1\nstrength=Steady\nmoves=e2e4 e7e5 g1f3\n");
    EXPECT_EQ(Game::new_game(Strength::Gentle).save_text(),
              std::string(kHead) + "version=1\nstrength=Gentle\nmoves=\n");
}

// What the reader makes of a file: the game it resumes, or its sentence.
TEST(ChessSaveText, ReadBack) {
    // The rows fix the reader's rules. Space around a value is dropped, but "version =1" counts as
    // no version at all, so the message shows an empty one. Of two moves= lines the first is used.
    // A pawn reaching the last rank must name its piece: g7g8 is refused where g7h8q loads, and
    // that capture of the h8 rook also takes k out of the castling field.
    struct Case {
        std::string file;
        std::string error;     // empty: it loads
        std::string fen = {};  // the position it resumes
        // Steady is also the reader's fallback: a file with no strength line and one with "steady"
        // in lower case both load at it, where a wrong version is an error.
        Strength strength = Strength::Steady;
        // Counts single moves by either side, not the move number in the FEN: the last row has 9
        // moves, and its FEN says move 5 with Black to play.
        std::size_t moves = 0;
    } cases[] = {
        {"version=1\nstrength=Hard\nmoves=\n", "", std::string(velmar_chess::chessboard::kStartFen), Strength::Hard},
        {"version= 1 \nmoves=e2e4\n", "", kAfterE4, Strength::Steady, 1},
        {"version =1\nmoves=e2e4\n", "the saved game says version= and this app writes version=1"},
        {"strength=Hard\nmoves=e2e4\n", "the saved game says version= and this app writes version=1"},
        {"version=2\n", "the saved game says version=2 and this app writes version=1"},
        {"version=1 2\n", "the saved game says version=1 2 and this app writes version=1"},
        {"version=1\nstrength=steady\nmoves=\n", "", std::string(velmar_chess::chessboard::kStartFen)},
        {"version=1\nstrength=Gentle\n", "", std::string(velmar_chess::chessboard::kStartFen), Strength::Gentle},
        {"version=1\nmoves=e2e4 e2e4\n",
         "move 2 of the saved game is e2e4, which is not legal in " + std::string(kAfterE4)},
        {"version=1\nmoves=e2e4 xx\n", "move 2 of the saved game is xx"},
        {"version=1\nmoves=e2e4\nmoves=d2d4 d7d5\n", "", kAfterE4, Strength::Steady, 1},
        // Lines in any order, comments ignored, CR LF line ends, any white space between moves.
        {"\r\nmoves=  e2e4\te7e5\u2003g1f3  \r\n# version=2\r\n  strength=Gentle\r\n version=1\r\n", "",
         "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2", Strength::Gentle, 3},
        {"version=1\nmoves=e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6g7 a7a6 g7g8\n",
         "move 9 of the saved game is g7g8, which is not legal in "
         "rnbqkb1r/1pppp1Pp/p4n2/8/8/8/PPPP1PPP/RNBQKBNR w KQkq - 0 5"},
        {"version=1\nmoves=e2e4 f7f5 e4f5 g7g6 f5g6 g8f6 g6g7 a7a6 g7h8q\n", "",
         "rnbqkb1Q/1pppp2p/p4n2/8/8/8/PPPP1PPP/RNBQKBNR b KQq - 0 5", Strength::Steady, 9},
    };
    for (const auto& c : cases) {
        const auto g = Game::from_save_text(c.file);
        // An error row ends here, since a failed result holds no game for the checks further down.
        if (!c.error.empty()) {
            ASSERT_FALSE(g) << c.file;
            EXPECT_EQ(g.error().text(), c.error) << c.file;
            continue;
        }
        ASSERT_TRUE(g) << c.file << ": " << g.error().text();
        EXPECT_EQ(g->current().to_fen(), c.fen) << c.file;
        EXPECT_EQ(g->strength(), c.strength) << c.file;
        EXPECT_EQ(g->moves().size(), c.moves) << c.file;
        // A loaded game is Idle with nothing selected even when Black is to move, as after e2e4
        // alone.
        EXPECT_EQ(g->mode(), chessgame::Mode::Idle) << c.file;
        EXPECT_FALSE(g->selected());
    }
}

TEST(ChessSaveFile, WhereItLives) {
    using orvell_testing::ScopedEnv;
    {
        // With both folders set, the data folder wins over the state folder.
        ScopedEnv data("VELMAR_DATA_DIR", "/card/data"), state("VELMAR_STATE_DIR", "/card/state");
        EXPECT_EQ(save_path(), "/card/data/game.save");
    }
    {
        // A variable holding only spaces counts as not set, so the state folder is used instead of
        // a path that starts with blanks.
        ScopedEnv data("VELMAR_DATA_DIR", "  "), state("VELMAR_STATE_DIR", "/card/state");
        EXPECT_EQ(save_path(), "/card/state/game.save");
    }
    // With neither folder given the path is a bare name, relative to the folder the process runs
    // in.
    ScopedEnv data("VELMAR_DATA_DIR", nullptr), state("VELMAR_STATE_DIR", nullptr);
    EXPECT_EQ(save_path(), "game.save");
}

TEST(ChessSaveFile, WrittenWholeAndReadBack) {
    orvell_testing::TempDir dir;
    // Neither folder exists yet, so the save has to create both.
    const auto path = dir / "deep" / "folder" / "game.save";
    auto g = Game::from_save_text("version=1\nstrength=Hard\nmoves=d2d4 g8f6\n");
    ASSERT_TRUE(g);
    const GameFile file(path);
    const auto quiet = orvell_testing::said([&] { file.save(*g); });
    EXPECT_TRUE(quiet.empty());
    EXPECT_EQ(orvell_testing::slurp(path), g->save_text());
    // A finished save leaves no game.save.new beside the game.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".new"));

    // Starts at Steady so that Hard, checked below, can only have come from the file.
    Game back = Game::new_game(Strength::Steady);
    const auto lines = orvell_testing::said([&] { back = GameFile(path).load(); });
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-chess: resuming the game on the card, 2 moves in, Hard"});
    EXPECT_EQ(back.moves(), g->moves());
    EXPECT_EQ(back.strength(), Strength::Hard);

    // No file: a new game at Steady, and nothing said.
    const auto missing = orvell_testing::said([&] { back = GameFile(dir / "none.save").load(); });
    EXPECT_TRUE(missing.empty());
    // back still held two moves at Hard before this load, so these checks cannot pass on what was
    // left in it.
    EXPECT_TRUE(back.moves().empty());
    EXPECT_EQ(back.strength(), Strength::Steady);
}

// A file that will not load is kept aside whole; the next save does not
// write over it. One that cannot be read at all is no different: only a
// file that is not there is no saved game.
TEST(ChessSaveFile, AFileThatWillNotLoadIsSetAside) {
    orvell_testing::TempDir dir;
    struct Case {
        std::string bytes;
        // The reason expected after "will not load: ". Empty for the file one byte over
        // kSaveLimit, where only the start of the line is compared.
        std::string why;
        bool folder = false;  // a folder where the file should be: read() fails
    } cases[] = {
        {"version=2\nstrength=Hard\nmoves=e2e4\n", "the saved game says version=2 and this app writes version=1"},
        {"version=1\nmoves=e2e4 \xff\n", "it is not UTF-8 text"},
        {std::string(kSaveLimit + 1, '#'), ""},
        {"version=1\nmoves=e2e4\n", "Is a directory (os error 21)", true},
    };
    for (const auto& c : cases) {
        const auto path = dir / "game.save";
        if (c.folder)
            dir.file("game.save/inside", c.bytes);
        else
            dir.file("game.save", c.bytes);
        GameFile file(path);
        // Gentle is neither the file's strength nor the fallback, so Steady at the end shows that
        // load returned a fresh game.
        Game g = Game::new_game(Strength::Gentle);
        const auto lines = orvell_testing::said([&] { g = file.load(); });
        ASSERT_EQ(lines.size(), 3u);
        if (!c.why.empty())
            EXPECT_EQ(lines[0], "velmar-chess: " + path.string() + " will not load: " + c.why);
        else
            EXPECT_EQ(lines[0].rfind("velmar-chess: " + path.string() + " will not load: ", 0), 0u) << lines[0];
        EXPECT_EQ(lines[1], "velmar-chess: " + path.string() + " was set aside as " + path.string() +
                                ".invalid, so that the next save does not write over it");
        EXPECT_EQ(lines[2], "velmar-chess: starting a new game rather than refusing to open");
        EXPECT_TRUE(g.moves().empty());
        EXPECT_EQ(g.strength(), Strength::Steady);  // the file's strength goes with it
        // The file is moved, not copied: its old name is free for the next save.
        EXPECT_FALSE(std::filesystem::exists(path));
        // A folder is moved with its contents, so the bytes are then found one level further down.
        const auto kept = c.folder ? path.string() + ".invalid/inside" : path.string() + ".invalid";
        EXPECT_EQ(orvell_testing::slurp(kept), c.bytes);
        file.save(g);
        EXPECT_EQ(orvell_testing::slurp(kept), c.bytes);
        EXPECT_EQ(orvell_testing::slurp(path), g.save_text());
        // The rows share one folder. A leftover .invalid would push the next file to another name
        // and fail the check of the second line.
        std::filesystem::remove_all(path.string() + ".invalid");
        std::filesystem::remove_all(path);
    }
}

// A file that will not load and cannot be moved aside either: this run
// writes no game, so the file stays as it was.
TEST(ChessSaveFile, AFileThatCannotBeSetAsideIsNeverWrittenOver) {
    orvell_testing::TempDir dir;
    const auto path = dir / "game.save";
    dir.file("game.save/inside", "kept");
    // Every name a save is set aside under holds a full folder: nothing
    // renames onto one.
    dir.file("game.save.invalid/older", "older");
    // The names run .invalid, .invalid.2, .invalid.3 and so on up to kKeptAside, so the numbering
    // starts at 2.
    for (int i = 2; i <= orvell_records::savefile::kKeptAside; ++i)
        dir.file("game.save.invalid." + std::to_string(i) + "/older", "older");
    GameFile file(path);
    Game g = Game::new_game(Strength::Gentle);
    const auto lines = orvell_testing::said([&] { g = file.load(); });
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].rfind("velmar-chess: could not set " + path.string() + " aside: ", 0), 0u) << lines[1];
    EXPECT_NE(lines[1].find("; this game will not be written, so that the file stays as it is"), std::string::npos)
        << lines[1];
    // The same GameFile that failed to load must do the save, as it remembers not to write.
    // Silence is the proof: in the next test a GameFile that never loaded tries to write over such
    // a folder and logs the failure.
    EXPECT_TRUE(orvell_testing::said([&] { file.save(g); }).empty());
    EXPECT_EQ(orvell_testing::slurp(dir / "game.save/inside"), "kept");
    EXPECT_EQ(orvell_testing::slurp(dir / "game.save.invalid/older"), "older");
}

TEST(ChessSaveFile, AFailedWriteIsSaidAndTheProgramGoesOn) {
    orvell_testing::TempDir dir;
    // A folder where the file should be (root may write anywhere else).
    const auto in_the_way = dir.file("game.save/keep", "kept");
    // The parent of the kept file is game.save itself, the folder that blocks the write.
    const auto path = in_the_way.parent_path();
    const auto lines = orvell_testing::said([&] { GameFile(path).save(Game::new_game(Strength::Steady)); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("velmar-chess: could not write " + path.string() + ": ", 0), 0u) << lines[0];
    EXPECT_EQ(orvell_testing::slurp(in_the_way), "kept");
}

// Killed at each write, sync and rename of a save, the app leaves the old
// game or the new one on the card, whole.
TEST(ChessSaveFile, SurvivesAKillAtEveryStep) {
    if (!orvell_testing::have("strace")) GTEST_SKIP() << "no strace on this machine";
    if (orvell_testing::emulator()) GTEST_SKIP() << "strace does not reach through the emulator";
    // The two texts differ by e7e5, the move the probe plays, so whichever is found on disk tells
    // how far the save got.
    const std::string before = Game::from_save_text("version=1\nmoves=e2e4\n")->save_text();
    const std::string after = Game::from_save_text("version=1\nmoves=e2e4 e7e5\n")->save_text();
    struct Step {
        const char* call;
        // Which call of that name is hit, counted from 1: {"fsync", 2} lets the first fsync
        // through and kills at the second.
        int when;
    } steps[] = {{"write", 2}, {"fsync", 1}, {"rename", 1}, {"fsync", 2}};
    for (const auto& s : steps) {
        orvell_testing::TempDir dir;
        const auto path = dir.file("game.save", before);
        const std::string injection = std::string(s.call) + ":signal=KILL:when=" + std::to_string(s.when);
        // Only the one call is traced, and the output of strace and the probe is thrown away, so
        // the exit status from echo is all that comes back.
        const auto ran = orvell_testing::run("strace -f -o /dev/null -e trace=" + std::string(s.call) +
                                             " -e inject=" + injection + " " + CHESS_SAVE_PROBE + " " +
                                             orvell_testing::sh(path.string()) + " 2>/dev/null; echo $?");
        ASSERT_TRUE(ran);
        // 137 is 128 plus 9, the shell's status for a process ended by SIGKILL. If the save made
        // fewer such calls than the step counts, the probe would finish and print 0, so a step
        // that never struck fails here instead of passing unnoticed.
        EXPECT_EQ(*ran, "137\n") << injection;  // it was killed there
        const std::string left = orvell_testing::slurp(path);
        // Either game is accepted, since a kill before the rename leaves the old one; a cut or
        // mixed file matches neither.
        EXPECT_TRUE(left == before || left == after) << injection << ": " << left;
        // Killed after the rename, the new game is there.
        if (std::string(s.call) == "fsync" && s.when == 2) {
            EXPECT_EQ(left, after);
        }
    }
    // And not killed, the new game.
    orvell_testing::TempDir dir;
    // The same probe without strace must turn the old text into the new one, which shows that an
    // old game left in the loop was due to the kill.
    const auto path = dir.file("game.save", before);
    ASSERT_TRUE(
        orvell_testing::run(std::string(CHESS_SAVE_PROBE) + " " + orvell_testing::sh(path.string()) + " 2>/dev/null"));
    EXPECT_EQ(orvell_testing::slurp(path), after);
}
