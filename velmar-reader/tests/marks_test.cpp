// Marks drawn into the grey page (the highlight wash, the inverted
// selection, the bookmark corner), the mark under a finger, and what kind
// of link a tap found.
#include <gtest/gtest.h>

#include "links/links.h"
#include "marks/marks.h"
#include "select/select.h"

namespace {

namespace marks = velmar_reader::marks;
namespace links = velmar_reader::links;
using velmar_ui::geom::Rect;

std::vector<std::uint8_t> page(std::uint32_t w, std::uint32_t h, std::uint8_t v) {
    return std::vector<std::uint8_t>(w * h, v);
}

TEST(Marks, WashOverPaperAndText) {
    auto bmp = page(6, 6, 255);
    marks::wash(bmp, 6, 6, {0, 0, 6, 6});
    for (std::uint32_t r = 0; r < 6; ++r)
        for (std::uint32_t c = 0; c < 6; ++c) {
            // Each 3 x 3 tile has three lighter pixels, column 1 in its rows 0 and 1 and column 2
            // in its row 2. The other six get the darker grey.
            const bool lattice = c % 3 == (r % 3 == 2 ? 2u : 1u);
            EXPECT_EQ(bmp[r * 6 + c], lattice ? 219 : 182) << r << "," << c;
        }
    auto black = page(3, 3, 0);
    marks::wash(black, 3, 3, {0, 0, 3, 3});
    EXPECT_EQ(black, page(3, 3, 0)) << "text stays black";

    // 128 x 182 / 255 = 91.36 rounds to 91, 18 from both 73 and 109: the darker wins.
    std::vector<std::uint8_t> mid{128};
    marks::wash(mid, 1, 1, {0, 0, 1, 1});
    EXPECT_EQ(mid[0], 73);
}

TEST(Marks, BoxesAreCutAtTheEdges) {
    auto bmp = page(4, 4, 200);
    // The box is x, y, width, height: only columns 2 and 3 of row 3 lie on the page, indexes 3 x 4
    // + 2 = 14 and 15, where 200 becomes 255 - 200 = 55.
    marks::invert(bmp, 4, 4, {2, 3, 10, 10});  // past the right and bottom edges
    for (std::uint32_t i = 0; i < 16; ++i) EXPECT_EQ(bmp[i], (i == 14 || i == 15) ? 55 : 200) << i;
    auto untouched = page(4, 4, 200);
    marks::invert(untouched, 4, 4, {4, 0, 3, 3});  // starts beyond the edge
    marks::wash(untouched, 4, 4, {0, 4, 3, 3});
    // In 32 bits 0xFFFFFFF0 + 0x20 is 0x10, so a wrapped end would read as column 16 although the
    // box starts far to the right of the page.
    marks::wash(untouched, 4, 4, {0xFFFFFFF0u, 0, 0x20, 2});  // its end would wrap round
    EXPECT_EQ(untouched, page(4, 4, 200));

    std::vector<std::uint8_t> grey(64);
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 4);
    auto twice = grey;
    marks::invert(twice, 8, 8, {1, 1, 5, 5});
    // Without this check, an invert that drew nothing would also pass the round trip below.
    EXPECT_NE(twice, grey);
    marks::invert(twice, 8, 8, {1, 1, 5, 5});
    EXPECT_EQ(twice, grey) << "inverting twice restores the page";

    // A bitmap shorter than its size draws nothing.
    auto short_one = page(4, 3, 255);
    // The vector holds 12 bytes but is announced as 4 x 4 = 16, so drawing row 3 would write past
    // its end.
    marks::paint(short_one, 4, 4, {{marks::PageOp::Invert, {0, 0, 4, 4}}}, true);
    EXPECT_EQ(short_one, page(4, 3, 255));
}

TEST(Marks, BookmarkCorner) {
    // Each size is one pixel short in one direction: the corner needs at least 115 columns and 109
    // rows, exactly the size drawn on below.
    for (auto [w, h] : {std::pair{114u, 200u}, {200u, 108u}}) {
        auto bmp = page(w, h, 255);
        marks::dog_ear(bmp, w, h);
        EXPECT_EQ(bmp, page(w, h, 255)) << w << " x " << h << " is too small for the corner";
    }
    const std::uint32_t w = 115, h = 109;
    auto bmp = page(w, h, 255);
    marks::paint(bmp, w, h, {}, true);
    // dx counts leftwards from the right edge: dx 0 is column 114 and dx 114 is column 0. The
    // tab's far corner, dx 79, is column 35, which the stroke's formula also gives at row 101: 115
    // - 116 + 36.
    auto at = [&](std::uint32_t row, std::uint32_t dx) { return bmp[row * w + (w - 1 - dx)]; };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(0, 114), 0);  // the fold's top edge
    EXPECT_EQ(at(78, 0), 0);   // its lowest point on the right edge
    EXPECT_EQ(at(40, 60), 255);
    EXPECT_EQ(at(101, 79), 0);  // the tab's far corner
    EXPECT_EQ(at(108, 58), 0);  // the tab, cut at the page's last row
    EXPECT_EQ(at(108, 20), 255);
    // The stroke: row 50 at column 115 - 116 + 36 x 50 / 101 = 16 and the one beside it.
    EXPECT_EQ(bmp[50 * w + 16], 0);
    // 36 x 50 / 101 is 17.8, cut to 17 by integer division. The stroke is two pixels wide, so
    // column 15 stays white.
    EXPECT_EQ(bmp[50 * w + 17], 0);
    EXPECT_EQ(bmp[50 * w + 15], 255);
    // Row 0 of the stroke would start at column -1: only column 0 is drawn.
    EXPECT_EQ(bmp[0], 0);
}

