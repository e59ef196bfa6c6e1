// The search sheet: its frame and query field with the placeholder, the book
// line and the status line, the recent searches with "Clear History", the
// result rows, the back button and the sheets' paging bar, at both panel
// sizes, through the host's touch events.
#include <string>
#include <vector>

#include <QFont>

#include "screen_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

class SearchSheetTest : public ScreenTest {
protected:
    void open() {
        auto batch = w().batch();
        w().set_sheet(QStringLiteral("search"));
        w().set_show_scroll_bar(false);
    }
    QString text_of(const std::string& name) { return item(name)->property("text").toString(); }
};

AnnotRow result(const char* chapter, const char* text) {
    AnnotRow row;
    row.chapter = QString::fromUtf8(chapter);
    row.passage = QString::fromUtf8(text);
    return row;
}

TEST_F(SearchSheetTest, FrameFieldAndLinesAtBothPanelSizes) {
    for (const auto& [width, height] : {std::pair{1264, 1680}, std::pair{1404, 1872}}) {
        use_size(width, height);
        open();
        render();
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        EXPECT_EQ(box("SearchPanel"), QRectF(25, 25, width - 50, height - 50)) << size;
        EXPECT_EQ(box("SearchField"), QRectF(61, 137, width - 122, 86)) << size;
        EXPECT_EQ(box("SearchIcon"), QRectF(94, 157.5, 45, 45)) << size;
        EXPECT_EQ(pixel(10, height / 2), kScrim) << size;  // the backdrop
        EXPECT_EQ(pixel(25, height / 2), kBlack) << size;  // the panel's border
        EXPECT_EQ(pixel(26, height / 2), kWhite) << size;
        EXPECT_EQ(pixel(width - 26, height / 2), kBlack) << size;
        EXPECT_EQ(count(61, 180, 3, 1, kBlack), 3) << size;  // the field's 3-pixel border
        EXPECT_EQ(pixel(64, 180), kWhite) << size;
        EXPECT_EQ(pixel(width - 62, 180), kBlack) << size;
        EXPECT_EQ(pixel(width - 65, 180), kWhite) << size;
        const QRectF title = box("SearchTitle");
        EXPECT_EQ(title.x(), 25);
        EXPECT_NEAR(title.y(), 62.4, 0.01);
        EXPECT_EQ(title.width(), width - 50);
    }

    // The placeholder in ink, then the query in its place.
    EXPECT_EQ(text_of("SearchQuery"), QStringLiteral("word or phrase"));
    const QRectF query = box("SearchQuery");
    EXPECT_EQ(query.x(), 163);
    EXPECT_NEAR(query.center().y(), 180, 0.5);
    EXPECT_EQ(query.width(), 1404 - 256);
    EXPECT_GT(count(163, 150, 300, 60, kBlack), 100);
    w().set_search_text(QStringLiteral("whale"));
    EXPECT_EQ(text_of("SearchQuery"), QStringLiteral("whale"));
    w().set_search_text(QString(200, QChar(u'm')));
    EXPECT_TRUE(item("SearchQuery")->property("truncated").toBool());
    EXPECT_EQ(box("SearchField").width(), 1404 - 122);

    // The book line keeps its place even when empty.
    EXPECT_NEAR(box("SearchBook").y(), 256.9, 0.01);
    w().set_search_book(QStringLiteral("Moby-Dick"));
    EXPECT_EQ(text_of("SearchBook"), QStringLiteral("Moby-Dick"));
}

TEST_F(SearchSheetTest, DarkModeSwapsThePanelButNotTheBackdrop) {
    open();
    dark(true);
    render();
    EXPECT_EQ(pixel(10, 800), kScrim);
    EXPECT_EQ(pixel(25, 800), kWhite);
    EXPECT_EQ(pixel(26, 800), kBlack);
    EXPECT_EQ(pixel(61, 180), kWhite);
    EXPECT_GT(count(163, 150, 300, 60, kWhite), 100);
    EXPECT_GT(count(50, 50, 60, 60, kWhite), 15);  // the back arrow
}

