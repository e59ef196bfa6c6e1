// The annotation list: its header buttons with their shading and chevrons,
// the rows with their chapter band, glyph, date, passage and note, the
// empty message, the drop-down panel and the taps.
#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// The note comes before the passage here. Both are plain strings, so swapping them compiles and
// only shows up in the rows.
AnnotRow annot(const char* chapter, const char* when, const char* note, const char* passage, int kind) {
    return AnnotRow{QString::fromUtf8(chapter), QString::fromUtf8(when), QString::fromUtf8(note),
                    QString::fromUtf8(passage), kind};
}

// The three rows differ in what they leave out: the first has no note, the second no chapter, the
// third neither note nor passage. Their kinds 0, 1 and 2 cover the three glyphs.
void publish_annots(ReaderWindow& w) {
    auto batch = w.batch();
    w.set_sheet(QStringLiteral("annot"));
    w.set_annot_rows({annot("CHAPTER ONE", "TODAY", "", "It was the best of times", 0),
                      annot("", "YESTERDAY", "A note that says what the passage meant to me", "it was the worst", 1),
                      annot("CHAPTER TWO", "3 MARCH 2024", "", "", 2)});
}

// These are 16-bit 5-6-5 pixels, each made by dropping the low bits of the grey beside it. For
// #EEEEEE red and blue become 0xEE >> 3 = 29 and green 0xEE >> 2 = 59, which pack to 0xEF7D.
constexpr std::uint16_t kBand = 0xEF7D;     // #EEEEEE
constexpr std::uint16_t kStrip = 0xC638;    // #C6C6C6
constexpr std::uint16_t kShaded = 0xDEDB;   // #D8D8D8
constexpr std::uint16_t kDivider = 0xCE79;  // #CDCDCD

// Walks the item tree below the given item, parents before their children, and does not test the
// item itself. With no match the result is empty, so a caller that takes element 0 relies on the
// item being there.
std::vector<QQuickItem*> inside(QQuickItem* at, const char* name) {
    std::vector<QQuickItem*> out;
    for (QQuickItem* child : at->childItems()) {
        if (child->objectName() == QString::fromUtf8(name)) out.push_back(child);
        for (QQuickItem* deeper : inside(child, name)) out.push_back(deeper);
    }
    return out;
}

