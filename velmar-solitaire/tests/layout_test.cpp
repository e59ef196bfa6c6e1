// The table's geometry: card sizes at the panels' sizes, the hit test's
// margins, gutters, empty column and pile depths, and the scroll bounds
// with the indicator's thumb.
#include "layout/layout.h"

#include <gtest/gtest.h>

namespace velmar_solitaire::layout {
namespace {

using game::Pile;

TEST(SolitaireLayout, SizesTheTableFromTheWindow) {
    struct Case {
        std::uint32_t w, h, cw, ch, top, height;
    };
    for (const Case c : {Case{1264, 1680, 148, 207, 671, 921}, Case{1404, 1872, 168, 235, 699, 1085},
                         Case{1872, 1404, 235, 240, 704, 612}}) {
        const Layout l = Layout::make(c.w, c.h);
        EXPECT_EQ(l.card_width, c.cw) << c.w;
        EXPECT_EQ(l.card_height, c.ch) << c.w;
        EXPECT_EQ(l.table_top, c.top) << c.w;
        EXPECT_EQ(l.table_height, c.height) << c.w;
    }
    // A window smaller than its margins lays out empty rather than wrapping.
    const Layout tiny = Layout::make(100, 300);
    EXPECT_EQ(tiny.card_width, 0u);
    EXPECT_EQ(tiny.table_height, 0u);
}

// A hand with pile 0 of 3 face-down and 2 face-up cards, pile 6 empty.
Game table() {
    Game g = Game::deal(1, 1, 0);
    g.board.tableau[0] = Pile{1, 2, 3, 4, 5};
    g.board.hidden[0] = 3;
    g.board.tableau[6].clear();
    g.board.hidden[6] = 0;
    return g;
}

TEST(SolitaireLayout, HitsTheSpotUnderAPoint) {
    const Layout l = Layout::make(1264, 1680);
    const Game g = table();
    const auto at = [&](std::int64_t x, std::int64_t y, std::uint32_t scroll = 0) { return l.hit(g, scroll, x, y); };
    // The top row: stock, waste, nothing on column 2, the foundations.
    EXPECT_EQ(at(64, 410)->kind, Spot::Stock);
    EXPECT_EQ(at(64 + 164, 500)->kind, Spot::Waste);
    EXPECT_FALSE(at(64 + 2 * 164 + 10, 500));
    EXPECT_TRUE(at(64 + 6 * 164 + 147, 616)->same(Spot::foundation(3)));
    EXPECT_FALSE(at(100, 617));  // between the top row and the tableau
    EXPECT_FALSE(at(100, 409));
    // Margins and gutters.
    EXPECT_FALSE(at(63, 500));
    EXPECT_FALSE(at(1200, 500));
    EXPECT_FALSE(at(64 + 148, 500));
    EXPECT_FALSE(at(64 + 163, 500));
    // Depths on 3 face-down and 2 face-up cards.
    struct Depth {
        std::int64_t from, to;
        int card;
    };
    for (const Depth d : {Depth{0, 23, 0}, Depth{24, 47, 1}, Depth{48, 71, 2}, Depth{72, 135, 3}, Depth{136, 342, 4},
                          Depth{343, 600, -1}}) {
        for (std::int64_t v : {d.from, d.to}) {
            const auto spot = at(100, 671 + v);
            if (d.card < 0)
                EXPECT_FALSE(spot) << v;
            else
                EXPECT_TRUE(spot && spot->same(Spot::tableau(0, d.card))) << v;
        }
    }
    // The scroll moves the pile under the point.
    EXPECT_TRUE(at(100, 671, 72)->same(Spot::tableau(0, 3)));
    // The empty pile only in its first card height; nothing below the area.
    const std::int64_t x6 = 64 + 6 * 164 + 5;
    EXPECT_TRUE(at(x6, 671 + 206)->same(Spot::tableau(6, 0)));
    EXPECT_FALSE(at(x6, 671 + 207));
    EXPECT_FALSE(at(100, 671 + 921, 0));
}

TEST(SolitaireLayout, BoundsTheScrollAndSizesTheThumb) {
    const Layout l = Layout::make(1264, 1680);
    Game g = table();
    // A fresh deal fits: no scrolling, no indicator.
    EXPECT_EQ(l.max_scroll(Game::deal(7, 1, 0)), 0u);
    EXPECT_EQ(l.thumb(Game::deal(7, 1, 0), 0), Thumb{});
    // A pile 300 px deeper than the area: T = 921, M = 300.
    Pile tall;
    for (game::Card c = 0; c < 18; ++c) tall.push_back(c);
    g.board.tableau[3] = tall;
    g.board.hidden[3] = 0;
    ASSERT_EQ(l.pile_height(18, 0), 207u + 17 * 64);
    g.board.tableau[3].resize(12);  // 207 + 11 * 64 = 911, fits
    EXPECT_EQ(l.max_scroll(g), 0u);
    g.board.tableau[3] = tall;
    g.board.tableau[3].push_back(20);
    g.board.hidden[3] = 5;  // 207 + 13 * 64 + 5 * 24 = 1159
    EXPECT_EQ(l.deepest(g), 1159u);
    EXPECT_EQ(l.max_scroll(g), 238u);
    // A scroll beyond the bound is held at the end of the track.
    const Thumb end = l.thumb(g, 238);
    EXPECT_EQ(l.thumb(g, 5000), end);
    EXPECT_EQ(end.offset + end.length, 921u);
}

TEST(SolitaireLayout, ThumbOfTheWorkedExample) {
    // T = 921 and M = 300 (no pile is exactly 1221 deep, so the figures
    // alone).
    EXPECT_EQ(Layout::thumb_of(921, 300, 0), (Thumb{694, 0}));
    EXPECT_EQ(Layout::thumb_of(921, 300, 300), (Thumb{694, 227}));
    EXPECT_EQ(Layout::thumb_of(921, 300, 150), (Thumb{694, 113}));
    EXPECT_EQ(Layout::thumb_of(921, 0, 0), Thumb{});
}

}  // namespace
}  // namespace velmar_solitaire::layout