TEST_F(SearchSheetTest, TapsOnTheSheet) {
    open();
    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"the query field", 600, 180, {"search_edit"}},
        {"the field's left edge", 61, 137, {"search_edit"}},
        {"the back button", 80, 81, {"sheet_closed"}},
        {"the back button over the panel's corner", 128, 129, {"sheet_closed"}},
        {"the title", 632, 75, {}},
        {"the panel's empty part", 600, 900, {}},
        {"the backdrop", 10, 900, {}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;
}

TEST_F(SearchSheetTest, TheStatusLineComesAndGoesWithItsText) {
    open();
    EXPECT_EQ(item("SearchMessage"), nullptr);
    w().set_search_message(QStringLiteral("Searching. Please wait..."));
    w().set_search_message_y(977);
    render();
    const QRectF line = box("SearchMessage");
    EXPECT_EQ(line.x(), 125);
    EXPECT_EQ(line.y(), 961);
    EXPECT_EQ(line.width(), 1264 - 200);
    EXPECT_GT(count(125, 961, 1064, 50, kBlack), 100);
    // Centred: as much room on either side of the ink.
    int left = 125, right = 1188;
    while (left < 1188 && count(left, 961, 1, 50, kBlack) == 0) ++left;
    while (right > 125 && count(right, 961, 1, 50, kBlack) == 0) --right;
    EXPECT_NEAR(left - 125, 1188 - right, 6);

    w().set_search_message(QString::fromUtf8("No matches in this book. ").repeated(6));
    EXPECT_GT(item("SearchMessage")->property("lineCount").toInt(), 1);
    EXPECT_EQ(box("SearchMessage").y(), 961);
    w().set_search_message(QString());
    EXPECT_EQ(item("SearchMessage"), nullptr);
}

TEST_F(SearchSheetTest, RecentSearchesListTheTermsAndClearHistory) {
    open();
    EXPECT_EQ(item("RecentSearches"), nullptr);
    w().set_search_recent({QStringLiteral("whale"), QStringLiteral("Ishmael"), QStringLiteral("harpoon")});
    render();
    ASSERT_NE(item("RecentSearches"), nullptr);
    EXPECT_EQ(box("RecentHeader"), QRectF(61, 365, 1142, 47));
    const auto rows = items("RecentRow");
    ASSERT_EQ(rows.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(box(rows[i]), QRectF(61, 412 + 79 * i, 1142, 79)) << i;
    EXPECT_EQ(box("ClearHistory"), QRectF(761, 433 + 79 * 3, 400, 70));
    // Each row's rule along its foot, the last one included.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pixel(600, 412 + 79 * i + 78), kBlack) << i;
    EXPECT_EQ(pixel(600, 412 + 79 * 3), kWhite);
    // The header is bold.
    QQuickItem* header = item("RecentHeader")->childItems().front();
    EXPECT_EQ(header->property("font").value<QFont>().weight(), QFont::Bold);

    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"the first term", 300, 450, {"recent_picked 0"}},
        {"the third term's rule", 300, 412 + 79 * 2 + 78, {"recent_picked 2"}},
        {"Clear History", 1100, 700, {"history_cleared"}},
        {"left of Clear History", 700, 700, {}},
        {"the header", 300, 380, {}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;

    // One term: the clear box moves up; a state other than typing hides it all.
    w().set_search_recent({QStringLiteral("whale")});
    EXPECT_EQ(items("RecentRow").size(), 1u);
    EXPECT_EQ(box("ClearHistory").y(), 512);
    w().set_search_state(QStringLiteral("results"));
    EXPECT_EQ(item("RecentSearches"), nullptr);
    w().set_search_state(QStringLiteral("typing"));
    w().set_search_recent({});
    EXPECT_EQ(item("RecentSearches"), nullptr);
    EXPECT_EQ(tap(1100, 512), Calls{});
}

TEST_F(SearchSheetTest, ResultRowsWithTheirHeadingsAndTaps) {
    open();
    std::vector<AnnotRow> rows;
    for (int i = 0; i < 12; ++i) rows.push_back(result(i % 4 == 0 ? "CHAPTER ONE" : "", "the whale"));
    w().set_search_results(rows);
    render();
    const auto made = items("SearchResultRow");
    ASSERT_EQ(made.size(), 12u);
    EXPECT_EQ(box(made[0]), QRectF(61, 365, 1042, 100));
    EXPECT_EQ(box(made[11]), QRectF(61, 365 + 1100, 1042, 100));
    // The grey rule at the foot of every row, in both modes.
    EXPECT_EQ(pixel(300, 365 + 1100 + 99), 0xAD55);  // #AAAAAA
    // A heading only where the reader gives one; the text stays at y 50.
    const auto headings = items("ResultChapter");
    int shown = 0;
    for (QQuickItem* h : headings) shown += h->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 3);
    EXPECT_EQ(count(103, 375, 400, 35, kBlack) > 50, true);  // row 0's heading
    EXPECT_EQ(count(103, 475, 400, 35, kBlack), 0);          // row 1 has none
    EXPECT_NEAR(box(items("ResultText")[1]).y(), 365 + 100 + 50, 0.01);

    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"the first row", 500, 400, {"result_picked 0"}},
        {"the fifth row's rule", 500, 365 + 499, {"result_picked 4"}},
        {"the last row", 500, 1500, {"result_picked 11"}},
        {"below the last row", 500, 1580, {}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;

    dark(true);
    render();
    EXPECT_EQ(pixel(300, 365 + 1100 + 99), 0xAD55);
    EXPECT_GT(count(103, 375, 400, 35, kWhite), 50);
    w().set_search_results({});
    EXPECT_TRUE(items("SearchResultRow").empty());
}