TEST_F(OverlayTest, AnnotationRowsBandGlyphDatePassageAndNote) {
    publish_annots(w());
    const auto rows = items("AnnotRow");
    ASSERT_EQ(rows.size(), 3u);
    // Slots of 318 from window y 362; a row with a chapter is 318 high, one
    // without 258.
    EXPECT_EQ(box(rows[0]), QRectF(25, 362, 1264, 318));
    // The row is 258 high, 318 less the 60 of the band it lacks, but the next one still starts a
    // full slot later at 680 + 318 = 998. The last 60 of this slot, from 938, stay empty.
    EXPECT_EQ(box(rows[1]), QRectF(25, 680, 1264, 258));
    EXPECT_EQ(box(rows[2]), QRectF(25, 998, 1264, 318));
    // The chapter band on the rows that carry one, the body below it.
    const auto bands = items("AnnotChapterBand");
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_EQ(box(bands[0]), QRectF(113, 362, 1047, 60));
    // A glyph by kind, in the body's box.
    EXPECT_EQ(inside(rows[0], "AnnotGlyphHighlight").size(), 1u);
    EXPECT_EQ(inside(rows[1], "AnnotGlyphNote").size(), 1u);
    EXPECT_EQ(inside(rows[2], "AnnotGlyphBookmark").size(), 1u);
    // Offsets inside a row count from its body, so a row with a chapter adds the band's 60 first:
    // 362 + 60 + 33 = 455. The next row has no band and starts from 680 directly.
    EXPECT_EQ(box(inside(rows[0], "AnnotGlyphBox")[0]), QRectF(140, 362 + 60 + 33, 56, 56));
    EXPECT_EQ(box(inside(rows[1], "AnnotGlyphBox")[0]), QRectF(140, 680 + 33, 56, 56));
    EXPECT_NEAR(box(inside(rows[1], "AnnotDate")[0]).top(), 680 + 39.7, 1e-3);
    // The passage strip and rule where there is a passage; the note where
    // there is one.
    EXPECT_EQ(box(inside(rows[0], "AnnotPassageStrip")[0]), QRectF(143, 362 + 60 + 111, 958, 40));
    // The rule lies directly under the strip: the strip starts 111 into the body and is 40 high,
    // which gives 151.
    EXPECT_EQ(box(inside(rows[1], "AnnotPassageRule")[0]), QRectF(143, 680 + 151, 958, 1));
    EXPECT_TRUE(inside(rows[2], "AnnotPassageStrip").empty());
    EXPECT_TRUE(inside(rows[0], "AnnotNote").empty());
    EXPECT_EQ(box(inside(rows[1], "AnnotNote")[0]).topLeft(), QPointF(144, 680 + 187));

    // Both themes use the same probes. Ink and paper trade places, while the band and the strip
    // must keep their greys.
    for (const bool dark : {false, true}) {
        set_dark(dark);
        render();
        const std::uint16_t ink = dark ? kWhite : kBlack;
        const std::uint16_t paper = dark ? kBlack : kWhite;
        EXPECT_EQ(pixel(120, 365), kBand);  // the greys stay
        EXPECT_EQ(pixel(1090, 535), kStrip);
        EXPECT_EQ(pixel(600, 573), ink);                                            // the passage rule
        // The rectangle is given by its corners and is exactly row 0's glyph box, 56 square from
        // (140, 455). The count only asks that something was drawn there, not which shape.
        EXPECT_GT(count_not(140, 455, 196, 511, paper), 20);                        // the glyph
        EXPECT_GT(count_not(192, 720, 400, 760, paper), 20);                        // "YESTERDAY"
        EXPECT_GT(count_not(144, 867, 1100, 930, paper), 100);                      // the note
        // This is where row 2's strip and rule would be, from 111 to 152 into its body, so one
        // stray pixel fails.
        EXPECT_EQ(count_not(143, 998 + 60 + 111, 1100, 998 + 60 + 152, paper), 0);  // no passage
    }
    // A kind the list does not know draws no glyph.
    w().set_annot_rows({annot("", "TODAY", "", "x", 3)});
    EXPECT_TRUE(items("AnnotGlyphHighlight").empty());
    EXPECT_TRUE(items("AnnotGlyphNote").empty());
    EXPECT_TRUE(items("AnnotGlyphBookmark").empty());
}

TEST_F(OverlayTest, AnnotationTapsPickRowsAndOpenMenus) {
    publish_annots(w());
    render();
    tap(600, 380);   // row 0's band: nothing
    tap(600, 500);   // row 0's body
    tap(600, 750);   // row 1
    // Row 1 ends at 680 + 258 = 938 and its slot at 998, so y 960 belongs to no row and raises
    // nothing.
    tap(600, 960);   // the empty end of row 1's slot
    tap(600, 1200);  // row 2's body
    tap(200, 270);   // filter
    tap(400, 270);   // sort (over the filter where they overlap)
    // The filter button ends at 75 + 273 = 348 and the sort button starts at 329, so x 335 is in
    // both. Sort must win.
    tap(335, 270);
    tap(1150, 270);  // more
    // Nine taps give seven calls, in order. The band and the slot's empty end are the two silent
    // ones.
    EXPECT_EQ(take(), (Calls{"annot_picked 0", "annot_picked 1", "annot_picked 2", "annot_menu_opened filter",
                             "annot_menu_opened sort", "annot_menu_opened sort", "annot_menu_opened more"}));
}

