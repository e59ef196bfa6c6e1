// The screen's geometry on the three panels and its refusals, the rows the
// window is given, and the summary that picks no, a fast or a full update.
#include "layout/fiveview.h"

#include <gtest/gtest.h>

#include "view/fivepaint.h"

namespace velmar_fiveletters::fiveview {
namespace {

using fivegame::Game;
using fivepaint::Frame;
using fivepaint::Refresh;
using velmar_ui::keyboard::Keyboard;

const fivewords::WordList& words() {
    static const fivewords::WordList list =
        *fivewords::WordList::parse("alley\napple\nbench\ncrane\neerie\nllama\npaper\nquilt\nslate\ntrace\n");
    return list;
}

// Each box is x, y, width, height. On the 1264x1680 panel the band starts 520 px above the bottom,
// at 1160. The board gets the height from 393, 20 px under the message, to 1140, 20 px above the
// band: 747 px over six rows gives a cell of 124. Five cells are 620 wide, so centring puts
// board_x at 322, and half of the 3 px left over puts board_y at 394.
TEST(FiveLayout, ThreePanelsGiveTheirBoardMessageActionsAndBand) {
    struct Case {
        int w, h, cell, board_x, board_y;
        Box message;
        Box practice, today, today_target;
        int band;
    };
    // clang-format off
    const Case cases[] = {
        {1264, 1680, 124, 322, 394, {52, 243, 620, 130}, {692, 243, 260, 130}, {952, 243, 260, 130},
         {952, 243, 312, 130}, 1160},
        {1404, 1872, 156, 312, 394, {52, 243, 760, 130}, {832, 243, 260, 130}, {1092, 243, 260, 130},
         {1092, 243, 312, 130}, 1352},
        // Turned, the message box takes the legend's three lines and the
        // caps stand under it.
        {1680, 1264, 80, 315, 243, {998, 243, 630, 180}, {998, 443, 315, 130}, {1313, 443, 315, 130},
         {1313, 443, 367, 130}, 744},
        {1872, 1404, 103, 315, 244, {1113, 243, 707, 180}, {1113, 443, 353, 130}, {1466, 443, 353, 130},
         {1466, 443, 406, 130}, 884},
        // Where the band leaves less room, the caps keep 20 px above it.
        {1872, 1071, 48, 452, 243, {1113, 243, 707, 138}, {1113, 401, 353, 130}, {1466, 401, 353, 130},
         {1466, 401, 406, 130}, 551},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        auto l = Layout::for_surface(c.w, c.h);
        // Stops the test here on a refusal, because the checks below read through the layout.
        ASSERT_TRUE(l) << l.error();
        EXPECT_EQ(l->cell, c.cell);
        EXPECT_EQ(l->board_x, c.board_x);
        EXPECT_EQ(l->board_y, c.board_y);
        EXPECT_EQ(l->message, c.message);
        ASSERT_EQ(l->actions.size(), 2u);
        EXPECT_EQ(l->actions[0].label, "Practice");
        EXPECT_EQ(l->actions[0].box, c.practice);
        EXPECT_EQ(l->actions[0].target, c.practice);
        EXPECT_EQ(l->actions[1].label, "Today");
        EXPECT_EQ(l->actions[1].box, c.today);
        // The touch target of Today is wider than its drawn box and runs to the screen's edge: 952
        // + 312 is 1264. Practice has no such margin, so its target equals its box.
        EXPECT_EQ(l->actions[1].target, c.today_target);
        EXPECT_EQ(l->keyboard_top, c.band);
    }
}

TEST(FiveLayout, SurfacesTooSmallAreRefusedWithTheirSentence) {
    // The numbers follow from the 520 px band and the 20 px gaps. At 760x1200 the band is at 680,
    // leaving 680 - 20 - 393 = 267 px for six rows, hence 44. At 800x780 the band is at 260, and
    // 260 - 20 - 243 gives the height of -3. The 744x1200 surface would have the same small cell,
    // yet it is refused for its sentence, so that check comes first.
    const std::pair<std::pair<int, int>, std::string> cases[] = {
        {{1264, 760}, "a 1264x760 surface puts the keyboard band at 240, which is over the page title"},
        {{744, 1200}, "a 744x1200 surface leaves 100 px for the sentence beside the controls"},
        {{760, 1200}, "a 760x1200 surface gives a 44 px cell, which is under the 48 px a letter needs to be read"},
        {{356, 300}, "a 356x300 surface puts the keyboard band at -220, which is over the page title"},
        {{800, 780}, "a 800x780 surface leaves 398x-3 for the board, which is not one"},
    };
    for (const auto& [size, sentence] : cases) {
        auto l = Layout::for_surface(size.first, size.second);
        ASSERT_FALSE(l) << size.first << "x" << size.second;
        EXPECT_EQ(l.error(), sentence);
    }
}

TEST(FiveScreen, RowsFollowTheRoundKeysAndPressedCaps) {
    const Layout l = *Layout::for_surface(1264, 1680);
    Keyboard kb = Keyboard::on_surface("Enter", 1264, 1680);
    const auto caps = kb.caps();
    Game g = Game::today(words(), 0, {});
    const std::string answer = g.answer;
    // A guess with a letter in its place and one elsewhere, then two typed.
    const std::string guess = answer == "bench" ? "crane" : "bench";
    // Sets the row directly, past type_letter and its checks, so the word must already be five
    // lower-case letters from the list.
    g.typed = guess;
    ASSERT_TRUE(g.enter(words()));
    g.type_letter('q');
    g.type_letter('U');

    // Finds the cap by its text in either case, as its index depends on the keyboard's own layout.
    // The check after the loop stops the test before -1 could be used as an index.
    int key_at = -1;
    for (std::size_t i = 0; i < caps.size(); ++i)
        if (caps[i].text == "q" || caps[i].text == "Q") key_at = static_cast<int>(i);
    ASSERT_GE(key_at, 0);
    // The last two arguments are the indexes of the pressed action and the pressed key, and -1
    // stands for none.
    const Screen s = screen(l, caps, g, 1, key_at);
    // Six rows of five, stored row by row: tiles 0 to 4 are the entered guess, 5 and 6 the typed
    // letters, and 29 the last cell of the last row.
    ASSERT_EQ(s.tiles.size(), 30u);
    const auto marks = fivegame::score(answer, guess);
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(s.tiles[c].letter, std::string(1, char(guess[c] - 'a' + 'A')));
        // Tile marks are shifted up by one because 0 is taken by tiles without a mark, such as the
        // typed letter in tile 5.
        EXPECT_EQ(s.tiles[c].mark, int(marks[c]) + 1);
        EXPECT_EQ(s.tiles[c].x, 322 + 124 * c);
        EXPECT_EQ(s.tiles[c].y, 394);
        EXPECT_FALSE(s.tiles[c].small);
    }
    EXPECT_EQ(s.tiles[5].letter, "Q");
    EXPECT_EQ(s.tiles[6].letter, "U");
    EXPECT_EQ(s.tiles[7].letter, "");
    EXPECT_EQ(s.tiles[5].mark, 0);
    // The last row starts five cells down, at 394 + 620 = 1014.
    EXPECT_EQ(s.tiles[29].y, 394 + 5 * 124);

