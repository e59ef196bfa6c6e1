// solitaire.save: the exact text, every rejection, round trips of played
// hands with their histories, and the file on the card.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "game/game.h"
#include "orvell_testing/files.h"
#include "game/savehand.h"

namespace velmar_solitaire {
namespace {

using game::Board;
using game::Game;
using game::Spot;

// Line one holds the version, draw count, wins, credit, seed and undo count. Line two holds 15
// fields: move count, seven face-down counts, stock, waste, four foundations and seven tableau
// piles, with "-" for an empty pile. A card is suit * 13 + rank with the ace at 0, so 32 is rank 6
// of suit 2.
const std::string kFreshSeed1 =
    "solitaire 1 1 0 0 1 0\n"
    "0 0,1,2,3,4,5,6 48,17,21,22,29,0,27,35,51,11,15,46,33,42,19,23,24,8,30,12,4,28,14,40 - - - - - "
    "1 32,3 7,39,31 6,50,18,45 5,16,37,44,26 13,2,47,41,20,36 43,38,10,49,34,9,25\n";

TEST(SolitaireSave, AFreshHandIsWrittenExactly) { EXPECT_EQ(Game::deal(1, 1, 0).to_save(), kFreshSeed1); }

// Plays at random (draws, moves between every pair of spots, send-ups,
// undos), as a user with a wide thumb would.
void play(Game& g, std::mt19937& rng, int steps) {
    std::vector<Spot> spots = {Spot::waste()};
    for (std::uint32_t i = 0; i < 4; ++i) spots.push_back(Spot::foundation(i));
    for (int k = 0; k < steps; ++k) {
        // Values 3 and 4 both fall to the default, so two steps in five try a move. Plain
        // remainders of mt19937 give the same play with every standard library.
        switch (rng() % 5) {
            case 0:
                g.draw();
                break;
            case 1:
                g.send_up(rng() % 4);
                break;
            case 2:
                g.undo();
                break;
            default: {
                const std::uint32_t pile = rng() % 7;
                // The position may lie past the pile's end or on a face-down card. Results are
                // ignored, so refused moves are part of the play too.
                const std::uint32_t pos = rng() % 8;
                Spot from = Spot::tableau(pile, pos);
                Spot to = Spot::tableau(rng() % 7, 0);
                // About one move in three starts from the waste or a foundation instead; the
                // target stays a tableau pile.
                if (rng() % 3 == 0) from = spots[rng() % spots.size()];
                g.move_cards(from, to);
                break;
            }
        }
    }
}

// The hand's invariants, checked here on their own rather than by the
// reader's checks: each of the 52 cards once, each foundation its suit from
// the ace up, and above the face-down cards of a pile a run of alternating
// colours, each card one rank below the one it lies on.
std::string broken(const Board& b) {
    std::vector<int> seen(52, 0);
    const auto count = [&](const game::Pile& p) {
        for (game::Card c : p) {
            // A number of 52 or more would index past the counters. If it stands in for a real
            // card, that card shows up below as seen 0 times.
            if (c < 52) ++seen[c];
        }
    };
    count(b.stock);
    count(b.waste);
    for (const auto& f : b.foundations) count(f);
    for (const auto& t : b.tableau) count(t);
    for (int c = 0; c < 52; ++c)
        if (seen[c] != 1) return "card " + std::to_string(c) + " seen " + std::to_string(seen[c]) + " times";
    for (int s = 0; s < 4; ++s)
        for (std::size_t k = 0; k < b.foundations[s].size(); ++k)
            if (b.foundations[s][k] != s * 13 + int(k)) return "foundation " + std::to_string(s);
    // Suits 1 and 2 are red, which is cards 13 to 38.
    const auto red = [](game::Card c) { return c / 13 == 1 || c / 13 == 2; };
    for (int i = 0; i < 7; ++i) {
        const auto& t = b.tableau[i];
        // A pile with cards must have at least one face up, so 3 hidden of 3 is broken.
        if (!t.empty() && b.hidden[i] >= t.size()) return "pile " + std::to_string(i) + " all face down";
        // The first face-up card may lie on anything, so comparing starts one above it: with 2
        // hidden of 4, only t[3] is held against t[2]. Card 5 on 19 passes, black on red and 5 + 1
        // == 19 % 13.
        for (std::size_t k = b.hidden[i] + 1; k < t.size(); ++k)
            if (red(t[k]) == red(t[k - 1]) || t[k] % 13 + 1 != t[k - 1] % 13) return "pile " + std::to_string(i);
    }
    return {};
}

TEST(SolitaireSave, EverySaveOfLongRandomPlayKeepsTheInvariants) {
    // One generator runs through all ten hands, so a failure at a later seed comes back only when
    // the earlier seeds are played first.
    std::mt19937 rng(11);
    for (std::uint64_t seed = 100; seed < 110; ++seed) {
        Game g = Game::deal(seed, seed % 2 ? 1 : 3, 0);
        for (int step = 0; step < 600; ++step) {
            // A single step per round trip means that each state in between is saved and read, not
            // just the last one.
            play(g, rng, 1);
            auto back = Game::from_save(g.to_save());
            // This must stop the test, since the lines below dereference back. The streamed
            // error() is evaluated only on failure, when there is an error to read.
            ASSERT_TRUE(back.has_value()) << seed << " " << step << ": " << back.error();
            ASSERT_EQ(broken(back->board), "") << seed << " " << step;
            for (const Board& b : back->history) ASSERT_EQ(broken(b), "") << seed << " " << step;
        }
    }
}

TEST(SolitaireSave, PlayedHandsReadBackWithTheirWholeHistory) {
    std::mt19937 rng(7);
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        Game g = Game::deal(seed, seed % 2 ? 1 : 3, seed);
        play(g, rng, 400);
        const std::string text = g.to_save();
        auto back = Game::from_save(text);
        ASSERT_TRUE(back.has_value()) << seed << ": " << back.error();
        EXPECT_EQ(*back, g) << seed;
        // check() gives a value when something is wrong, so an empty result is the good one. It
        // runs on the played hand itself, apart from the reading back.
        EXPECT_FALSE(g.board.check().has_value()) << seed;
        for (const Board& b : g.history) ASSERT_FALSE(b.check().has_value());
    }
}

TEST(SolitaireSave, EveryRejectionHasItsWords) {
    const std::string board = kFreshSeed1.substr(kFreshSeed1.find('\n') + 1);  // with its "\n"
    const std::string line = board.substr(0, board.size() - 1);
    // Puts one value in place of a field of the fresh board, counted from 0: 1 is the face-down
    // counts, 4 to 7 the foundations, 8 to 14 the tableau. The header stays valid, so the board
    // alone causes the rejection.
    auto with_field = [&](int field, const std::string& value) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (;;) {
            std::size_t sp = line.find(' ', start);
            // For the last field sp is npos, and substr cuts the huge length down to what is left.
            f.push_back(line.substr(start, sp - start));
            if (sp == std::string::npos) break;
            start = sp + 1;
        }
        f[static_cast<std::size_t>(field)] = value;
        std::string out;
        for (std::size_t k = 0; k < f.size(); ++k) out += (k ? " " : "") + f[k];
        return "solitaire 1 1 0 0 1 0\n" + out + "\n";
    };
    // A finished board: every card on its foundation.
    std::string won_board = "5 0,0,0,0,0,0,0 - -";
    for (int i = 0; i < 4; ++i) {
        won_board += " ";
        for (int k = 0; k < 13; ++k) won_board += (k ? "," : "") + std::to_string(i * 13 + k);
    }
    won_board += " - - - - - - -";