TEST(Select, LaterMarkWinsTheHit) {
    // An entry is a mark's number and its boxes. A hit gives back that number, 3 or 5, not the
    // entry's place in the list.
    const std::vector<velmar_reader::select::Shown> shown = {{3, {{0, 0, 10, 10}}},
                                                             {5, {{50, 50, 5, 5}, {5, 5, 10, 10}}}};
    EXPECT_EQ(velmar_reader::select::hit(shown, 2, 2), 3u);
    EXPECT_EQ(velmar_reader::select::hit(shown, 7, 7), 5u) << "in both: the later one";
    // This point is only in the mark's second box, which covers 5 to 14 both ways, so the search
    // has to go on past the first box.
    EXPECT_EQ(velmar_reader::select::hit(shown, 14, 14), 5u);
    EXPECT_FALSE(velmar_reader::select::hit(shown, 15, 15)) << "a box's far edge is outside it";
    EXPECT_FALSE(velmar_reader::select::hit({}, 1, 1));
    EXPECT_EQ(velmar_reader::select::clamped(-3, 4, -1, 7), (Rect{0, 4, 0, 7}));
    EXPECT_EQ(velmar_reader::select::row_of(velmar_reader::select::Item::Back),
              (velmar_reader::select::PopupRow{"Back", true, false}));
    EXPECT_EQ(velmar_reader::select::row_of(velmar_reader::select::Item::SearchWeb),
              (velmar_reader::select::PopupRow{"Search the web", false, false}));
    EXPECT_TRUE(velmar_reader::select::row_of(velmar_reader::select::Item::Search).deeper);
}

TEST(Links, Kinds) {
    const links::Node para{"/body/p[3]", "p", "", ""};
    struct Case {
        const char* what;
        links::Anchor anchor;
        links::Kind kind;
    };
    // An anchor is its address, its type, the nodes found for the target, and whether it sits in a
    // sup. The lone # stays Away despite a noteref type, a node and a sup, so the address outranks
    // them. A noteref without nodes is only a Jump.
    const Case cases[] = {
        {"a lone #", {"#", "noteref", {para}, true}, links::Kind::Away},
        {"an outside address", {"https://example.org/#x", "", {}, false}, links::Kind::Away},
        {"noteref with no target found", {"#n1", "noteref", {}, false}, links::Kind::Jump},
        {"Doc-NoteRef", {"#n1", "Doc-NoteRef", {para}, false}, links::Kind::Note},
        {"in a sup, to a plain paragraph", {"#p3", "", {para}, true}, links::Kind::Note},
        {"the same outside any sup", {"#p3", "", {para}, false}, links::Kind::Jump},
        {"a note class among three words",
         {"#p3", "", {{"/x", "div", "", "big note1 left"}}, false},
         links::Kind::Note},
        {"an aside", {"#p3", "", {para, {"/y", "ASIDE", "", ""}}, false}, links::Kind::Note},
        {"an ancestor typed as a footnote",
         {"#p3", "", {para, {"/z", "section", "doc-footnote", ""}}, false},
         links::Kind::Note},
        {"a class that only contains a note word",
         {"#p3", "", {{"/x", "div", "", "notepad"}}, false},
         links::Kind::Jump},
    };
    for (const Case& c : cases) EXPECT_EQ(c.anchor.kind(), c.kind) << c.what;
    EXPECT_TRUE(links::any_word("a\u00A0B  c", {"b"})) << "split on Unicode white space, ASCII case folded";
    // Empty text holds no words at all, so even an empty wanted word finds no match.
    EXPECT_FALSE(links::any_word("", {""}));
    EXPECT_EQ(links::word(links::Kind::Away), "away");

    // Link keeps the sup flag before its nodes and Anchor after them, so the conversion cannot
    // simply copy the fields in order.
    crengine::document::Link link{"#n", "noteref", true, {{"/p", "aside", "t", "c"}}};
    const auto from_engine = links::Anchor::of(link);
    EXPECT_EQ(from_engine.nodes, (std::vector<links::Node>{{"/p", "aside", "t", "c"}}));
    EXPECT_TRUE(from_engine.in_sup);
}

}  // namespace