TEST_F(SearchSheetTest, ThePagingBarShowsTheSheetsPageAndReportsTheOneAskedFor) {
    // The declared defaults: the bar exists, page 0 of 1, the thumb filling the track.
    render();
    ASSERT_NE(item("SheetPagingBar"), nullptr);
    EXPECT_EQ(box("PagingBarTrack"), QRectF(1166, 331, 2, 1187));
    EXPECT_EQ(box("PagingBarThumb"), QRectF(1160.5, 331, 13, 1187));

    // What the reader publishes on a 1264 x 1680 view, three pages, the second shown.
    {
        auto batch = w().batch();
        w().set_sheet(QStringLiteral("search"));
        w().set_scroll_bar_x(1168);
        w().set_sheet_pages(3);
        w().set_sheet_page(1);
    }
    EXPECT_EQ(box("PagingBarTrack"), QRectF(1167, 331, 2, 1187));
    const QRectF thumb = box("PagingBarThumb");
    EXPECT_NEAR(thumb.y(), 331 + 1187 / 3.0, 0.01);
    EXPECT_NEAR(thumb.height(), 1187 / 3.0, 0.01);
    EXPECT_EQ(box("PagingBarUp"), QRectF(1144, 248, 48, 48));
    EXPECT_EQ(box("PagingBarDown"), QRectF(1144, 1553, 48, 48));

    const std::vector<std::tuple<const char*, double, double, Calls>> cases = {
        {"the upper chevron", 1168, 264, {"sheet_paged 0"}},
        {"the upper chevron's area edge", 1118, 221, {"sheet_paged 0"}},
        {"the lower chevron", 1168, 1572, {"sheet_paged 2"}},
        {"the track at the third page", 1168, 1400, {"sheet_paged 2"}},
        {"the shown page's thumb", 1168, 800, {}},
    };
    for (const auto& [what, x, y, expected] : cases) EXPECT_EQ(tap(x, y), expected) << what;
    w().set_sheet_page(0);
    EXPECT_EQ(tap(1168, 264), Calls{});
    w().set_sheet_page(2);
    EXPECT_EQ(tap(1168, 1572), Calls{});

    // While the keyboard is up the bar is gone, whatever the pages.
    w().set_show_keyboard(true);
    render();
    EXPECT_FALSE(item("SheetPagingBar") && item("SheetPagingBar")->isVisible());
    EXPECT_EQ(tap(1168, 264), Calls{});
    w().set_show_keyboard(false);
    EXPECT_EQ(tap(1168, 264), Calls{"sheet_paged 1"});
    // A single page: the reader drops the bar.
    w().set_show_scroll_bar(false);
    EXPECT_EQ(item("SheetPagingBar"), nullptr);

    dark(true);
    w().set_show_scroll_bar(true);
    render();
    EXPECT_EQ(pixel(1167, 900), kWhite);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
