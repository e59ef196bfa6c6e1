/*
 * Checks the text form of a saved game in both directions, Game::to_text and Game::from_text,
 * along with value_of, which finds a key's value. The text holds the level and seed but not the
 * grid: reading makes the puzzle again from those two and then lays the entries and marks over it.
 * Selection and a showing check are not saved. A text that won't do comes back as an error whose
 * sentence is fixed here word for word, because the app logs it.
 */
#include "game/savetext.h"

#include <gtest/gtest.h>

#include "game/game.h"

using namespace velmar_sudoku::sudokugame;
namespace gen = velmar_ui::sudokugen;

namespace {

// One character per cell, with "." for a cell without an entry.
const std::string kEntries = std::string(81, '.');
// Three hex digits per cell, enough for its nine mark bits: 81 * 3 = 243.
const std::string kMarks = std::string(243, '0');

// The first three arguments are whole lines with their own line ends, so passing "" leaves that
// line out altogether.
std::string file(const std::string& version, const std::string& level, const std::string& seed,
                 const std::string& extra = "") {
    return "# a comment\n" + version + level + seed + extra;
}

// A game with entries, marks and pencil mode all in use, so that a field lost on the way through
// the text would show.
Game played() {
    Game g = Game::from_puzzle(gen::generate(Level::Tricky, 77));
    g.handle(Input::cell(0));
    g.handle(Input::digit(4));
    for (std::uint32_t c = 1; c < 81; ++c) {
        if (g.puzzle().givens[c] != 0) continue;
        g.handle(Input::cell(c));
        g.handle(Input::of_control(Control::Pencil));
        // The two digits are four apart modulo 9 and so never the same: cell 1 gets marks 2 and 6.
        g.handle(Input::digit(1 + c % 9));
        g.handle(Input::digit(1 + (c + 4) % 9));
        // Pencil goes off again before the next cell, so the press at the top of the loop turns it
        // on each time.
        g.handle(Input::of_control(Control::Pencil));
        // An empty cell whose number divides by 7 trades its marks for an entry. Cell 7 gets marks
        // 8 and 3, then the entry 8, which clears them.
        if (c % 7 == 0) g.handle(Input::digit(1 + c % 9));
    }
    // Leaves pencil mode on, since off is also what a text without that key reads as.
    g.handle(Input::of_control(Control::Pencil));
    return g;
}

}  // namespace

TEST(SudokuSaveText, WritesTheNineLines) {
    Game g = Game::from_puzzle(gen::generate(Level::Steady, 1));
    g.handle(Input::cell(0));
    g.handle(Input::digit(3));
    g.handle(Input::cell(1));
    g.handle(Input::of_control(Control::Pencil));
    g.handle(Input::digit(1));
    g.handle(Input::digit(9));
    std::string marks = kMarks;
    // Cell 1 starts at character 3. Marks 1 and 9 are bits 0 and 8, which is 101 in hex.
    marks.replace(3, 3, "101");
    EXPECT_EQ(g.to_text(),
              "# The Sudoku app's saved puzzle (round 41b). One puzzle, kept on the card.\n"
              "# level= and seed= make the grid: the generator is deterministic in them,\n"
              "# so a saved puzzle cannot disagree with the generator that made it.\n"
              "version=1\n"
              "level=Steady\n"
              "seed=1\n"
              "pencil=yes\n"
              "entries=3" +
                  std::string(80, '.') +
                  "\n"
                  "marks=" +
                  marks + "\n");
}

TEST(SudokuSaveText, ReadsBackWhatItWrote) {
    const Game g = played();
    const auto back = Game::from_text(g.to_text());
    ASSERT_TRUE(back.has_value()) << back.error().message;
    EXPECT_EQ(back->level(), Level::Tricky);
    EXPECT_EQ(back->puzzle().seed, 77u);
    EXPECT_EQ(back->puzzle().givens, g.puzzle().givens);
    // The solution is nowhere in the text; it matches because level and seed make the same puzzle
    // again.
    EXPECT_EQ(back->puzzle().solution, g.puzzle().solution);
    EXPECT_EQ(back->pencil(), g.pencil());
    EXPECT_TRUE(back->pencil());
    EXPECT_EQ(back->entries(), g.entries());
    EXPECT_EQ(back->marks(), g.marks());
    // The played game did have a cell selected, but a game read back starts without one.
    EXPECT_FALSE(back->selection());
    EXPECT_FALSE(back->check_shown());
    EXPECT_EQ(back->to_text(), g.to_text());
}