TEST_F(OverlayTest, HeaderButtonsShadeAndTurnTheirChevrons) {
    publish_annots(w());
    struct Case {
        const char* menu;
        bool filter_shaded, sort_shaded;
    };
    for (const Case& c :
         {Case{"", false, true}, Case{"filter", true, false}, Case{"sort", false, true}, Case{"more", false, true}}) {
        {
            auto batch = w().batch();
            w().set_annot_menu(QString::fromUtf8(c.menu));
            // The flag is published by the test and does not follow the sort menu: it is false
            // only while the filter menu is open, and stays true for "sort" itself. The sort
            // button's shading matches it in all four cases.
            w().set_sort_closed(std::string(c.menu) != "filter");
            w().set_menu_rows({});
        }
        render();
        // The buttons overlap from x 329 to 348, so the filter is probed at 310 and sort at 600,
        // where only one of them lies.
        EXPECT_EQ(pixel(310, 250) == kShaded, c.filter_shaded) << c.menu;
        EXPECT_EQ(pixel(600, 250) == kShaded, c.sort_shaded) << c.menu;
        const bool filter_open = std::string(c.menu) == "filter";
        const bool sort_open = std::string(c.menu) == "sort";
        // The two chevrons always add up to two. An open filter or sort menu turns one of them up,
        // and "more" turns neither.
        EXPECT_EQ(items("AnnotMenuChevronUp").size(), (filter_open || sort_open) ? 1u : 0u) << c.menu;
        EXPECT_EQ(items("AnnotMenuChevronDown").size(), (filter_open || sort_open) ? 1u : 2u) << c.menu;
    }
    EXPECT_EQ(box("AnnotFilterButton"), QRectF(75, 246, 273, 64));
    EXPECT_EQ(box("AnnotSortButton"), QRectF(329, 246, 313, 64));
    EXPECT_EQ(box("AnnotMoreButton"), QRectF(1106, 246, 92, 64));
}

TEST_F(OverlayTest, MenuPanelGeometryTicksAndPicks) {
    publish_annots(w());
    struct Case {
        const char* menu;
        std::vector<MenuRow> rows;
        QRectF panel;
    };
    // A panel is 82 for each row plus a 2 pixel border above and below, so four rows give 4 * 82 +
    // 4 = 332. The filter and sort panels take their button's left edge and width. The panel for
    // "more" instead ends at x 1152, the middle of its button.
    const std::vector<Case> cases = {
        {"filter",
         {{QStringLiteral("All"), false},
          {QStringLiteral("Highlights"), true},
          {QStringLiteral("Notes"), false},
          {QStringLiteral("Bookmarks"), false}},
         QRectF(75, 310, 273, 332)},
        {"sort", {{QStringLiteral("Recent"), false}, {QStringLiteral("Location"), true}}, QRectF(329, 310, 313, 168)},
        {"more", {{QStringLiteral("Export"), false}}, QRectF(792, 310, 360, 86)},
    };
    for (const auto& c : cases) {
        {
            auto batch = w().batch();
            w().set_annot_menu(QString::fromUtf8(c.menu));
            w().set_menu_rows(c.rows);
        }
        EXPECT_EQ(box("AnnotMenuPanel"), c.panel) << c.menu;
        const auto rows = items("AnnotMenuPanelRow");
        ASSERT_EQ(rows.size(), c.rows.size()) << c.menu;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(box(rows[i]), QRectF(c.panel.left() + 2, c.panel.top() + 2 + 82 * i, c.panel.width() - 4, 82));
        }
        // Dividers stand only between rows, so the single "Export" row has none. The subtraction
        // is unsigned and needs a case with at least one row.
        EXPECT_EQ(items("AnnotMenuDivider").size(), c.rows.size() - 1) << c.menu;
        EXPECT_EQ(items("AnnotMenuTick").size(), std::string(c.menu) == "more" ? 0u : 1u) << c.menu;
        EXPECT_EQ(box(items("AnnotMenuLabel")[0]).width(), c.panel.width() - 104) << c.menu;
    }
    // The filter menu: tick on "Highlights", grey dividers, picks by index,
    // the border swallowing taps over the rows beneath.
    {
        // The loop ended on the "more" menu, so the filter menu is published again.
        auto batch = w().batch();
        w().set_annot_menu(QStringLiteral("filter"));
        w().set_menu_rows(cases[0].rows);
    }
    // The tick belongs to the second row, hence the extra 82: 310 + 2 + 82 + 32 = 426.
    EXPECT_EQ(box("AnnotMenuTick"), QRectF(75 + 2 + 26, 310 + 2 + 82 + 32, 22, 18));
    render();
    EXPECT_EQ(pixel(200, 312 + 82), kDivider);
    EXPECT_EQ(pixel(75, 500), kBlack);
    EXPECT_GT(count_not(103, 426, 125, 444, kWhite), 10);  // the tick
    // Each of these two taps aims at the middle of a row, 41 into its 82. The lower row goes
    // first, so the calls also show their order.
    tap(200, 312 + 82 * 2 + 41);
    tap(200, 312 + 82 + 41);
    // Row 0's body reaches down to 680, so a tap that fell through the border here would raise
    // "annot_picked 0".
    tap(76, 560);  // the border, over row 0 of the list
    // The panel ends at 310 + 332 = 642, so y 640 is on its bottom border and is swallowed too.
    tap(200, 640);
    EXPECT_EQ(take(), (Calls{"annot_menu_picked 2", "annot_menu_picked 1"}));
    set_dark(true);
    render();
    // Unlike the chapter band and the strip, the divider does change in the dark: 0xCD turns into
    // 0xFF - 0xCD = 0x32.
    EXPECT_EQ(pixel(200, 312 + 82), 0x3186);  // #323232
    EXPECT_EQ(pixel(75, 500), kWhite);

    // A menu without entries is its border alone.
    w().set_menu_rows({});
    EXPECT_EQ(box("AnnotMenuPanel"), QRectF(75, 310, 273, 4));
}

