// The hand to the letter: the deal, draws and recycling, the order of the
// legality checks, send-up, 128 steps of undo and a win credited once.
#include "game/game.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace velmar_solitaire::game {
namespace {

// The deal written a second time, plainly: xorshift 13/7/17 from the seed
// (0 as 1), Fisher-Yates from the top, cards off the end pile by pile.
Board plain_deal(std::uint64_t seed) {
    std::uint64_t x = seed == 0 ? 1 : seed;
    std::vector<Card> deck(52);
    for (int i = 0; i < 52; ++i) deck[i] = static_cast<Card>(i);
    for (int i = 51; i >= 1; --i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::swap(deck[i], deck[x % static_cast<std::uint64_t>(i + 1)]);
    }
    Board b;
    for (int pass = 0; pass < 7; ++pass) {
        for (int pile = pass; pile < 7; ++pile) {
            b.tableau[pile].push_back(deck.back());
            deck.pop_back();
        }
    }
    b.stock = deck;
    for (int i = 0; i < 7; ++i) b.hidden[i] = static_cast<std::uint32_t>(i);
    return b;
}

TEST(Klondike, DealsFromItsSeedAsTheSavesRelyOn) {
    Game g = Game::deal(1, 1, 0);
    EXPECT_EQ(g.board.tableau[0], (Pile{1}));
    EXPECT_EQ(g.board.tableau[1], (Pile{32, 3}));
    EXPECT_EQ(g.board.tableau[2], (Pile{7, 39, 31}));
    EXPECT_EQ(g.board.tableau[3], (Pile{6, 50, 18, 45}));
    EXPECT_EQ(g.board.tableau[4], (Pile{5, 16, 37, 44, 26}));
    EXPECT_EQ(g.board.tableau[5], (Pile{13, 2, 47, 41, 20, 36}));
    EXPECT_EQ(g.board.tableau[6], (Pile{43, 38, 10, 49, 34, 9, 25}));
    EXPECT_EQ(g.board.stock,
              (Pile{48, 17, 21, 22, 29, 0, 27, 35, 51, 11, 15, 46, 33, 42, 19, 23, 24, 8, 30, 12, 4, 28, 14, 40}));
    EXPECT_EQ(Game::deal(0, 1, 0).board, g.board);
    Game g42 = Game::deal(42, 3, 5);
    EXPECT_EQ(g42.board.tableau[0], (Pile{18}));
    EXPECT_EQ(g42.board.tableau[6], (Pile{3, 48, 7, 50, 31, 28, 25}));
    EXPECT_EQ(g42.board.stock.back(), 47);
    EXPECT_EQ(g42.draw_count, 3u);
    EXPECT_EQ(g42.wins, 5u);
    EXPECT_EQ(Game::deal(9, 2, 0).draw_count, 1u);
    for (std::uint64_t seed = 0; seed <= 10'000; ++seed)
        ASSERT_EQ(Game::deal(seed, 1, 0).board, plain_deal(seed)) << seed;
    EXPECT_EQ(Game::deal(0xFFFFFFFFFFFFFFFFull, 1, 0).board, plain_deal(0xFFFFFFFFFFFFFFFFull));
    EXPECT_FALSE(g.board.check().has_value());
    EXPECT_STREQ(suit_symbol(40), "\u2663");
    EXPECT_STREQ(suit_symbol(13), "\u2661");
    EXPECT_EQ(rank_label(40), "2");
    EXPECT_EQ(rank_label(9), "10");
    EXPECT_EQ(rank_label(12), "K");
}

TEST(Klondike, DrawsTurnUpToTheCountAndTheWasteRecyclesInOrder) {
    Game g = Game::deal(1, 3, 0);
    // Two cards left: both come up in one move (the others go to the waste
    // first, so that the board stays whole).
    while (g.board.stock.size() > 2) {
        g.board.waste.push_back(g.board.stock.front());
        g.board.stock.erase(g.board.stock.begin());
    }
    const Pile waste_before = g.board.waste;
    const Pile two = g.board.stock;
    ASSERT_TRUE(g.draw());
    EXPECT_EQ(g.board.waste.size(), waste_before.size() + 2);
    EXPECT_EQ(g.board.waste.back(), two.front());
    EXPECT_TRUE(g.board.stock.empty());
    EXPECT_EQ(g.board.moves, 1u);
    const Pile waste = g.board.waste;
    ASSERT_TRUE(g.draw());  // recycle: the card drawn first is on top
    EXPECT_EQ(g.board.stock, Pile(waste.rbegin(), waste.rend()));
    EXPECT_TRUE(g.board.waste.empty());
    EXPECT_EQ(g.board.moves, 2u);
    ASSERT_TRUE(g.undo());
    EXPECT_EQ(g.board.waste, waste);
    EXPECT_EQ(g.board.moves, 1u);

    Game empty;  // no stock and no waste: nothing happens
    EXPECT_FALSE(empty.draw());
    EXPECT_EQ(empty.board.moves, 0u);
    EXPECT_TRUE(empty.history.empty());
}

// A board laid by hand: the named tableau piles and hidden counts, every
// other card in the stock so that the board stays whole.
Game laid(std::initializer_list<std::pair<int, Pile>> piles, std::array<std::uint32_t, 7> hidden = {}) {
    Game g;
    std::array<bool, 52> used{};
    for (const auto& [i, p] : piles) {
        g.board.tableau[i] = p;
        for (Card c : p) used[c] = true;
    }
    for (Card c = 0; c < 52; ++c) {
        if (!used[c]) g.board.stock.push_back(c);
    }
    g.board.hidden = hidden;
    return g;
}

TEST(Klondike, MovesFollowTheRulesInTheirOrder) {
    // Pile 0: king of spades (12); pile 1: queen of hearts (24) over a
    // hidden five of spades (4); pile 2: jack of clubs (49), ten of
    // diamonds (35); pile 3: queen of spades (11).
    Game g = laid({{0, {12}}, {1, {4, 24}}, {2, {49, 35}}, {3, {11}}}, {0, 1, 0, 0, 0, 0, 0});
    ASSERT_FALSE(g.board.check().has_value()) << *g.board.check();
    EXPECT_FALSE(g.can_move(Spot::tableau(1, 0), Spot::tableau(0, 0)));  // face down
    EXPECT_FALSE(g.can_move(Spot::tableau(1, 1), Spot::tableau(1, 0)));  // its own pile
    EXPECT_FALSE(g.can_move(Spot::tableau(1, 1), Spot::tableau(1, 1)));  // the same spot
    EXPECT_FALSE(g.can_move(Spot::tableau(3, 0), Spot::tableau(4, 0)));  // a queen to an empty pile
    EXPECT_FALSE(g.can_move(Spot::tableau(3, 0), Spot::tableau(7, 0)));  // no pile 7
    EXPECT_FALSE(g.can_move(Spot::tableau(3, 0), Spot::waste()));
    EXPECT_FALSE(g.can_move(Spot::stock(), Spot::tableau(0, 0)));
    EXPECT_FALSE(g.can_move(Spot::tableau(3, 0), Spot::tableau(0, 0)));  // black on black

    ASSERT_TRUE(g.move_cards(Spot::tableau(1, 1), Spot::tableau(0, 0)));
    EXPECT_EQ(g.board.hidden[1], 0u);                                     // the five of spades turns face up
    ASSERT_TRUE(g.move_cards(Spot::tableau(2, 0), Spot::tableau(0, 1)));  // a run of two
    EXPECT_EQ(g.board.tableau[0], (Pile{12, 24, 49, 35}));
    EXPECT_TRUE(g.board.tableau[2].empty());
    EXPECT_EQ(g.board.hidden[2], 0u);
    ASSERT_TRUE(g.move_cards(Spot::tableau(0, 0), Spot::tableau(2, 0)));  // a king's run to the empty pile
    EXPECT_EQ(g.board.tableau[2], (Pile{12, 24, 49, 35}));
    EXPECT_EQ(g.board.moves, 3u);
    EXPECT_FALSE(g.board.check().has_value());

    // A card comes back from a foundation.
    Game f = laid({{0, {12}}});
    f.board.foundations[1] = {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
    for (Card c : f.board.foundations[1]) {
        f.board.stock.erase(std::find(f.board.stock.begin(), f.board.stock.end(), c));
    }
    ASSERT_FALSE(f.board.check().has_value()) << *f.board.check();
    ASSERT_TRUE(f.move_cards(Spot::foundation(1), Spot::tableau(0, 0)));
    EXPECT_EQ(f.board.tableau[0], (Pile{12, 24}));
}

TEST(Klondike, SendUpTakesTheWasteThenThePilesTopsOnly) {
    // Ace of hearts alone on pile 0; the three of hearts hidden under the
    // two on pile 1; the four of hearts in the stock.
    Game g = laid({{0, {13}}, {1, {15, 14}}}, {0, 1, 0, 0, 0, 0, 0});
    ASSERT_TRUE(g.send_up(1));
    EXPECT_EQ(g.board.foundations[1], (Pile{13}));
    ASSERT_TRUE(g.send_up(1));
    EXPECT_EQ(g.board.foundations[1], (Pile{13, 14}));
    ASSERT_TRUE(g.send_up(1));  // turned up by the last move
    EXPECT_FALSE(g.send_up(1));
    EXPECT_EQ(g.board.moves, 3u);
    EXPECT_FALSE(g.send_up(4));
}

TEST(Klondike, HistoryKeepsTheLast128StepsAndUndoRestoresTheMoves) {
    Game g = Game::deal(5, 1, 0);
    for (int k = 0; k < 140; ++k) ASSERT_TRUE(g.draw());
    EXPECT_EQ(g.history.size(), 128u);
    EXPECT_EQ(g.board.moves, 140u);
    for (int k = 0; k < 128; ++k) ASSERT_TRUE(g.undo());
    EXPECT_EQ(g.board.moves, 12u);
    EXPECT_FALSE(g.undo());
}

TEST(Klondike, AWinIsCreditedOnce) {
    Game g;
    for (std::uint32_t i = 0; i < 4; ++i) {
        for (std::uint32_t k = 0; k < 13; ++k) g.board.foundations[i].push_back(static_cast<Card>(i * 13 + k));
    }
    g.board.foundations[1].pop_back();
    g.board.waste = {25};  // the king of hearts
    g.wins = 2;
    ASSERT_TRUE(g.send_up(1));
    EXPECT_TRUE(g.is_won());
    EXPECT_EQ(g.wins, 3u);
    EXPECT_FALSE(g.draw());
    EXPECT_FALSE(g.can_move(Spot::foundation(1), Spot::tableau(0, 0)));
    ASSERT_TRUE(g.undo());
    ASSERT_TRUE(g.send_up(1));
    EXPECT_EQ(g.wins, 3u);
}

}  // namespace
}  // namespace velmar_solitaire::game
