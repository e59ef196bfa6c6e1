// The rules and the bag, the saved text, and the game on the card.
#include "game/blocksgame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "orvell_testing/files.h"
#include "game/savegame.h"

namespace velmar_blocks::blocksgame {
namespace {

// Takes the game by reference and really deals from it, so a second call on the same game
// continues the sequence instead of repeating it. The first two letters come from the pieces
// already dealt, so n = 14 makes 12 deals, and an n below 2 still gives two letters.
std::string letters(Game& g, int n) {
    // The falling piece, next, then n - 2 more as they would come.
    std::string out{blocksboard::letter_of(g.piece.kind), blocksboard::letter_of(g.next)};
    for (int k = 2; k < n; ++k) out += blocksboard::letter_of(g.deal());
    return out;
}

// Pins the exact sequence for a seed, because a save stores the bag and luck, not the pieces to
// come; another shuffle would change what a saved game deals next.
TEST(BlocksGame, TheBagDealsFromItsSeedAsTheSavedGamesRelyOn) {
    Game one = Game::make(1, 0);
    // The bag is dealt from its back: after Z and T have gone out, I O S J L comes as L, J, S, O,
    // I, which completes the first seven letters below. The next seven are a refilled bag.
    EXPECT_EQ(one.bag, (std::vector<Kind>{Kind::I, Kind::O, Kind::S, Kind::J, Kind::L}));
    EXPECT_EQ(letters(one, 14), "ZTLJSOIOZSLJTI");
    Game zero = Game::make(0, 0);
    EXPECT_EQ(letters(zero, 7), "TIZSLJO");
    Game golden = Game::make(0x9E3779B97F4A7C15ull, 0);
    // A fresh game is needed here, since letters() has already dealt from the other one. Seed 0 is
    // replaced by the constant above, so the two games must be equal in every compared field.
    Game zero2 = Game::make(0, 0);
    EXPECT_EQ(golden, zero2);
}

// Deals 70 bags from each of 1000 seeds. Each bag must hold all seven kinds once, every order must
// turn up, and no kind may lead a bag noticeably more often than another.
TEST(BlocksGame, EveryBagIsAPermutationAndTheyComeInEveryOrderEvenly) {
    std::set<std::string> orders;
    std::map<char, int> leading;
    int longest_gap = 0;
    for (std::uint64_t seed = 1; seed <= 1000; ++seed) {
        Game g = Game::make(seed, 0);
        // make() has already taken the falling and next pieces, leaving five in the bag. Without
        // emptying it, each group of seven counted below would straddle two bags and the
        // permutation check would fail.
        g.bag.clear();  // start at a refill boundary
        std::map<char, int> last;
        int at = 0;
        for (int bag = 0; bag < 70; ++bag) {
            std::string seven;
            for (int k = 0; k < 7; ++k, ++at) {
                char c = blocksboard::letter_of(g.deal());
                seven += c;
                if (last.count(c)) longest_gap = std::max(longest_gap, at - last[c]);
                last[c] = at;
            }
            std::string sorted = seven;
            std::sort(sorted.begin(), sorted.end());
            ASSERT_EQ(sorted, "IJLOSTZ") << seed << " bag " << bag;
            orders.insert(seven);
            ++leading[seven[0]];
        }
    }
    // 7! = 5040 possible orders, all expected among the 70000 bags dealt.
    EXPECT_EQ(orders.size(), 5040u);
    // 70000 bags shared among seven kinds: each should lead about 10000 times.
    const double expected = 1000.0 * 70 / 7;
    double chi = 0;
    for (auto [kind, n] : leading) chi += (n - expected) * (n - expected) / expected;
    EXPECT_LT(chi, 22.46);  // 6 degrees of freedom, p = 0.001
    // The worst wait is a kind dealt first in one bag and last in the next: positions 0 and 13, a
    // gap of 13.
    EXPECT_LE(longest_gap, 13);
}

TEST(BlocksGame, HoldOncePerPieceAndMovesRefusedWhilePausedOrOver) {
    Game g = Game::make(1, 0);  // Z falling, T next
    ASSERT_TRUE(g.hold_piece());
    EXPECT_EQ(g.hold, Kind::Z);
    EXPECT_EQ(g.piece, spawn(Kind::T));
    EXPECT_EQ(g.next, Kind::L);  // next was brought in, a new one dealt
    // One hold per piece: the held flag refuses a second until a lock clears it, as the hard drop
    // below shows.
    EXPECT_FALSE(g.hold_piece());
    ASSERT_TRUE(g.hard_drop());
    EXPECT_FALSE(g.held);
    EXPECT_EQ(g.piece, spawn(Kind::L));
    // With a piece already held the two swap, and the returning Z starts again from its spawn
    // place rather than from where L was.
    ASSERT_TRUE(g.hold_piece());  // the held Z comes back in
    EXPECT_EQ(g.piece, spawn(Kind::Z));
    EXPECT_EQ(g.hold, Kind::L);

    g.paused = true;
    // A whole copy is compared afterwards, so a refused move must leave the entire game unchanged,
    // not just return false.
    const Game before = g;
    EXPECT_FALSE(g.shift(-1));
    EXPECT_FALSE(g.turn(true));
    EXPECT_FALSE(g.step_down());
    EXPECT_FALSE(g.fall());
    EXPECT_FALSE(g.hard_drop());
    EXPECT_EQ(g, before);
    EXPECT_EQ(g.status(), "Paused. Tap Resume.");
}

struct Clear {
    const char* why;
    std::uint32_t lines_before;
    int full_rows;  // rows 19, 18, ... filled but for column 4
    std::uint32_t points, lines_after, pace_after;
};

// The level is taken from the lines before the clear: 29 lines is level 3, so one row earns 40 * 3
// = 120 although the count then reaches 30. Four rows at 23 lines earn 1200 * 3 = 3600. The pace,
// by contrast, follows the new count, so 30 lines already give 600 ms.
TEST(BlocksGame, ClearsScoreByTheLevelBeforeTheRowsCount) {
    const Clear cases[] = {
        {"four rows at level 3", 23, 4, 3600, 27, 667},
        {"one row across a level", 29, 1, 120, 30, 600},
        {"level nine and beyond", 95, 1, 400, 96, 200},
        {"two rows at the start", 0, 2, 100, 2, 800},
        {"three rows", 10, 3, 600, 13, 733},
    };
    for (const Clear& c : cases) {
        Game g = Game::make(1, 0);
        g.lines = c.lines_before;
        for (int r = 0; r < c.full_rows; ++r) {
            for (int col = 0; col < 10; ++col) g.field.set(19 - r, col, col != 4);
        }
        // An upright I dropped into the gap of column 4 completes them all.
        g.piece = Piece{0, 2, 1, Kind::I};
        ASSERT_TRUE(g.hard_drop()) << c.why;
        EXPECT_EQ(g.score, c.points) << c.why;
        EXPECT_EQ(g.lines, c.lines_after) << c.why;
        EXPECT_EQ(fall_pace_ms(g.lines), c.pace_after) << c.why;
        EXPECT_EQ(g.locks, 1u);
        EXPECT_EQ(g.status(), "1 piece, " + std::to_string(c.pace_after) + " ms a row.");
    }
}

TEST(BlocksGame, ALockAboveTheFieldEndsTheGameAfterScoringAndRestartKeepsTheBest) {
    Game g = Game::make(1, 10);
    // Row 0 lacks columns 3 to 5 and each lower row lacks only column 4, so the T can complete row
    // 0 but cannot sink further: columns 3 and 5 of row 1 are filled.
    for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 10; ++c) g.field.set(r, c, r == 0 ? (c < 3 || c > 5) : (c != 4));
    g.field.set(0, 4, false);
    g.piece = Piece{-1, 3, 0, Kind::T};  // (−1,4) above, (0,3) (0,4) (0,5) fill row 0
    ASSERT_TRUE(g.fall());               // cannot go down: locks
    EXPECT_TRUE(g.over);
    // The row cleared by the last lock still counts, 40 at level 1, and lifts the best from 10
    // before the game ends.
    EXPECT_EQ(g.score, 40u);
    EXPECT_EQ(g.best, 40u);
    EXPECT_EQ(g.status(), "No room left. 40 in 1 piece.");
    // Being over takes precedence over being paused in the status text.
    g.paused = true;
    EXPECT_EQ(g.status(), "No room left. 40 in 1 piece.");