TEST_F(OverlayTest, TheMoreButtonAndPanelFollowTheWindowsRightEdge) {
    open(1404, 1872);
    {
        auto batch = w().batch();
        w().set_sheet(QStringLiteral("annot"));
        // The two widths are published by the test. With the same subtractions a 1264 window gives
        // 1047 and 958, the widths the first test found.
        w().set_annot_chapter_width(1404 - 217);
        w().set_annot_text_width(1404 - 306);
        w().set_annot_rows({annot("CHAPTER ONE", "TODAY", "", "A passage", 0)});
        w().set_annot_menu(QStringLiteral("more"));
        w().set_menu_rows({{QStringLiteral("Export"), false}});
    }
    // The button keeps its distance from the right edge: 1404 - 1246 = 158, the same as 1264 -
    // 1106. The panel moves along with it and still ends at the button's middle, 1292, while the
    // filter button stays put.
    EXPECT_EQ(box("AnnotMoreButton"), QRectF(1246, 246, 92, 64));
    EXPECT_EQ(box("AnnotMenuPanel"), QRectF(932, 310, 360, 86));
    EXPECT_EQ(box("AnnotFilterButton"), QRectF(75, 246, 273, 64));
    EXPECT_EQ(box("AnnotChapterBand"), QRectF(113, 362, 1187, 60));
    EXPECT_EQ(box("AnnotPassageStrip"), QRectF(143, 533, 1098, 40));
    render();
    EXPECT_GT(count_not(1272, 258, 1312, 298, kWhite), 10);  // the three dots
    tap(1000, 353);
    tap(1280, 270);
    EXPECT_EQ(take(), (Calls{"annot_menu_picked 0", "annot_menu_opened more"}));
}

TEST_F(OverlayTest, NothingPassesTheFilter) {
    {
        auto batch = w().batch();
        w().set_sheet(QStringLiteral("annot"));
        w().set_annot_rows({});
        w().set_annot_empty_text(QStringLiteral("No annotations yet"));
        w().set_filter_text(QStringLiteral("Filter: Bookmarks"));
    }
    EXPECT_TRUE(items("AnnotRow").empty());
    const QRectF message = box("AnnotEmptyText");
    EXPECT_EQ(message.left(), 125);
    EXPECT_NEAR(message.center().y(), 865, 0.5);
    // The header must stay when the list is empty, or there would be no button left to change the
    // filter with.
    EXPECT_NE(item("AnnotFilterButton"), nullptr);
    render();
    EXPECT_GT(count_not(400, 830, 900, 900, kWhite), 50);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