    ASSERT_EQ(s.action_rows.size(), 2u);
    EXPECT_FALSE(s.action_rows[0].pressed);
    EXPECT_TRUE(s.action_rows[1].pressed);
    // The row carries both widths: a touch counts across 312 px while the cap is drawn 260 px
    // wide.
    EXPECT_EQ(s.action_rows[1].hit_width, 312);
    EXPECT_EQ(s.action_rows[1].cap_width, 260);
    ASSERT_EQ(s.keyboard_rows.size(), caps.size());
    EXPECT_TRUE(s.keyboard_rows[std::size_t(key_at)].pressed);

    // Right-place letters fill their key, elsewhere letters get an outline
    // over the key's drawn box, plain letters nothing.
    std::size_t outlines = 0;
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const auto letter = key_letter(caps[i].text);
        const auto best = letter ? g.key_mark(char32_t(*letter)) : std::nullopt;
        // A cap the keyboard itself lights stays on whatever the marks say. Caps that are not a
        // single letter have an empty best, which compares unequal to any mark.
        EXPECT_EQ(s.keyboard_rows[i].on, caps[i].lit || best == fivegame::Mark::RightPlace) << caps[i].text;
        if (best == fivegame::Mark::Elsewhere) {
            ASSERT_LT(outlines, s.outlines.size());
            EXPECT_EQ(s.outlines[outlines].x, float(caps[i].drawn.x));
            EXPECT_EQ(s.outlines[outlines].width, float(caps[i].drawn.width));
            ++outlines;
        }
    }
    EXPECT_EQ(outlines, s.outlines.size());
    EXPECT_EQ(s.message, g.status());

