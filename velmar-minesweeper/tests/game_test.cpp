// The board's rules against a reference written here: mines never in the
// first tap's 3x3, exactly the level's count, the flood equal to a
// breadth-first reveal of empty cells and their borders; chords; the end.
#include "game/game.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace velmar_minesweeper::game {
namespace {

// Breadth first over cells with no mine about them, with their borders.
std::set<std::size_t> reference_flood(const Game& g, std::size_t from) {
    // The lambdas below work out neighbours and mine counts from the cells alone, without calling
    // the game's own methods, so a mistake there can't hide in both sides of the comparison.
    const LevelInfo& l = info(g.level);
    auto around = [&](std::size_t i) {
        std::vector<std::size_t> out;
        // Signed, because row 0 plus dr of -1 must give -1 and fail the range check; an unsigned
        // index would wrap round to a huge number.
        long r = static_cast<long>(i / l.columns), c = static_cast<long>(i % l.columns);
        for (long dr = -1; dr <= 1; ++dr)
            for (long dc = -1; dc <= 1; ++dc) {
                long rr = r + dr, cc = c + dc;
                if ((dr || dc) && rr >= 0 && cc >= 0 && rr < static_cast<long>(l.rows) &&
                    cc < static_cast<long>(l.columns))
                    out.push_back(static_cast<std::size_t>(rr) * l.columns + static_cast<std::size_t>(cc));
            }
        return out;
    };
    auto count = [&](std::size_t i) {
        int n = 0;
        for (auto k : around(i)) n += g.cells[k].mine;
        return n;
    };
    // The start is in the result from the outset, whatever it holds; a numbered start therefore
    // yields just itself.
    std::set<std::size_t> seen{from};
    std::deque<std::size_t> queue{from};
    while (!queue.empty()) {
        std::size_t i = queue.front();
        queue.pop_front();
        // A numbered cell stays in `seen` but isn't expanded, which is what makes it the border of
        // the flood.
        if (g.cells[i].mine || count(i) != 0) continue;
        for (auto k : around(i)) {
            // The flag is tested first, so a flagged cell never enters the set. The insert
            // succeeds once per cell, so none is queued twice and the loop ends.
            if (!g.cells[k].flagged && seen.insert(k).second) queue.push_back(k);
        }
    }
    return seen;
}

std::set<std::size_t> revealed(const Game& g) {
    std::set<std::size_t> out;
    for (std::size_t i = 0; i < g.cells.size(); ++i) {
        if (g.cells[i].revealed) out.insert(i);
    }
    return out;
}

TEST(Minesweeper, EveryFirstTapIsSafeFloodsAndPlacesTheLevelsMines) {
    for (Level level = 0; level < level_count; ++level) {
        const LevelInfo& l = info(level);
        // Every cell of every level is tried as the first tap with 51 seeds, each on a fresh
        // board, so no flags affect the flood here.
        for (std::uint64_t seed = 0; seed <= 50; ++seed) {
            for (std::size_t first = 0; first < l.cells(); ++first) {
                Game g = Game::make(level, seed);
                ASSERT_TRUE(g.tap(first));
                std::size_t mines = 0;
                for (const Cell& c : g.cells) mines += c.mine;
                ASSERT_EQ(mines, l.mines) << int(level) << " " << seed << " " << first;
                ASSERT_FALSE(g.cells[first].mine);
                for (std::size_t k : g.neighbours(first)) ASSERT_FALSE(g.cells[k].mine);
                ASSERT_EQ(revealed(g), reference_flood(g, first)) << int(level) << " " << seed << " " << first;
                // Not compared with Playing, since a first flood that opens all safe cells would
                // already be a win.
                ASSERT_NE(g.outcome(), Outcome::Lost);
            }
        }
    }
}

TEST(Minesweeper, TheSeedAndFirstTapAloneDecideTheBoardAndZeroActsAsOne) {
    // Seeds 0 and 1 must give one board, two games of seed 1 must agree, and seed 2 must differ,
    // which shows that the seed has an effect at all.
    Game a = Game::make(1, 0), b = Game::make(1, 1), c = Game::make(1, 1), d = Game::make(1, 2);
    a.tap(100), b.tap(100), c.tap(100), d.tap(100);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(b.cells, c.cells);
    EXPECT_NE(b.cells, d.cells);
}

TEST(Minesweeper, NeighboursRunRowByRowAndClipAtTheEdges) {
    Game g = Game::make(0, 1);
    // With 9 columns, cell 0 is a corner with 3 neighbours, 4 lies on the top edge with 5, and 40
    // (row 4, column 4) has all 8.
    EXPECT_EQ(g.neighbours(0), (std::vector<std::size_t>{1, 9, 10}));
    EXPECT_EQ(g.neighbours(4), (std::vector<std::size_t>{3, 5, 12, 13, 14}));
    EXPECT_EQ(g.neighbours(40), (std::vector<std::size_t>{30, 31, 32, 39, 41, 48, 49, 50}));
    // 81 is one past the last cell: an empty list, not an error.
    EXPECT_TRUE(g.neighbours(81).empty());
}

// A Small board with mines laid by hand.
Game laid(std::initializer_list<std::size_t> mines) {
    Game g = Game::make(0, 1);
    for (auto m : mines) g.cells[m].mine = true;
    // Marked as placed so that a later tap plays on these mines instead of laying the seed's own.
    g.placed = true;
    return g;
}

TEST(Minesweeper, FlagsComeBeforeTheFirstTapAndBlockTapsAndFloods) {
    Game g = Game::make(0, 5);
    EXPECT_EQ(g.outcome(), Outcome::Waiting);
    EXPECT_EQ(g.mines_left(), 10);
    EXPECT_TRUE(g.toggle_flag(3));
    EXPECT_EQ(g.mines_left(), 9);
    EXPECT_FALSE(g.tap(3));  // flagged
    EXPECT_TRUE(g.toggle_flag(3));
    // Cell 3 was unflagged just above, so this sets twelve flags, 0 to 11. Against 10 mines the
    // count goes below zero: 10 - 12 = -2.
    for (std::size_t i = 0; i < 12; ++i) g.toggle_flag(i);
    EXPECT_EQ(g.mines_left(), -2);
    EXPECT_FALSE(g.toggle_flag(81));
    EXPECT_FALSE(g.tap(81));
}

TEST(Minesweeper, ChordsOpenTheRestOnlyWhenTheFlagsMatchAndAWrongFlagLoses) {
    // A mine at 0 beside the number at 10; 1 and 9 are numbers too.
    Game g = laid({0, 20, 30, 40, 50, 60, 70, 71, 72, 80});
    // Revealed by hand, so no flood has opened anything around it and its neighbours are all still
    // closed.
    g.cells[10].revealed = true;
    ASSERT_EQ(g.adjacent_mines(10), 2u);  // 0 and 20
    EXPECT_FALSE(g.tap(10));              // no flags yet
    g.toggle_flag(0);
    EXPECT_FALSE(g.tap(10));  // one flag for two mines
    g.toggle_flag(20);
    ASSERT_TRUE(g.tap(10));
    for (std::size_t k : g.neighbours(10)) {
        if (k != 0 && k != 20) {
            EXPECT_TRUE(g.cells[k].revealed) << k;
        }
    }
    // Every neighbour is now either revealed or flagged, so the flags still match but the tap
    // changes nothing and returns false.
    EXPECT_FALSE(g.tap(10));  // nothing left to open
    EXPECT_EQ(g.outcome(), Outcome::Playing);

    Game wrong = laid({0, 20, 30, 40, 50, 60, 70, 71, 72, 80});
    wrong.cells[10].revealed = true;
    wrong.toggle_flag(0);
    // Two flags for two mines, so the count matches and the chord goes ahead; it opens the
    // unflagged mine at 20.
    wrong.toggle_flag(2);  // a flag on a safe cell
    ASSERT_TRUE(wrong.tap(10));
    EXPECT_TRUE(wrong.cells[20].revealed);
    EXPECT_EQ(wrong.outcome(), Outcome::Lost);
    for (std::size_t i = 0; i < 81; ++i) {
        EXPECT_FALSE(wrong.tap(i));
        EXPECT_FALSE(wrong.toggle_flag(i));
    }

    // A revealed cell with no mines about it is no chord.
    Game open = laid({80, 79, 78, 77, 76, 75, 74, 73, 72, 71});
    open.cells[0].revealed = true;
    // Zero flags equal zero mines here and the neighbours are closed, so a check of the flag count
    // alone would let this chord through.
    EXPECT_FALSE(open.tap(0));
}

TEST(Minesweeper, TheLastSafeCellWinsWhateverTheFlags) {
    Game g = laid({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    // Mines fill 0 to 9 and cells 10 to 79 are opened, leaving 80 as the one safe cell still
    // closed.
    for (std::size_t i = 10; i < 80; ++i) g.cells[i].revealed = true;
    // Flagged and unflagged again: 80 ends up closed and free to tap, as a flag left on it would
    // block the tap.
    g.toggle_flag(80);
    g.toggle_flag(80);
    // Only one of ten mines is flagged, so the win below can't depend on the flags.
    g.toggle_flag(3);
    EXPECT_EQ(g.outcome(), Outcome::Playing);
    ASSERT_TRUE(g.tap(80));
    EXPECT_EQ(g.outcome(), Outcome::Won);
    EXPECT_FALSE(g.toggle_flag(4));
}

TEST(Minesweeper, TheSavedBoardReadsBackAndItsReaderNamesEachFault) {
    // The largest 64-bit seed, whose 20 digits must survive both writing and reading.
    Game g = Game::make(2, 0xFFFFFFFFFFFFFFFFull);
    g.tap(200);
    g.toggle_flag(0);
    g.time = 3665;
    const std::string text = g.to_save_text();
    EXPECT_EQ(text.substr(0, 14), "minesweeper 1\n");
    // The first line takes 14 characters and the header 30 (1 + 20 + 4 + 1 digits, three spaces
    // and a newline), so the cells start at 44.
    EXPECT_EQ(text.substr(14, 30), "2 18446744073709551615 3665 1\n");
    EXPECT_EQ(text[44], g.cells[0].mine ? '5' : '4');  // the flag on cell 0
    auto back = Game::parse(text);
    ASSERT_TRUE(back.has_value()) << back.error();
    EXPECT_EQ(*back, g);

    const std::string small(81, '0');
    std::string nine_mines(81, '0');
    for (int i = 0; i < 9; ++i) nine_mines[i] = '1';
    struct Case {
        std::string text;
        const char* word;  // nullptr: accepted
    };
    // Each refusal is tied to the word for its first fault. Signs pass on the level ("+1", "-0")
    // but "-1" fails as a seed; CRLF endings and a missing last newline pass, an extra blank line
    // doesn't. "board" covers texts whose fields read well singly but disagree: an open cell or a
    // running time before placement, or nine mines where Small has ten.
    const Case cases[] = {
        {std::string(2049, 'x'), "save too long"},
        {"", "save version"},
        {"minesweeper 2\n0 1 0 0\n" + small + "\n", "save version"},
        {"minesweeper 1\n", "missing header"},
        {"minesweeper 1\n0 1 0\n" + small + "\n", "header"},
        {"minesweeper 1\n3 1 0 0\n" + small + "\n", "level"},
        {"minesweeper 1\n+1 1 0 0\n" + std::string(256, '0') + "\n", nullptr},
        {"minesweeper 1\n-0 1 0 0\n" + small + "\n", nullptr},
        {"minesweeper 1\n0 -1 0 0\n" + small + "\n", "seed"},
        {"minesweeper 1\n0 1 x 0\n" + small + "\n", "time"},
        {"minesweeper 1\n0 1 0 2\n" + small + "\n", "placement"},
        {"minesweeper 1\n0 1 0 0\n", "cells"},
        {"minesweeper 1\n0 1 0 0\n" + small.substr(1) + "\n", "cell count"},
        {"minesweeper 1\n0 1 0 0\n" + small + "\n\n", "cell count"},
        {"minesweeper 1\n0 1 0 0\n6" + small.substr(1) + "\n", "cell"},
        {"minesweeper 1\n0 1 0 0\n4" + small.substr(1) + "\n", nullptr},
        {"minesweeper 1\n0 1 0 0\n2" + small.substr(1) + "\n", "board"},
        {"minesweeper 1\n0 1 5 0\n" + small + "\n", "board"},
        {"minesweeper 1\n0 1 0 1\n" + nine_mines + "\n", "board"},
        {"minesweeper 1\r\n0 1 0 0\r\n" + small + "\r\n", nullptr},
        {"minesweeper 1\n0 1 0 0\n" + small, nullptr},
    };
    for (const Case& c : cases) {
        auto parsed = Game::parse(c.text);
        if (c.word) {
            // Must stop here on failure, because error() may not be called on a result that holds
            // a value.
            ASSERT_FALSE(parsed.has_value()) << c.text.substr(0, 40);
            EXPECT_EQ(parsed.error(), c.word) << c.text.substr(0, 40);
        } else {
            // The streamed error() is evaluated only when the expectation fails, so it isn't
            // touched on a good parse.
            EXPECT_TRUE(parsed.has_value()) << c.text.substr(0, 40) << ": " << parsed.error();
        }
    }
}

}  // namespace
}  // namespace velmar_minesweeper::game
