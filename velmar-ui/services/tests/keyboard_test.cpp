/*
 * Checks the on-screen keyboard in two parts: where the keys are drawn and touched, and what a
 * press types and does to the board. Keys are addressed by their number in the layout, and `caps`
 * gives what each number shows in the current state. The tests therefore look a character up again
 * after a press, but keep the numbers of shift, layer, accents and ctrl. A press answers the text,
 * whether the board's look changed, and whether ctrl applied, so the order of presses within a
 * test matters.
 */
#include "velmar_ui/services/keyboard.h"

#include <gtest/gtest.h>

#include "orvell_testing/log.h"

namespace kb = velmar_ui::keyboard;
using kb::Box;
using kb::Keyboard;
using kb::Kind;
using orvell_testing::said;

namespace {

// The key number of the cap showing `text` now.
std::size_t key_showing(const Keyboard& k, std::string_view text) {
    // The caps are read afresh on each call, since the same key shows "q" or "Q" depending on
    // shift. Only character keys count, so the layer key labelled "123" cannot match.
    auto caps = k.caps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (caps[i].text == text && caps[i].kind == Kind::Character) return i;
    }
    // ASSERT macros cannot be used in a function that returns a value, so the failure is recorded
    // and the test goes on with key 0.
    ADD_FAILURE() << "no key shows " << text;
    return 0;
}

std::size_t key_of(const Keyboard& k, Kind kind) {
    auto caps = k.caps();
    for (std::size_t i = 0; i < caps.size(); ++i) {
        if (caps[i].kind == kind) return i;
    }
    ADD_FAILURE() << "no key of kind " << int(kind);
    return 0;
}

// Keeps only the text. Tests that care about the redraw or ctrl flags call `press` themselves.
std::string type(Keyboard& k, std::string_view cap) { return k.press(key_showing(k, cap)).text; }

}  // namespace

TEST(KeyboardLayout, RowsAndWidths) {
    struct Case {
        std::uint32_t width, height;
        bool terminal;
        std::uint32_t key_width;
        std::vector<std::uint32_t> row_tops;
    };
    // The key width is a tenth of the window less 52 on each side: (1264 - 104) / 10 = 116. Rows
    // are stacked up from 20 above the bottom, so the terminal row goes on top, at 1060, and moves
    // no other row.
    for (const Case& c : {Case{1264, 1680, false, 116, {1180, 1300, 1420, 1540}},
                          Case{1264, 1680, true, 116, {1060, 1180, 1300, 1420, 1540}},
                          Case{1404, 1872, false, 130, {1372, 1492, 1612, 1732}}}) {
        auto keys = kb::layout_with_rows(c.terminal, c.width, c.height, 120);
        ASSERT_EQ(keys.size(), c.terminal ? 45u : 34u);
        std::vector<std::uint32_t> tops;
        for (auto& k : keys) {
            if (tops.empty() || tops.back() != k.drawn.y) tops.push_back(k.drawn.y);
        }
        EXPECT_EQ(tops, c.row_tops) << c.width;
        // The terminal row puts 11 keys in front, which shifts the numbers of the letter keys by
        // 11.
        const std::size_t row1 = c.terminal ? 11 : 0;
        EXPECT_EQ(keys[row1].drawn, (Box{52, c.row_tops[c.terminal ? 1 : 0], c.key_width, 120}));
    }
    auto keys = kb::layout_with_rows(true, 1264, 1680, 120);
    EXPECT_EQ(keys[0].drawn, (Box{52, 1060, 104, 120}));
    EXPECT_EQ(keys[10].drawn, (Box{52 + 1040, 1060, 104, 120}));
    // Row 3: shift 1.5 keys wide, backspace after seven letters.
    EXPECT_EQ(keys[11 + 19].drawn, (Box{52, 1420, 174, 120}));
    EXPECT_EQ(keys[11 + 19].kind, Kind::Shift);
    // Shift takes 174 and seven letters 812, together 986. Backspace then ends at 1212, the right
    // margin.
    EXPECT_EQ(keys[11 + 27].drawn, (Box{52 + 986, 1420, 174, 120}));
    // Row 4: layer, accents, comma, space, full stop, action.
    std::vector<Box> row4;
    for (std::size_t i = 39; i < 45; ++i) row4.push_back(keys[i].drawn);
    // The widths are 1.5, 1, 1, 3.5, 1 and 2 keys, ten in all, so this row ends at 1212 too.
    EXPECT_EQ(row4, (std::vector<Box>{{52, 1540, 174, 120},
                                      {226, 1540, 116, 120},
                                      {342, 1540, 116, 120},
                                      {458, 1540, 406, 120},
                                      {864, 1540, 116, 120},
                                      {980, 1540, 232, 120}}));
}