    g.restart(2);
    EXPECT_EQ(g.best, 40u);
    EXPECT_EQ(g.games, 2u);
    EXPECT_EQ(g.score, 0u);
    EXPECT_FALSE(g.over);
    EXPECT_EQ(g.status(), "Turn with the bottom buttons.");
}

// Compares the saved form character by character, then reads back a changed game to see which
// fields the reader adjusts.
TEST(BlocksGame, TheSavedTextIsExactAndReadsBackPaused) {
    Game g = Game::make(1, 0);
    const std::string text = g.to_text();
    const std::string expected_values =
        "version=1\nscore=0\nbest=0\nlines=0\nlocks=0\ngames=1\nover=no\npaused=no\nheld=no\npiece=Z\nturn=0\n"
        "row=0\ncol=3\nnext=T\nhold=\nbag=IOSJL\nluck=17775799001133815809\nfield=" +
        std::string(200, '.') + "\n";
    // The values follow a header of "#" lines, so they are compared from the end of the text.
    ASSERT_GT(text.size(), expected_values.size());
    EXPECT_EQ(text.substr(text.size() - expected_values.size()), expected_values);
    EXPECT_EQ(text.substr(0, 72), "# The Blocks app's saved game (round 41d). One game, kept on the card.\n#");

    g.hard_drop();
    g.hold_piece();
    g.score = 40;
    g.best = 12;
    g.piece.row = -2;
    auto back = Game::from_text(g.to_text());
    ASSERT_TRUE(back.has_value()) << back.error();
    Game expected = g;
    // The reader pauses whatever it loads, even though this game was saved running, and raises a
    // best of 12 to the score of 40. The row of -2 survives, as a piece may stand partly above the
    // field.
    expected.paused = true;
    expected.best = 40;
    EXPECT_EQ(*back, expected);
}

TEST(BlocksGame, TheReaderTakesKeysInItsOrderAndNamesTheFirstFault) {
    const std::string good = Game::make(1, 0).to_text();
    // Swaps one key's value in a good save. The leading newline in the search makes the key start
    // a line, and "\x7f" stands for dropping the key, which leaves a blank line behind.
    auto with = [&](const std::string& key, const std::string& value) {
        std::string t = good;
        auto at = t.find("\n" + key + "=");
        auto end = t.find('\n', at + 1);
        return t.substr(0, at + 1) + (value == "\x7f" ? "" : key + "=" + value) + t.substr(end);
    };
    struct Case {
        std::string text, result;  // result: an error, or "ok"
    };
    // Besides the faults, these pin what is tolerated: a plus sign, blanks around a number, extra
    // characters after a piece letter, a repeated kind in the bag and a capitalised "Yes". A key
    // left empty and a key left out give different errors for piece.
    const Case cases[] = {
        {with("version", "2"), "the saved game says version=\"2\" and this app writes version=1"},
        {with("version", "\x7f"), "the saved game says version=\"\" and this app writes version=1"},
        {with("field", "\x7f"), "the saved game names no field"},
        {with("turn", "4"), "the saved game's turn is 4, and there are four"},
        {with("turn", "-1"), "the saved game's turn is -1, and there are four"},
        {with("turn", "+3"), "ok"},
        {with("turn", "-"), "the saved game's turn is not a number"},
        {with("piece", ""), "the saved game's piece is \"\", which is no piece"},
        {with("piece", "Tx"), "ok"},
        {with("piece", "\x7f"), "the saved game names no piece"},
        {with("row", "2147483647"), "the saved game's row is 2147483647, which is off the field"},
        {with("col", "-5"), "the saved game's col is -5, which is off the field"},
        {with("hold", "Sxyz"), "ok"},
        {with("hold", "x"), "the saved game's hold is 'x', which is no piece"},
        {with("bag", "IIZ?"), "the saved game's bag holds '?', which is no piece"},
        {with("score", "abc"), "the saved game's score is not a number"},
        {with("score", "\x7f"), "the saved game names no score"},
        {with("next", "\x7f"), "the saved game names no next"},
        {with("held", "Yes"), "ok"},
        {with("luck", "-1"), "the saved game's luck is not a number"},
        {with("luck", "\x7f"), "the saved game names no luck"},
        {"  " + with("score", "5 "), "ok"},
    };
    for (const Case& c : cases) {
        auto g = Game::from_text(c.text);
        if (c.result == "ok") {
            // The message is evaluated only when the expectation fails, so error() is not asked of
            // a game that loaded.
            EXPECT_TRUE(g.has_value()) << g.error();
        } else {
            ASSERT_FALSE(g.has_value()) << c.result;
            EXPECT_EQ(g.error(), c.result);
        }
    }
    // Low 32 bits, luck's zero rule, a duplicate key taking its first value,
    // a blank before "=" not matching.
    auto odd = Game::from_text(with("score", "-1\nscore=5"));
    ASSERT_TRUE(odd.has_value());
    // -1 keeps its low 32 bits, 4294967295, and the later score=5 is ignored.
    EXPECT_EQ(odd->score, 4294967295u);
    auto zero = Game::from_text(with("luck", "0"));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->luck, 0x9E3779B97F4A7C15ull);
    EXPECT_FALSE(Game::from_text(with("score", "\x7f") + "score =3\n").has_value());
    // The search for a best score passes over the unreadable "x" and takes the later +900, so a
    // damaged save can still give up its best.
    EXPECT_EQ(best_in("best=x\nbest=+900\n"), 900u);
}

