#include "velmar_ui/services/termdraw.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace td = velmar_ui::termdraw;
using velmar_ui::term::Cell;
using velmar_ui::term::Region;
using velmar_ui::term::Screen;

namespace {

constexpr std::uint16_t kBlack = 0x0000;
constexpr std::uint16_t kWhite = 0xFFFF;

Screen one_cell(Cell c) {
    Screen s = Screen::blank(1, 1);
    s.cells[0] = c;
    return s;
}

// The 18 x 36 picture of one cell drawn at the origin, as 36 masks.
std::vector<std::uint32_t> masks_of(const Screen& s, bool dark, std::uint16_t on) {
    std::vector<std::uint16_t> pic(18 * 36, 0x1234);
    td::draw(pic, 18, s, Region{0, 0, 1, 1}, dark, 0, 0);
    std::vector<std::uint32_t> rows(36);
    for (int k = 0; k < 36; ++k) {
        for (int x = 0; x < 18; ++x) {
            const std::uint16_t p = pic[k * 18 + x];
            EXPECT_TRUE(p == kBlack || p == kWhite) << k << "," << x;
            if (p == on) rows[k] |= 1u << x;
        }
    }
    return rows;
}

}  // namespace

TEST(TermGrid, Fit) {
    EXPECT_EQ(td::Grid::fit(1404, 1.0f), (td::Grid{20, 280, 75, 21}));
    EXPECT_EQ(td::Grid::fit(1264, 1.0f), (td::Grid{20, 280, 68, 21}));
    EXPECT_EQ(td::Grid::fit(30, 1.0f), (td::Grid{20, 280, 1, 21}));
    // 1.5: margin 30, top 420, (1560 - 420) / 36 rows.
    EXPECT_EQ(td::Grid::fit(1404, 1.5f), (td::Grid{30, 420, 74, 31}));
    // Halves round away from zero: 20 x 0.125 = 2.5 gives 3.
    EXPECT_EQ(td::Grid::fit(1404, 0.125f).margin, 3u);
    EXPECT_EQ(td::Grid::fit(0, 0.0f), (td::Grid{0, 0, 1, 1}));
}

TEST(TermFont, CoversTheKeyboardsCharactersInOrder) {
    EXPECT_NE(std::string(td::font::SOURCE).find("DejaVu Sans Mono"), std::string::npos);
    EXPECT_TRUE(std::is_sorted(std::begin(td::font::CODES), std::end(td::font::CODES)));
    std::size_t n = 0;
    for (char32_t c = 0; c < 0x2100; ++c) {
        EXPECT_EQ(td::font::glyph(c) != nullptr, td::font::covers(c)) << std::hex << unsigned(c);
        n += td::font::covers(c);
    }
    EXPECT_EQ(n, td::font::GLYPH_COUNT);
    for (std::size_t i = 0; i < td::font::GLYPH_COUNT; ++i) {
        for (std::uint32_t row : td::font::ROWS[i]) EXPECT_EQ(row >> 18, 0u);
        EXPECT_EQ(td::font::ROWS[i][td::kUnderlineRow], 0u) << std::hex << unsigned(td::font::CODES[i]);
    }
    // The capital A sits on the baseline under row 27.
    const std::uint32_t* a = td::font::glyph(U'A');
    EXPECT_EQ(a[6], 0u);
    EXPECT_NE(a[7], 0u);
    EXPECT_NE(a[27], 0u);
    EXPECT_EQ(a[28], 0u);
    for (char32_t c : {U' ', U'\u00A0'}) {
        const std::uint32_t* g = td::font::glyph(c);
        EXPECT_TRUE(std::all_of(g, g + 36, [](std::uint32_t r) { return r == 0; }));
    }
}

TEST(TermDraw, GlyphsBoxesAndBlanks) {
    // A glyph the font has: its rows exactly, black on white.
    auto euro = masks_of(one_cell({U'€', false, false}), false, kBlack);
    EXPECT_EQ(euro, std::vector<std::uint32_t>(td::font::glyph(U'€'), td::font::glyph(U'€') + 36));
    EXPECT_NE(euro[15], 0u);

    // A printable character without a glyph: the empty box.
    auto box = masks_of(one_cell({U'\u4E00', false, false}), false, kBlack);
    for (int k = 0; k < 36; ++k) {
        std::uint32_t want = 0;
        if (k == 8 || k == 27)
            want = 0xFFFC;  // columns 2 to 15
        else if (k > 8 && k < 27)
            want = 1u << 2 | 1u << 15;
        EXPECT_EQ(box[k], want) << k;
    }
    // A control character: paper only.
    auto bell = masks_of(one_cell({U'\u0007', false, false}), false, kBlack);
    EXPECT_EQ(bell, std::vector<std::uint32_t>(36, 0));
    auto c1 = masks_of(one_cell({U'\u0085', false, false}), false, kBlack);
    EXPECT_EQ(c1, std::vector<std::uint32_t>(36, 0));
}

TEST(TermDraw, DarkInverseAndUnderline) {
    const std::uint32_t* a = td::font::glyph(U'A');
    // Dark swaps the colours, an inverse cell swaps them back.
    EXPECT_EQ(masks_of(one_cell({U'A', true, false}), true, kBlack), std::vector<std::uint32_t>(a, a + 36));
    EXPECT_EQ(masks_of(one_cell({U'A', false, false}), true, kWhite), std::vector<std::uint32_t>(a, a + 36));
    // The cursor on a blank: a filled block.
    EXPECT_EQ(masks_of(one_cell({U' ', true, false}), false, kBlack), std::vector<std::uint32_t>(36, 0x3FFFF));
    // An underlined blank: one line at row 30.
    std::vector<std::uint32_t> line(36, 0);
    line[30] = 0x3FFFF;
    EXPECT_EQ(masks_of(one_cell({U' ', false, true}), false, kBlack), line);
}

TEST(TermDraw, RegionsAreClippedAndOnlyTheirCellsPainted) {
    Screen s = Screen::blank(2, 3);
    for (Cell& c : s.cells) c.inverse = true;  // every drawn cell turns black
    const std::size_t stride = 100;
    auto drawn = [&](Region r, std::size_t len = 100 * 200) {
        std::vector<std::uint16_t> pic(len, 0x1234);
        td::draw(pic, stride, s, r, false, 5, 10);
        return pic;
    };
    auto painted = [&](const std::vector<std::uint16_t>& pic) { return std::count(pic.begin(), pic.end(), kBlack); };
    EXPECT_EQ(painted(drawn({0, 0, 2, 3})), 6 * 648);
    EXPECT_EQ(painted(drawn({1, 1, 9, 9})), 2 * 648);  // clipped to the snapshot
    EXPECT_EQ(painted(drawn({0, 3, 2, 9})), 0);        // starts beyond the last column
    EXPECT_EQ(painted(drawn({1, 0, 1, 3})), 0);        // empty range
    // Only the region's pixels change.
    auto pic = drawn({1, 2, 2, 3});
    EXPECT_EQ(pic[stride * (10 + 36) + 5 + 36], kBlack);
    EXPECT_EQ(pic[stride * (10 + 36) + 5 + 35], 0x1234);
    EXPECT_EQ(pic[stride * (10 + 72) + 5 + 36], 0x1234);
    // A picture that ends inside a cell: the rows past its end are skipped.
    EXPECT_EQ(painted(drawn({0, 0, 1, 1}, stride * 20)), 10 * 18);
}