TEST(KeyboardLayout, TouchBoxesReachTheEdges) {
    // A width of 1000 does not divide evenly: 896 / 10 is 89.6, and the keys are drawn 88 wide.
    // What is left over at the right belongs to the touch boxes of the outer keys.
    auto keys = kb::layout_with_rows(false, 1000, 1680, 120);
    ASSERT_EQ(keys.size(), 34u);
    const kb::KeyDef& action = keys.back();
    EXPECT_EQ(action.drawn, (Box{52 + 8 * 88, 1540, 176, 120}));
    EXPECT_EQ(action.touch, (Box{756, 1540, 244, 140}));  // to the right and bottom edges
    EXPECT_EQ(keys[0].touch, (Box{0, 1160, 140, 140}));   // q: left edge and 20 higher
    EXPECT_EQ(keys[1].touch, (Box{140, 1160, 88, 140}));
    EXPECT_EQ(keys[9].touch.x + keys[9].touch.width, 1000u);
    EXPECT_EQ(keys[10].touch, (Box{0, 1300, 52 + 44 + 88, 120}));  // a: half a key in
    // A key inside the board has no edge to reach, so its touch box is the drawn one.
    EXPECT_EQ(keys[15].touch, keys[15].drawn);
}

// Shift goes from off to one letter to locked and back to off.
TEST(Keyboard, ShiftStates) {
    Keyboard k = Keyboard::make("Go");
    const std::size_t shift = key_of(k, Kind::Shift);
    EXPECT_EQ(k.press(shift), (kb::Typed{"", true, false}));
    EXPECT_EQ(k.caps()[shift].lit, true);
    EXPECT_EQ(k.caps()[shift].locked, false);
    // The one-letter shift is used up by this press, so the caps change back and the board must be
    // redrawn. The "w" after it changes nothing.
    EXPECT_EQ(k.press(key_showing(k, "Q")), (kb::Typed{"Q", true, false}));
    EXPECT_EQ(k.press(key_showing(k, "w")), (kb::Typed{"w", false, false}));
    k.press(shift);
    k.press(shift);
    EXPECT_TRUE(k.caps()[shift].locked);
    EXPECT_EQ(type(k, "Q"), "Q");
    EXPECT_EQ(type(k, "W"), "W");
    // Typing does not release the lock; only another press of shift does.
    EXPECT_EQ(k.shift, 2);
    k.press(shift);
    EXPECT_EQ(k.shift, 0);
}

TEST(Keyboard, NumbersAndSymbols) {
    Keyboard k = Keyboard::make("Go");
    const std::size_t layer = key_of(k, Kind::Layer);
    const std::size_t shift = key_of(k, Kind::Shift);
    EXPECT_EQ(k.caps()[layer].text, "123");
    k.press(key_of(k, Kind::Shift));  // shift is dropped by the layer switch
    k.press(layer);
    EXPECT_EQ(k.shift, 0);
    EXPECT_EQ(k.caps()[layer].text, "ABC");
    EXPECT_TRUE(k.caps()[layer].lit && k.caps()[layer].locked);
    EXPECT_EQ(k.caps()[shift].text, "#+=");
    EXPECT_EQ(k.caps()[shift].icon, kb::NoIcon);
    EXPECT_EQ(type(k, "1"), "1");
    EXPECT_EQ(type(k, "@"), "@");
    // In the numbers layer one press goes straight to the locked symbols, where letters need two.
    k.press(shift);
    EXPECT_EQ(k.caps()[shift].text, "123");
    EXPECT_TRUE(k.caps()[shift].locked);
    EXPECT_EQ(type(k, "€"), "€");
    EXPECT_EQ(type(k, "\\"), "\\");
    EXPECT_EQ(k.shift, 2);  // no fall-back in the symbols
    k.press(shift);
    EXPECT_EQ(k.shift, 0);
    k.press(layer);
    EXPECT_EQ(k.layer, 0);
    EXPECT_EQ(k.caps()[key_showing(k, "q")].text, "q");
}