TEST(BlocksGame, AGameOnTheCardResumesPausedAndABadOneIsSetAside) {
    orvell_testing::TempDir dir;
    const auto path = dir / "game.save";
    std::vector<std::string> said;
    auto log = [&](std::string_view s) { said.emplace_back(s); };

    // With no file yet, a new game starts and nothing is logged.
    Opened first = open_game(path, 1, log);
    EXPECT_FALSE(first.resumed);
    EXPECT_TRUE(said.empty());
    Game g = first.game;
    g.hard_drop();
    save_game(path, g, log);
    // The different seed must not matter: a resumed game goes on with its own saved bag and luck.
    Opened again = open_game(path, 99, log);
    ASSERT_TRUE(again.resumed);
    EXPECT_TRUE(again.game.paused);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "resuming the game on the card, 1 piece in, 0 lines, 0 and best 0. It is paused.");
    // the same pieces to come
    Game straight = g;
    again.game.paused = false;
    // After one drop four kinds remain in the bag, so nine letters are T, L, those four and three
    // from a refill. That checks the saved luck as well as the saved bag.
    EXPECT_EQ(letters(again.game, 9), letters(straight, 9));

    said.clear();
    // The version passes and the best is readable, but the field has one cell. The log names the
    // field although score and others are absent too, so the field is checked before them.
    orvell_testing::spill(path, "version=1\nbest=900\nfield=x\n");
    Opened fresh = open_game(path, 5, log);
    EXPECT_FALSE(fresh.resumed);
    EXPECT_EQ(fresh.game.best, 900u);
    EXPECT_EQ(fresh.game.status(), "Turn with the bottom buttons.");
    ASSERT_GE(said.size(), 3u);
    EXPECT_EQ(said[0], path.string() + " will not load: a field is 200 cells and that line has 1");
    EXPECT_EQ(said[1], "starting a new game and keeping the best score");
    // The rejected text is kept unchanged beside the save, so starting over does not lose it.
    EXPECT_EQ(orvell_testing::slurp(dir / "save.invalid"), "version=1\nbest=900\nfield=x\n");
}

}  // namespace
}  // namespace velmar_blocks::blocksgame