    struct Case {
        std::string text;
        const char* words;
    };
    // Limits are passed by one: 65,537 bytes, 129 undo lines, a seed of 2^64. Card 1 on a
    // foundation is a duplicate because the first tableau pile holds it already, and 40 cannot
    // start the last foundation, whose ace is 39. With pile 1 fully face up, 3 lies on 32, whose
    // rank is 6 and not 4.
    const Case cases[] = {
        {std::string(65537, 'x'), "save too large"},
        {"", "missing header"},
        {"solitaire 2 1 0 0 1 0\n" + board, "unknown save version"},
        {"solitaire 1 1 0 0 1\n" + board, "unknown save version"},
        {"solitaire 1 2 0 0 1 0\n" + board, "invalid draw"},
        {"solitaire 1 1 -1 0 1 0\n" + board, "invalid wins"},
        {"solitaire 1 1 0 2 1 0\n" + board, "invalid credit"},
        {"solitaire 1 1 0 0 18446744073709551616 0\n" + board, "invalid seed"},
        {"solitaire 1 1 0 0 1 x\n" + board, "invalid undo count"},
        {"solitaire 1 1 0 0 1 129\n" + board, "too much history"},
        {"solitaire 1 1 0 0 1 0\n", "missing board"},
        {"solitaire 1 1 0 0 1 0\n" + won_board + "\n", "invalid win credit"},
        {"solitaire 1 1 0 1 1 0\n" + board, "invalid win credit"},
        {"solitaire 1 1 0 0 1 2\n" + board + board, "missing undo"},
        {kFreshSeed1 + "\n", "extra save data"},
        {"solitaire 1 1 0 0 1 0\n" + line + " -\n", "invalid board fields"},
        {with_field(0, "+"), "invalid move count"},
        {with_field(1, "0,1,2,3,4,5"), "invalid hidden count"},
        {with_field(4, "256"), "invalid card"},
        {with_field(4, "0,,1"), "invalid card"},
        {with_field(4,
                    [] {
                        std::string s;
                        // 53 cards are one more than the pack. All are the same card, so the size
                        // has to be reported ahead of the duplicates.
                        for (int k = 0; k < 53; ++k) s += (k ? "," : "") + std::string("0");
                        return s;
                    }()),
         "oversized pile"},
        {with_field(4, "52"), "duplicate or invalid card"},
        {with_field(4, "1"), "duplicate or invalid card"},
        {with_field(8, "-"), "missing cards"},
        {"solitaire 1 1 0 0 1 0\n0 0,1,2,3,4,5,6 48,17,21,22,29,0,27,35,51,11,15,46,33,42,19,23,24,8,30,12,4,28,14 "
         "- - - - 40 1 32,3 7,39,31 6,50,18,45 5,16,37,44,26 13,2,47,41,20,36 43,38,10,49,34,9,25\n",
         "invalid foundation"},
        {with_field(1, "0,1,3,3,4,5,6"), "invalid hidden cards"},
        {with_field(1, "1,1,2,3,4,5,6"), "invalid hidden cards"},
        {with_field(1, "0,0,2,3,4,5,6"), "invalid tableau"},
    };
    for (const Case& c : cases) {
        auto g = Game::from_save(c.text);
        ASSERT_FALSE(g.has_value()) << c.words;
        // Only the first 60 characters are printed, which keeps the oversized text out of the
        // failure message.
        EXPECT_EQ(g.error(), c.words) << c.text.substr(0, 60);
    }