TEST(SudokuSaveText, KeysInAnyOrderWithoutComments) {
    const Game g = played();
    const std::string text = g.to_text();
    std::vector<std::string> lines;
    // Cuts the text into lines without their line ends. This counts on a line end after the last
    // line: without it find gives npos, end + 1 wraps to 0 and the loop starts over for good.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Comments gone, keys reversed, CRLF line ends, blanks around lines,
    // an unknown key and a second seed line that loses to the first.
    std::string shuffled = "# another comment\r\n";
    // The test compares before it steps down, so with nine lines i runs from 8 to 3 and leaves out
    // the three comments at 0 to 2.
    for (std::size_t i = lines.size(); i-- > 3;) shuffled += "  " + lines[i] + " \r\n";
    shuffled += "colour=blue\nseed=5\n";
    const auto back = Game::from_text(shuffled);
    ASSERT_TRUE(back.has_value()) << back.error().message;
    // The text comes out in its usual order, comments included, so nothing of the shuffled form is
    // kept.
    EXPECT_EQ(back->to_text(), text);
}

TEST(SudokuSaveText, ValuesAsTheReaderTakesThem) {
    const std::string v1 = "version=1\n", lv = "level=Hard\n";
    // seed +42 is 42; 0 is the default generator state and stays 0.
    auto plus = Game::from_text(file(v1, lv, "seed=+42\n"));
    ASSERT_TRUE(plus.has_value());
    EXPECT_EQ(plus->puzzle().seed, 42u);
    auto zero = Game::from_text(file(v1, lv, "seed=0\n"));
    ASSERT_TRUE(zero.has_value());
    EXPECT_EQ(zero->puzzle().givens, gen::generate(Level::Hard, velmar_ui::seeded::Rng::default_state).givens);
    // The line end in front ties the match to the start of a line, as the heading comment also
    // mentions seed=.
    EXPECT_NE(zero->to_text().find("\nseed=0\n"), std::string::npos);
    // The largest 64-bit number is still a seed; one more is among the refusals in the next test.
    auto big = Game::from_text(file(v1, lv, "seed=18446744073709551615\n"));
    ASSERT_TRUE(big.has_value());
    EXPECT_EQ(big->puzzle().seed, 18446744073709551615ull);

    // Pencil is on only for "yes"; missing entries and marks leave none.
    EXPECT_FALSE(Game::from_text(file(v1, lv, "seed=3\n", "pencil=YES\n"))->pencil());
    EXPECT_TRUE(Game::from_text(file(v1, lv, "seed=3\n", "pencil=yes\n"))->pencil());
    EXPECT_EQ(Game::from_text(file(v1, lv, "seed=3\n"))->entries(), Grid{});

    // An entry on a given's cell is dropped; 0 is a gap as "." is.
    const Game fresh = Game::from_text(file(v1, lv, "seed=3\n")).value();
    std::string entries(81, '0');
    std::size_t given = 3, open = 0;  // past the cells whose marks are read below
    while (fresh.puzzle().givens[given] == 0) ++given;
    while (fresh.puzzle().givens[open] != 0) ++open;
    // The 5 is on a given's cell and the 7 on an empty one, so only the 7 is kept and filled()
    // counts 1. The other 79 characters are "0" and count as gaps.
    entries[given] = '5';
    entries[open] = '7';
    const Game e = Game::from_text(file(v1, lv, "seed=3\n", "entries=" + entries + "\n")).value();
    EXPECT_EQ(e.entries()[given], 0);
    EXPECT_EQ(e.entries()[open], 7);
    EXPECT_EQ(velmar_ui::sudokugrid::filled(e.entries()), 1u);

    // Marks: bits above 8 cleared, "+" and either case of hex, on any cell.
    std::string marks = kMarks;
    // fff has twelve bits set, and keeping the low nine leaves 1ff, all nine marks.
    marks.replace(0, 3, "fff");
    marks.replace(3, 3, "+1f");
    marks.replace(6, 3, "0aB");
    // 003 is marks 1 and 2. Unlike an entry, a mark read from the text stays on a given's cell.
    marks.replace(3 * given, 3, "003");
    const Game m = Game::from_text(file(v1, lv, "seed=3\n", "marks=" + marks + "\n")).value();
    EXPECT_EQ(m.marks()[0], 0x1ff);
    EXPECT_EQ(m.marks()[1], 0x1f);
    EXPECT_EQ(m.marks()[2], 0xab);
    EXPECT_EQ(m.marks()[given], 3);
}