// Accents work like shift: one press holds for a single character, a second locks the layer, and a
// third returns to the letters.
TEST(Keyboard, Accents) {
    Keyboard k = Keyboard::make("Go");
    const std::size_t accents = key_of(k, Kind::Accents);
    k.press(accents);
    EXPECT_TRUE(k.caps()[accents].lit);
    // The flag is true because the board falls back to the letters after this character.
    EXPECT_EQ(k.press(key_showing(k, "é")), (kb::Typed{"é", true, false}));
    EXPECT_EQ(k.layer, 0);

    k.press(accents);
    k.press(accents);
    EXPECT_TRUE(k.caps()[accents].locked);
    EXPECT_EQ(type(k, "é"), "é");
    EXPECT_EQ(type(k, "à"), "à");
    EXPECT_EQ(type(k, "ÿ"), "ÿ");
    EXPECT_EQ(k.layer, 2);
    k.press(key_of(k, Kind::Shift));
    EXPECT_EQ(type(k, "Ú"), "Ú");
    k.press(accents);
    EXPECT_EQ(k.layer, 0);
    EXPECT_EQ(k.layer_mode, 0);
    // From the numbers layer too; shift stays.
    k.press(key_of(k, Kind::Layer));
    k.press(accents);
    EXPECT_EQ(k.layer, 2);
    // Mode 1 is the hold for one character, as when coming from the letters.
    EXPECT_EQ(k.layer_mode, 1);
}

TEST(Keyboard, CtrlAndSpecialKeys) {
    Keyboard k = Keyboard::with_terminal_row("Enter");
    const std::size_t ctrl = key_of(k, Kind::Ctrl);
    EXPECT_EQ(k.caps()[0].text, "Esc");
    EXPECT_EQ(k.caps()[3].icon, kb::LeftIcon);
    EXPECT_EQ(k.caps().back().text, "Enter");
    EXPECT_TRUE(k.caps().back().lit);

    EXPECT_EQ(k.press(ctrl), (kb::Typed{"", true, false}));
    // Ctrl is reported beside the plain "c"; no control character is made here. The single hold
    // ends with this key, so the caps change.
    EXPECT_EQ(k.press(key_showing(k, "c")), (kb::Typed{"c", true, true}));
    EXPECT_EQ(k.ctrl, 0);
    EXPECT_EQ(k.press(key_showing(k, "c")), (kb::Typed{"c", false, false}));

    k.press(ctrl);
    k.press(ctrl);
    EXPECT_TRUE(k.caps()[ctrl].locked);
    // A locked ctrl applies to each key without changing the board, so no redraw is asked for.
    EXPECT_EQ(k.press(key_showing(k, "a")), (kb::Typed{"a", false, true}));
    EXPECT_EQ(k.press(key_showing(k, "d")), (kb::Typed{"d", false, true}));
    EXPECT_EQ(k.press(0), (kb::Typed{"\x1b", false, true}));
    k.press(ctrl);
    EXPECT_EQ(k.ctrl, 0);

    k.press(ctrl);
    // Keys that are not characters use up a single ctrl as well.
    EXPECT_EQ(k.press(key_of(k, Kind::Backspace)), (kb::Typed{"\b", true, true}));
    EXPECT_EQ(k.ctrl, 0);

    struct Case {
        Kind kind;
        std::string text;
    };
    // Ctrl has to be off by now, as both flags are expected false. The action key types a newline
    // whatever its label says, and the arrows type private-use code points.
    for (const Case& c :
         {Case{Kind::Tab, "\t"}, Case{Kind::Action, "\n"}, Case{Kind::Up, "\uF700"}, Case{Kind::Down, "\uF701"},
          Case{Kind::Left, "\uF702"}, Case{Kind::Right, "\uF703"}, Case{Kind::Space, " "}}) {
        EXPECT_EQ(k.press(key_of(k, c.kind)), (kb::Typed{c.text, false, false})) << int(c.kind);
    }
    // The terminal row's characters are the same in every layer.
    k.press(key_of(k, Kind::Layer));
    EXPECT_EQ(k.press(7).text, "|");
}

TEST(Keyboard, KeyBeyondTheBoard) {
    Keyboard k = Keyboard::make("Go");
    kb::Typed t;
    // Keys are numbered from 0, so 34 is the first number past a board of 34.
    auto lines = said([&] { t = k.press(34); });
    EXPECT_EQ(t, kb::Typed{});
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-launcher2: keyboard: key 34 is not on the board, which has 34"});
    // Comparing with a new keyboard shows that the refused press left shift, ctrl and layer as
    // they were.
    EXPECT_EQ(k, Keyboard::make("Go"));
}