    // What reads: CRLF, two blanks between fields, "+3", 128 undo lines,
    // exactly 65,536 bytes, an undone win still credited.
    std::string crlf;
    for (char ch : kFreshSeed1) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_TRUE(Game::from_save(crlf).has_value());
    EXPECT_TRUE(Game::from_save("solitaire  1 +3 0 0 1 0\n" + board).has_value());
    std::string history = "solitaire 1 1 0 0 1 128\n" + board;
    // With the current board this makes 129 board lines, about 22,000 bytes, so the undo limit is
    // reached well below the size limit.
    for (int k = 0; k < 128; ++k) history += board;
    EXPECT_TRUE(Game::from_save(history).has_value());
    // Leading zeros in the move count fill the text up to the limit without changing its value;
    // substr(1) drops the board's own "0", which the new one replaces.
    std::string padded = "solitaire 1 1 0 0 1 0\n0" + std::string(65536 - kFreshSeed1.size(), '0') + board.substr(1);
    ASSERT_EQ(padded.size(), 65536u);
    EXPECT_TRUE(Game::from_save(padded).has_value());
    // Differs from the rejected credit case above only in its wins: a credit on an unfinished
    // board needs a win counted.
    EXPECT_TRUE(Game::from_save("solitaire 1 1 1 1 1 0\n" + board).has_value());
}