    // Small cells take the small letters.
    const Layout small = *Layout::for_surface(1264, 1300);
    ASSERT_EQ(small.cell, 61);
    EXPECT_TRUE(screen(small, caps, g, -1, -1).tiles[0].small);
}

TEST(FiveScreen, KeyLetterIsOneAsciiLetterInLowerCase) {
    EXPECT_EQ(key_letter("a"), 'a');
    EXPECT_EQ(key_letter("Z"), 'z');
    EXPECT_EQ(key_letter("ab"), std::nullopt);
    EXPECT_EQ(key_letter("1"), std::nullopt);
    EXPECT_EQ(key_letter(""), std::nullopt);
    // An accented letter is two bytes in UTF-8 and no ASCII letter, so it has no key mark to look
    // up.
    EXPECT_EQ(key_letter("\xc3\xa9"), std::nullopt);
}

TEST(FiveFrame, FastWithinARoundFullForANewRoundNoneWhenEqual) {
    const Layout l = *Layout::for_surface(1264, 1680);
    const auto caps = Keyboard::on_surface("Enter", 1264, 1680).caps();
    Game g = Game::today(words(), 3, {});
    const Frame first = Frame::capture(g, l.actions, caps, -1, -1);
    // The mode names the kind of round, the day and the answer, so it stays the same while a round
    // is played.
    EXPECT_EQ(first.mode, "daily 3 " + g.answer);
    std::string empty;
    // Each tile takes two characters, its letter and its mark. An untouched tile is a space and a
    // dot, which makes 60 characters for the 30 tiles.
    for (int i = 0; i < 30; ++i) empty += " .";
    EXPECT_EQ(first.board, empty);
    EXPECT_EQ(Frame::refresh_needed(first, Frame::capture(g, l.actions, caps, -1, -1)), Refresh::None);

    g.type_letter('s');
    const Frame typed = Frame::capture(g, l.actions, caps, -1, 5);
    EXPECT_EQ(typed.board.substr(0, 4), "s. .");
    EXPECT_EQ(Frame::refresh_needed(first, typed), Refresh::Fast);
    // The pressed cap alone is a change, and its clearing another.
    EXPECT_EQ(Frame::refresh_needed(typed, Frame::capture(g, l.actions, caps, -1, -1)), Refresh::Fast);

    // Replaces the typed s with a whole word that is not the answer, so the round goes on and the
    // frame gains five marks.
    g.typed = g.answer == "slate" ? "trace" : "slate";
    ASSERT_TRUE(g.enter(words()));
    const Frame entered = Frame::capture(g, l.actions, caps, -1, -1);
    EXPECT_EQ(entered.board.size(), 60u);
    const auto marks = fivegame::score(g.answer, g.guesses[0]);
    // Marks sit at the odd positions, and the mark's number indexes the string, so reordering the
    // Mark values would change these characters.
    for (int c = 0; c < 5; ++c) EXPECT_EQ(entered.board[2 * c + 1], "MER"[int(marks[c])]);
    EXPECT_EQ(entered.keys.size(), 26u);
    // Neither slate nor trace has a q, so its place among the 26 keys keeps the dot of an unused
    // letter.
    EXPECT_EQ(entered.keys['q' - 'a'], '.');
    EXPECT_EQ(Frame::refresh_needed(typed, entered), Refresh::Fast);

    const Game practice = Game::practice(words(), 42, g.record);
    const Frame p = Frame::capture(practice, l.actions, caps, 0, -1);
    EXPECT_EQ(p.mode, "practice " + practice.answer);
    // The mode differs between the two frames, and that outweighs the changes to board and keys,
    // which alone would ask for a fast update.
    EXPECT_EQ(Frame::refresh_needed(entered, p), Refresh::Full);
}

}  // namespace
}  // namespace velmar_fiveletters::fiveview
