// The contents and annotations sheet with its table of contents: the
// frame, the tabs, the rows by level with the current one in bold, the
// message of a book without contents, and the taps.
#include <QFont>

#include "overlay_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

ListRow entry(const char* title, int level, bool current = false) {
    return ListRow{QString::fromUtf8(title), level, current};
}

void publish_toc(ReaderWindow& w) {
    auto batch = w.batch();
    w.set_sheet(QStringLiteral("toc"));
    w.set_sheet_title(QStringLiteral("A Tale of Two Cities"));
    w.set_toc_rows({entry("Book the First", 0), entry("Recalled to Life", 1, true), entry("The Period", 2)});
}

bool bold(QQuickItem* text) { return text->property("font").value<QFont>().weight() >= QFont::Bold; }

constexpr std::uint16_t kBackdrop = 0x4A69;  // #4D4D4D
constexpr std::uint16_t kRuleGrey = 0xAD55;  // #AAAAAA

TEST_F(OverlayTest, SheetFrameTabsAndRows) {
    for (const auto& [width, height] : {std::pair{1264, 1680}, std::pair{1404, 1872}}) {
        open(width, height);
        publish_toc(w());
        const double W = width;
        EXPECT_EQ(box("SheetPanel"), QRectF(25, 25, W - 50, height - 50));
        EXPECT_EQ(box("SheetTabContents"), QRectF(72, 147, 300, 72));
        EXPECT_EQ(box("SheetTabAnnotations"), QRectF(394, 147, 216, 72));
        EXPECT_EQ(box("SheetTabRule"), QRectF(72, 219, W - 144, 1));
        EXPECT_EQ(box("SheetClose"), QRectF(W - 132, 31, 100, 100));
        // The chosen tab: bold with its bar; the other regular without.
        ASSERT_EQ(items("SheetTabBar").size(), 1u);
        EXPECT_EQ(box("SheetTabBar"), QRectF(72, 213, 300, 6));
        const auto labels = items("SheetTabLabel");
        ASSERT_EQ(labels.size(), 2u);
        EXPECT_TRUE(bold(labels[0]));
        EXPECT_FALSE(bold(labels[1]));

        const auto rows = items("TocRow");
        ASSERT_EQ(rows.size(), 3u);
        const auto titles = items("TocRowTitle");
        const auto rules = items("TocRowRule");
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(box(rows[i]), QRectF(25, 220 + 82 * i, W, 82)) << i;
            // Titles step in by 40 a level and all end at W - 146.
            EXPECT_EQ(box(titles[i]).left(), 93 + 40 * i) << i;
            EXPECT_EQ(box(titles[i]).right(), W - 146) << i;
            EXPECT_EQ(box(rules[i]), QRectF(93, 301 + 82 * i, W - 239, 1)) << i;
            EXPECT_EQ(bold(titles[i]), i == 1) << i;
        }
        EXPECT_EQ(item("AnnotList"), nullptr);
        EXPECT_EQ(item("TocEmptyText"), nullptr);

        render();
        EXPECT_EQ(pixel(10, 800), kBackdrop);
        EXPECT_EQ(pixel(25, 800), kBlack);  // the panel's border
        EXPECT_EQ(pixel(26, 800), kWhite);
        EXPECT_EQ(pixel(600, 219), kBlack);     // the tab rule
        EXPECT_EQ(pixel(200, 215), kBlack);     // the chosen tab's bar
        EXPECT_EQ(pixel(500, 215), kWhite);     // none under the other
        EXPECT_EQ(pixel(600, 301), kRuleGrey);  // a row's rule
        EXPECT_GT(count_not(93, 230, 400, 290, kWhite), 50);
    }
}

TEST_F(OverlayTest, SheetTapsChooseTabsRowsAndClose) {
    publish_toc(w());
    render();
    tap(1140, 40);   // the close square, away from its cross
    tap(500, 180);   // the other tab
    tap(200, 180);   // the chosen tab still asks
    tap(600, 340);   // row 1
    tap(600, 230);   // row 0
    tap(10, 800);    // the backdrop
    tap(600, 1500);  // the panel below the rows
    tap(600, 80);    // the title line
    EXPECT_EQ(take(), (Calls{"sheet_closed", "tab_chosen annot", "tab_chosen toc", "toc_picked 1", "toc_picked 0"}));
}

TEST_F(OverlayTest, SheetFollowsItsNameAndTheDarkFlag) {
    publish_toc(w());
    QQuickItem* sheet = item("ContentsSheet");
    ASSERT_NE(sheet, nullptr);
    w().set_sheet(QStringLiteral("annot"));
    EXPECT_EQ(item("ContentsSheet"), sheet);  // kept across the tab switch
    EXPECT_EQ(item("TocList"), nullptr);
    EXPECT_NE(item("AnnotList"), nullptr);
    EXPECT_EQ(box("SheetTabBar"), QRectF(394, 213, 216, 6));
    w().set_sheet(QStringLiteral("search"));
    EXPECT_EQ(item("ContentsSheet"), nullptr);

    publish_toc(w());
    set_dark(true);
    render();
    EXPECT_EQ(pixel(10, 800), kBackdrop);
    EXPECT_EQ(pixel(25, 800), kWhite);
    EXPECT_EQ(pixel(26, 800), kBlack);
    EXPECT_EQ(pixel(600, 219), kWhite);
    EXPECT_EQ(pixel(600, 301), kRuleGrey);
    EXPECT_GT(count_not(93, 230, 400, 290, kBlack), 50);
}

TEST_F(OverlayTest, ABookWithoutContentsShowsItsMessage) {
    {
        auto batch = w().batch();
        w().set_sheet(QStringLiteral("toc"));
        w().set_toc_rows({});
        w().set_toc_empty_text(QStringLiteral("This book has no table of contents."));
    }
    EXPECT_TRUE(items("TocRow").empty());
    const QRectF message = box("TocEmptyText");
    EXPECT_EQ(message.left(), 125);
    EXPECT_EQ(message.width(), 1064);
    EXPECT_NEAR(message.center().y(), 1680 / 2 + 25, 0.5);
    render();
    // Centred: ink on both sides of the middle, none near the edges.
    EXPECT_GT(count_not(300, 830, 657, 900, kWhite), 50);
    EXPECT_GT(count_not(657, 830, 1000, 900, kWhite), 50);
    EXPECT_EQ(count_not(125, 830, 200, 900, kWhite), 0);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