TEST(SolitaireSave, TheHandOnTheCardAndARejectedOneSetAside) {
    orvell_testing::TempDir dir;
    const auto path = dir / "data" / "solitaire.save";
    std::vector<std::string> said;
    auto log = [&](std::string_view s) { said.emplace_back(s); };

    auto fresh = open_hand(path, 1, log);
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->resumed);
    EXPECT_EQ(fresh->game.to_save(), kFreshSeed1);

    Game g = fresh->game;
    g.draw();
    ASSERT_TRUE(save_hand(path, g).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "data" / "solitaire.save.tmp"));
    // Another seed is passed so that a newly dealt hand could not be mistaken for the saved one.
    auto again = open_hand(path, 9, log);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(again->resumed);
    EXPECT_EQ(again->game, g);
    EXPECT_TRUE(said.empty());

    // Each rejected one is kept under a name of its own.
    int kept = 0;
    // In turn an unknown version, a byte that is never valid UTF-8, and a text over the size
    // limit.
    for (const std::string& bad :
         {std::string("solitaire 9\n"), std::string("solitaire 1\xff\n"), std::string(70000, 's')}) {
        // The first takes the plain name and later ones count from 2: ".invalid", ".invalid.2",
        // ".invalid.3".
        const std::string aside =
            ++kept == 1 ? "solitaire.save.invalid" : "solitaire.save.invalid." + std::to_string(kept);
        said.clear();
        orvell_testing::spill(path, bad);
        auto opened = open_hand(path, 2, log);
        ASSERT_TRUE(opened.has_value()) << opened.error();
        EXPECT_FALSE(opened->resumed);
        EXPECT_EQ(opened->game.board, Game::deal(2, 1, 0).board);
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].rfind("Solitaire: invalid saved game: ", 0), 0u) << said[0];
        EXPECT_EQ(orvell_testing::slurp(dir / "data" / aside), bad);
        // Opening deals the new hand but leaves no file for it; one appears again only with a
        // save.
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // The later rejections must not have overwritten the first one.
    EXPECT_EQ(orvell_testing::slurp(dir / "data" / "solitaire.save.invalid"), "solitaire 9\n");

    // A pipe in the file's place is no save: refused as such, unread, set
    // aside, a new hand dealt.
    said.clear();
    std::filesystem::remove(path);
    // mkfifo fails if the name is taken, so the path must be free. Opening a pipe with no writer
    // for plain reading blocks, which would hang the test here.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    auto piped = open_hand(path, 2, log);
    ASSERT_TRUE(piped.has_value()) << piped.error();
    EXPECT_FALSE(piped->resumed);
    EXPECT_EQ(said, std::vector<std::string>{"Solitaire: invalid saved game: not a regular file"});
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "data" / "solitaire.save.invalid.4"));

    // A folder in the file's place cannot be read: start-up ends.
    std::filesystem::create_directory(path);
    // Unlike a rejected save, this gives an error and no new hand.
    auto refused = open_hand(path, 2, log);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().rfind("read saved game: ", 0), 0u) << refused.error();
}

}  // namespace
}  // namespace velmar_solitaire
