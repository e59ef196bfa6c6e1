// The steps of a pass without the window: the tap protocol, the actions the
// window's callbacks queue, the table's touches and page keys, and what the
// hand writes into the window's view (rows, texts, the thumb).
#include "game/play.h"
#include "view/present.h"

#include <gtest/gtest.h>

namespace velmar_solitaire {
namespace {

using game::Card;
using game::Pile;

constexpr Card card(int suit, int rank) { return static_cast<Card>(suit * 13 + rank); }

// A small table to play on: pile 0 holds the black 8 of spades face up over
// two face-down cards, pile 1 the red 9 of hearts, pile 2 is empty, the
// waste shows the ace of clubs and the stock holds two cards.
Game small() {
    Game g = Game::deal(3, 1, 0);
    auto& b = g.board;
    for (auto& p : b.tableau) p.clear();
    b.hidden = {};
    b.tableau[0] = Pile{card(2, 3), card(2, 4), card(0, 7)};
    b.hidden[0] = 2;
    b.tableau[1] = Pile{card(1, 8)};
    b.tableau[3] = Pile{card(2, 12)};
    b.stock = Pile{card(2, 5), card(2, 6)};
    b.waste = Pile{card(3, 0)};
    for (auto& f : b.foundations) f.clear();
    g.history.clear();
    return g;
}

TEST(SolitaireTap, SelectsMovesDeselectsAndRefuses) {
    Game g = small();
    TableState t;
    // A face-down card or an empty pile selects nothing.
    EXPECT_FALSE(tap(g, t, Spot::tableau(0, 1)));
    EXPECT_FALSE(t.selection);
    EXPECT_FALSE(tap(g, t, Spot::tableau(2, 0)));
    EXPECT_FALSE(t.selection);
    // The eight selects; a second tap on it deselects.
    EXPECT_FALSE(tap(g, t, Spot::tableau(0, 2)));
    ASSERT_TRUE(t.selection);
    EXPECT_FALSE(tap(g, t, Spot::tableau(0, 2)));
    EXPECT_FALSE(t.selection);
    // Onto the red nine: moved, the selection gone, the face-down card under
    // it turned.
    tap(g, t, Spot::tableau(0, 2));
    EXPECT_TRUE(tap(g, t, Spot::tableau(1, 0)));
    EXPECT_FALSE(t.selection);
    EXPECT_EQ(g.board.tableau[1].back(), card(0, 7));
    EXPECT_EQ(g.board.hidden[0], 1u);
    // An illegal destination: the message, and the tapped face-up card
    // becomes the selection; an illegal empty spot clears it.
    tap(g, t, Spot::tableau(1, 1));
    EXPECT_FALSE(tap(g, t, Spot::tableau(0, 1)));
    EXPECT_EQ(t.message, "That move is not available.");
    EXPECT_TRUE(t.selection && t.selection->same(Spot::tableau(0, 1)));
    EXPECT_FALSE(tap(g, t, Spot::foundation(1)));
    EXPECT_FALSE(t.selection);
    EXPECT_EQ(t.message, "That move is not available.");
    // The stock always clears the selection and the message.
    tap(g, t, Spot::waste());
    ASSERT_TRUE(t.selection);
    EXPECT_TRUE(tap(g, t, Spot::stock()));
    EXPECT_FALSE(t.selection);
    EXPECT_TRUE(t.message.empty());
}

TEST(SolitaireTap, AFoundationSendsUpWithoutASelection) {
    Game g = small();
    TableState t;
    t.message = "That move is not available.";
    // Clubs' pile takes the ace of clubs off the waste.
    EXPECT_TRUE(tap(g, t, Spot::foundation(3)));
    EXPECT_EQ(g.board.foundations[3], Pile{card(3, 0)});
    EXPECT_TRUE(t.message.empty());
    // No ace left anywhere: nothing moves and nothing is selected.
    EXPECT_FALSE(tap(g, t, Spot::foundation(0)));
    EXPECT_FALSE(t.selection);
    // With the stock and the waste both empty the stock still clears.
    g.board.stock.clear();
    g.board.waste.clear();
    tap(g, t, Spot::tableau(1, 0));
    ASSERT_TRUE(t.selection);
    tap(g, t, Spot::stock());
    EXPECT_FALSE(t.selection);
}

TEST(SolitaireActions, TheDialogTheDrawCountUndoAndBack) {
    Play p(Game::deal(5, 1, 4));
    p.seed = [] { return std::uint64_t{77}; };
    // Draw three asks first; keep playing changes nothing.
    Action toggle{.kind = Action::ToggleDraw};
    Outcome o = p.act({&toggle, 1});
    EXPECT_TRUE(p.confirm_open);
    EXPECT_EQ(p.confirm_text, "Start a draw-3 game?");
    EXPECT_TRUE(o.full);
    EXPECT_FALSE(o.changed);
    const Game before = p.game;
    Action keep{.kind = Action::KeepPlaying};
    o = p.act({&keep, 1});
    EXPECT_FALSE(p.confirm_open);
    EXPECT_EQ(p.game, before);
    // A confirmation only counts while the question is open.
    Action confirm{.kind = Action::ConfirmNewGame};
    o = p.act({&confirm, 1});
    EXPECT_FALSE(o.changed);
    EXPECT_EQ(p.game, before);
    // Asked again and confirmed twice (two quick taps): one new draw-three
    // hand from the new seed, the wins kept.
    const Action asked[] = {toggle, confirm, confirm};
    p.table.scroll = 40;
    p.table.message = "x";
    o = p.act(asked);
    EXPECT_TRUE(o.changed);
    EXPECT_EQ(p.game, Game::deal(77, 3, 4));
    EXPECT_EQ(p.table.scroll, 0u);
    EXPECT_TRUE(p.table.message.empty());
    // New game keeps the draw count.
    Action fresh{.kind = Action::NewGame};
    p.act({&fresh, 1});
    EXPECT_EQ(p.confirm_text, "Start a new game?");
    EXPECT_EQ(p.chosen_draw, 3u);
    // Undo with nothing to undo changes nothing but clears the message.
    p.table.message = "That move is not available.";
    Action undo{.kind = Action::Undo};
    EXPECT_FALSE(p.act({&undo, 1}).changed);
    EXPECT_TRUE(p.table.message.empty());
    const Action draw_then_undo[] = {{.kind = Action::Tap, .spot = Spot::stock()}, undo};
    EXPECT_TRUE(p.act(draw_then_undo).changed);
    EXPECT_TRUE(p.game.history.empty());
    // Back drops the rest of the queue.
    const Action leave[] = {{.kind = Action::Back}, {.kind = Action::Tap, .spot = Spot::stock()}};
    const auto stock = p.game.board.stock;
    o = p.act(leave);
    EXPECT_TRUE(o.leave);
    EXPECT_EQ(p.game.board.stock, stock);
    // The light's levels are what the panel committed.
    const Action light[] = {{.kind = Action::ShowLight},
                            {.kind = Action::ApplyLight, .brightness = 0.42f, .warmth = 0.1f}};
    o = p.act(light);
    EXPECT_TRUE(p.light_open);
    ASSERT_TRUE(o.light);
    EXPECT_FLOAT_EQ(o.light->first, 0.42f);
}

TEST(SolitaireTouch, TapsSwipesAndPageKeysOnTheTable) {
    Play p(small());
    // Pile 0 made deep enough to scroll: 20 face-up cards.
    p.game.board.tableau[0].assign(20, card(0, 0));
    p.game.board.hidden[0] = 0;
    const Layout l = Layout::make(1264, 1680);
    const std::uint32_t most = l.max_scroll(p.game);
    ASSERT_EQ(most, 207u + 19 * 64 - 921);
    // Above the top row, below the tableau, or under a dialog: the window's.
    EXPECT_FALSE(p.takes_touch(l, 100, 409));
    EXPECT_TRUE(p.takes_touch(l, 100, 410));
    EXPECT_FALSE(p.takes_touch(l, 100, 671 + 921));
    p.confirm_open = true;
    EXPECT_FALSE(p.takes_touch(l, 100, 700));
    EXPECT_FALSE(p.page(l, true));
    p.confirm_open = false;

    // Press and lift on the same card: a tap of it; on two cards: nothing.
    auto got = p.lift(l, 100, 671 + 10, 105, 671 + 20, false);
    EXPECT_TRUE(got.tap && got.tap->same(Spot::tableau(0, 0)));
    EXPECT_FALSE(p.lift(l, 100, 671 + 10, 100, 671 + 70, false).tap);
    EXPECT_FALSE(p.lift(l, 100, 671 + 10, 64 + 148 + 2, 671 + 10, false).tap);
    // A vertical swipe up from the tableau scrolls by its travel, held at
    // the bound; one from the top row, or a sideways one, does not.
    got = p.lift(l, 100, 1300, 110, 1200, true);
    EXPECT_FALSE(got.tap);
    EXPECT_TRUE(got.full);
    EXPECT_EQ(p.table.scroll, 100u);
    p.lift(l, 100, 1500, 100, 700, true);
    EXPECT_EQ(p.table.scroll, most);
    EXPECT_FALSE(p.lift(l, 100, 500, 100, 400, true).full);
    EXPECT_FALSE(p.lift(l, 100, 900, 300, 800, true).full);
    EXPECT_EQ(p.table.scroll, most);
    p.lift(l, 100, 700, 100, 1600, true);
    EXPECT_EQ(p.table.scroll, 0u);
    // The page keys step by the area less 100, within the bound.
    EXPECT_TRUE(p.page(l, true));
    EXPECT_EQ(p.table.scroll, most);
    p.page(l, false);
    EXPECT_EQ(p.table.scroll, 0u);
    // On a table that fits they do nothing.
    Play fits(small());
    fits.page(l, true);
    EXPECT_EQ(fits.table.scroll, 0u);
}

TEST(SolitairePresent, TheRowsAndTextsOfAHand) {
    Play p(small());
    const Layout l = Layout::make(1264, 1680);
    ui::SolitaireView v;
    present(p, l, v);
    EXPECT_EQ(v.surface_width, 1264);
    EXPECT_EQ(v.table_top, 671);
    EXPECT_EQ(v.table_height, 921);
    EXPECT_FALSE(v.can_undo);
    ASSERT_EQ(v.top_cards.size(), 6u);
    // The stock with its back, the waste's ace face up, the empty spades
    // foundation with its suit, the last foundation at column 6.
    EXPECT_EQ(v.top_cards[0], (CardRow{207, 148, 64, 410, "Again", "", true, true, false}));
    EXPECT_EQ(v.top_cards[1], (CardRow{207, 148, 228, 410, "A", "♣", false, false, false}));
    EXPECT_EQ(v.top_cards[2], (CardRow{207, 148, 556, 410, "A", "♠", false, true, false}));
    EXPECT_EQ(v.top_cards[5].x, 64 + 6 * 164);
    EXPECT_EQ(v.top_cards[4].suit, "♢");
    // Pile 0: two backs 24 apart, then the eight; pile 2 empty; pile 3 the
    // king of diamonds.
    ASSERT_EQ(v.table_cards.size(), 3u + 1 + 1 + 1 + 0 + 0 + 0 + 3);
    EXPECT_EQ(v.table_cards[0], (CardRow{207, 148, 64, 0, "", "", true, true, false}));
    EXPECT_EQ(v.table_cards[1].y, 24);
    EXPECT_EQ(v.table_cards[2], (CardRow{207, 148, 64, 48, "8", "♠", false, false, false}));
    EXPECT_EQ(v.table_cards[4], (CardRow{207, 148, 64 + 2 * 164, 0, "K", "", false, true, false}));
    EXPECT_EQ(v.table_cards[5].label, "K");
    EXPECT_EQ(v.table_cards[5].suit, "♢");
    EXPECT_EQ(v.status_text, "Tap a card, then its destination. Tap an ace pile to move a card up.");
    EXPECT_EQ(v.counts_text, "0 moves / 0 wins");
    EXPECT_EQ(v.scroll_thumb_length, 0);

    // A selection marks the cards from it up; the stock empty and the waste
    // empty show their names.
    p.table.selection = Spot::tableau(0, 2);
    p.game.board.moves = 1;
    p.game.wins = 1;
    p.game.board.stock.clear();
    p.game.board.waste.clear();
    present(p, l, v);
    EXPECT_TRUE(v.table_cards[2].selected);
    EXPECT_FALSE(v.table_cards[1].selected);
    EXPECT_EQ(v.top_cards[0], (CardRow{207, 148, 64, 410, "Stock", "", false, true, false}));
    EXPECT_EQ(v.top_cards[1], (CardRow{207, 148, 228, 410, "Waste", "", false, true, false}));
    EXPECT_EQ(v.status_text, "Tap the destination. Tap again to deselect.");
    EXPECT_EQ(v.counts_text, "1 move / 1 win");
    p.table.message = "Could not save this hand.";
    present(p, l, v);
    EXPECT_EQ(v.status_text, "Could not save this hand.");

    // A deep pile, scrolled: the rows move up by the scroll, the footer
    // asks for swipes and the thumb shows.
    p.game.board.tableau[6].assign(20, card(1, 1));
    p.game.board.hidden[6] = 0;
    p.table.scroll = 100;
    present(p, l, v);
    EXPECT_EQ(v.table_cards.back().y, 19 * 64 - 100);
    EXPECT_EQ(v.counts_text, "1 move / 1 win / Swipe or use page buttons for lower cards");
    const layout::Thumb t = l.thumb(p.game, 100);
    EXPECT_GT(t.length, 0u);
    EXPECT_EQ(v.scroll_thumb_length, float(t.length));
    EXPECT_EQ(v.scroll_thumb_offset, float(t.offset));
}

TEST(SolitairePresent, AWonHandSaysSo) {
    Play p(small());
    for (int s = 0; s < 4; ++s) {
        p.game.board.foundations[s].clear();
        for (int r = 0; r < 13; ++r) p.game.board.foundations[s].push_back(card(s, r));
    }
    for (auto& pile : p.game.board.tableau) pile.clear();
    p.game.board.hidden = {};
    p.game.board.stock.clear();
    p.game.board.waste.clear();
    p.table.message = "That move is not available.";
    ASSERT_TRUE(p.game.is_won());
    ui::SolitaireView v;
    present(p, Layout::make(1404, 1872), v);
    EXPECT_EQ(v.status_text, "Hand complete. Well played.");
    EXPECT_EQ(v.top_cards[2].label, "K");
    // Seven empty piles, one "K" slot each.
    ASSERT_EQ(v.table_cards.size(), 7u);
    for (const auto& r : v.table_cards) EXPECT_EQ(r.label, "K");
}

}  // namespace
}  // namespace velmar_solitaire