TEST(SudokuSaveText, EveryRefusalHasItsSentence) {
    const std::string v1 = "version=1\n", lv = "level=Gentle\n", sd = "seed=9\n";
    std::string bad_marks = kMarks;
    // Characters 51 to 53 belong to cell 17, the number the sentence names.
    bad_marks.replace(3 * 17, 3, "-01");
    std::string wide_marks = kMarks;
    // The two bytes of the é and a digit replace three characters, so the length is still 243
    // bytes and the text passes the length check. That is how it gets as far as the sentence for a
    // single cell, 30 / 3 = 10.
    wide_marks.replace(30, 3,
                       "\xc3\xa9"
                       "0");  // é and a digit: 243 bytes, a chunk cut inside it
    struct Case {
        std::string text;
        const char* sentence;
    };
    // The checks run in a fixed order: an empty text lacks level and seed too, but the version is
    // what gets named. A key has to touch its "=", so "version =1" counts as no version. The value
    // is printed quoted, with quotes and backslashes escaped. Entries that are present but empty
    // are refused as 0 of 81, while leaving the line out is allowed.
    const std::vector<Case> cases = {
        {file("version=2\n", lv, sd), "the saved puzzle says version=\"2\" and this app writes version=1"},
        {file("", lv, sd), "the saved puzzle says version=\"\" and this app writes version=1"},
        {file("version=\"a\\b\"\n", lv, sd),
         "the saved puzzle says version=\"\\\"a\\\\b\\\"\" and this app writes version=1"},
        {file("version =1\n", lv, sd), "the saved puzzle says version=\"\" and this app writes version=1"},
        {"", "the saved puzzle says version=\"\" and this app writes version=1"},
        {file(v1, "level=hard\n", sd), "the saved puzzle names no level this app has"},
        {file(v1, "", sd), "the saved puzzle names no level this app has"},
        {file(v1, lv, ""), "the saved puzzle names no seed"},
        {file(v1, lv, "seed=-1\n"), "the saved puzzle's seed is not a number"},
        {file(v1, lv, "seed=4x2\n"), "the saved puzzle's seed is not a number"},
        {file(v1, lv, "seed=\n"), "the saved puzzle's seed is not a number"},
        {file(v1, lv, "seed=+\n"), "the saved puzzle's seed is not a number"},
        {file(v1, lv, "seed=18446744073709551616\n"), "the saved puzzle's seed is not a number"},
        {file(v1, lv, sd, "entries=" + std::string(80, '.') + "\n"),
         "the saved puzzle has 80 entries and a grid has 81"},
        {file(v1, lv, sd, "entries=\n"), "the saved puzzle has 0 entries and a grid has 81"},
        {file(v1, lv, sd, "entries=x" + std::string(80, '.') + "\n"), "'x' is not a digit or a gap"},
        {file(v1, lv, sd, "entries=" + std::string(40, '.') + "'" + std::string(40, '.') + "\n"),
         "'\\'' is not a digit or a gap"},
        {file(v1, lv, sd, "entries=" + std::string(40, '.') + "\"" + std::string(40, '.') + "\n"),
         "'\"' is not a digit or a gap"},
        {file(v1, lv, sd, "entries=" + std::string(40, '.') + "\t" + std::string(40, '.') + "\n"),
         "'\\t' is not a digit or a gap"},
        // Counted in characters: 80 dots and an "é" are 81.
        {file(v1, lv, sd, "entries=\xc3\xa9" + std::string(80, '.') + "\n"), "'\xc3\xa9' is not a digit or a gap"},
        {file(v1, lv, sd, "marks=" + std::string(242, '0') + "\n"),
         "the saved puzzle has 242 characters of pencil marks and a grid needs 243"},
        {file(v1, lv, sd, "marks=" + bad_marks + "\n"), "cell 17's pencil marks are not a number"},
        {file(v1, lv, sd, "marks=" + wide_marks + "\n"), "cell 10's pencil marks are not a number"},
        {file(v1, lv, sd, "marks=" + std::string(240, '0') + "++1\n"), "cell 80's pencil marks are not a number"},
    };
    for (const Case& c : cases) {
        const auto g = Game::from_text(c.text);
        // Stops here when a text is accepted, since there would be no error to read below.
        ASSERT_FALSE(g.has_value()) << c.sentence;
        EXPECT_EQ(g.error().message, c.sentence);
    }
}

TEST(SudokuSaveText, ValueOfTakesTheFirstExactKey) {
    const std::string text = "# seed=1\nseeds=2\n seed = 3\n\tseed=  4 \r\nseed=5\n";
    // The first line starts with "#", "seeds" is a longer key and " seed = 3" has a blank before
    // its "=", so none of them match. The fourth line is the first that does, and the blanks and
    // "\r" around its 4 are trimmed. The later seed=5 is not reached.
    EXPECT_EQ(value_of(text, "seed"), "4");
    EXPECT_EQ(value_of(text, "seeds"), "2");
    // Upper and lower case count as different keys.
    EXPECT_EQ(value_of(text, "Seed"), std::nullopt);
    // A key with nothing after it gives an empty value, which is not the same as nullopt for a
    // missing key. This lets from_text tell "seed=" (not a number) from no seed line at all.
    EXPECT_EQ(value_of("seed=", "seed"), "");
    EXPECT_EQ(value_of("x=1", "seed"), std::nullopt);
}
