// The library page alone: which of its regions exist for each state of the
// library, where the book rows, cover cells and group rows stand and what
// their taps report, the header controls, the notices, the pager and the
// menu that takes every tap while it is open.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QStringList>

#include "window/rows.h"
#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

using velmar_launcher::ui::BookRow;
using velmar_launcher::ui::MenuEntry;
using Books = velmar_ui::toolkit::RowListOf<BookRow>;
using Entries = velmar_ui::toolkit::RowListOf<MenuEntry>;

// The names live() looks up, so this list bounds what the region test can see. A region added to
// the page but not here would go unnoticed, and a case that expects a name missing from here can
// never match.
const char* const kRegions[] = {
    "LibraryGroupTabs",
    "LibraryGroupHeader",
    "LibraryFilterButton",
    "LibrarySortButton",
    "LibraryOverflowHighlight",
    "LibraryOverflowGlyph",
    "LibraryOverflowOpener",
    "LibraryBookList",
    "LibraryCoversView",
    "LibraryGroupList",
    "LibraryGroupBookList",
    "LibraryCardNotice",
    "LibraryEmptyTitle",
    "LibraryEmptyText",
    "AddBooksTile",
    "LibraryNoticeLine",
    "LibraryPager",
    "LibraryMenuCatcher",
    "LibraryMenu",
};

// A row as the page receives it, with no cover so that the placeholder glyph is drawn. The default
// cover_width of 254 is the full width of a cover cell. A test that needs a picture sets
// has_cover, cover and cover_width itself.
BookRow book(const QString& title, const QString& progress = QStringLiteral("Unread"), float cover_width = 254) {
    BookRow r;
    r.title = title;
    r.subtitle = QStringLiteral("Author of ") + title;
    r.count = progress;
    r.detail = QStringLiteral("312 KB · EPUB");
    r.has_cover = false;
    r.cover_width = cover_width;
    r.has_menu = true;
    return r;
}

// Titles count from zero like the rows, so row 2 holds "Book 2". Zero gives an empty list, which
// brings up the empty state.
std::vector<BookRow> books(int n) {
    std::vector<BookRow> out;
    for (int i = 0; i < n; ++i) out.push_back(book(QStringLiteral("Book %1").arg(i)));
    return out;
}

// Members are destroyed in reverse order, so rows and menu must stay declared before s: the scene
// is given plain pointers to both lists and has to go first.
struct Page {
    std::unique_ptr<Books> rows = std::make_unique<Books>();
    std::unique_ptr<Entries> menu = std::make_unique<Entries>();
    std::unique_ptr<Scene> s;

    Page() {
        // The size matches the coordinates used throughout: the page is 1264 wide and 1680 high.
        // The four group_choices are numbered from zero by group_mode, so 1 is Authors and 3 is
        // Collections.
        s = load_type("LibraryPage", 1264, 1680,
                      {{"at_top", true}, {"group_choices", QStringList{"Books", "Authors", "Series", "Collections"}}});
        // A constructor cannot use the fatal ASSERT macros, which return from the function, so a
        // failed load leaves s null. That is why each test begins with ASSERT_TRUE(p.s) before it
        // touches the scene.
        if (!s) return;
        s->set("rows", QVariant::fromValue(static_cast<QObject*>(rows.get())));
        s->set("menu_rows", QVariant::fromValue(static_cast<QObject*>(menu.get())));
        // The tests compare the full list of logged names, so a signal that should stay silent is
        // checked too, provided it is watched here. A new signal of the page belongs in this list.
        for (const char* sig : {"back", "group_chosen", "row_tapped", "row_menu", "menu_requested", "overflow",
                                "add_books", "menu_chosen", "menu_closed", "paged"})
            s->watch(sig);
        s->process();
    }
    // The names from kRegions that the scene can find at this moment. It reads the scene as it
    // stands, so process() has to run after a property change and before this call.
    std::set<std::string> live() const {
        std::set<std::string> out;
        for (const char* r : kRegions)
            if (s->item(r)) out.insert(r);
        return out;
    }
    // A part of an item by name, in page coordinates.
    QRectF part(const std::string& within, const char* name) const { return part_of(*s, within, name); }
    bool has_part(const std::string& within, const char* name) const {
        // The qualified name is needed: inside the class the member hides the free function of the
        // same name, and its two-argument form would not match this call.
        return velmar_launcher::widgets_test::has_part(*s, within, name);
    }
};

// Turns the literals into std::string so that the sets compare by text and not by pointer. The
// order in which a case lists its regions does not matter.
std::set<std::string> set_of(std::initializer_list<const char*> names) {
    return std::set<std::string>(names.begin(), names.end());
}

// ---- the frame: the regions by state --------------------------------------

TEST(LibraryPage, EachRegionExistsExactlyWhileItsConditionHolds) {
    // One state of the page and the regions it must show. The cases fill the fields by position,
    // and neighbours such as grouping_shown and shows_covers share a type, so a changed order
    // would still compile and test the wrong state. An empty group_title means no group is open,
    // and an empty menu_key means no menu is open.
    struct Case {
        const char* what;
        bool at_top;
        int group_mode;
        const char* group_title;
        bool grouping_shown;
        bool shows_covers;
        int rows;
        bool hint;
        const char* notice;
        int page_count;
        const char* menu_key;
        std::set<std::string> regions;
    };
    const std::string tabs = "LibraryGroupTabs";
    // Neighbouring cases differ in few fields, to show which one decides a region. With three
    // pages the pager appears, with one it does not. In "before the card" five rows, three pages
    // and the hint are all set, yet at_top being false suppresses the list, the pager and the
    // tile, while the notice and an open menu remain.
    const Case cases[] = {
        {"books as a list", true, 0, "", true, false, 5, false, "", 1, "",
         set_of({"LibraryGroupTabs", "LibraryFilterButton", "LibrarySortButton", "LibraryOverflowGlyph",
                 "LibraryOverflowOpener", "LibraryBookList"})},
        {"books as covers, three pages", true, 0, "", true, true, 8, false, "", 3, "",
         set_of({"LibraryGroupTabs", "LibraryFilterButton", "LibrarySortButton", "LibraryOverflowGlyph",
                 "LibraryOverflowOpener", "LibraryCoversView", "LibraryPager"})},
        {"the over menu open", true, 0, "", true, false, 5, false, "", 1, "over",
         set_of({"LibraryGroupTabs", "LibraryFilterButton", "LibrarySortButton", "LibraryOverflowHighlight",
                 "LibraryOverflowGlyph", "LibraryOverflowOpener", "LibraryBookList", "LibraryMenuCatcher",
                 "LibraryMenu"})},
        {"authors listed", true, 1, "", true, false, 10, false, "", 2, "",
         set_of({"LibraryGroupTabs", "LibraryGroupList", "LibraryPager"})},
        {"collections listed", true, 3, "", true, false, 2, false, "", 1, "",
         set_of({"LibraryGroupTabs", "LibraryOverflowGlyph", "LibraryOverflowOpener", "LibraryGroupList"})},
        {"collections, choices hidden", true, 3, "", false, false, 2, false, "", 1, "",
         set_of({"LibraryGroupTabs", "LibraryGroupList"})},
        {"an author open", true, 1, "Jane Austen", true, false, 3, false, "", 1, "",
         set_of({"LibraryGroupHeader", "LibraryGroupBookList"})},
        {"an empty collection open", true, 3, "Holiday", true, false, 0, true, "", 1, "",
         set_of(
             {"LibraryGroupHeader", "LibraryGroupBookList", "LibraryEmptyTitle", "LibraryEmptyText", "AddBooksTile"})},
        {"no books", true, 0, "", true, false, 0, false, "", 1, "",
         set_of({"LibraryGroupTabs", "LibraryFilterButton", "LibrarySortButton", "LibraryOverflowGlyph",
                 "LibraryOverflowOpener", "LibraryBookList", "LibraryEmptyTitle", "LibraryEmptyText"})},
        {"before the card", false, 0, "", true, false, 5, true, "A notice", 3, "book",
         set_of({"LibraryGroupTabs", "LibraryCardNotice", "LibraryNoticeLine", "LibraryMenuCatcher", "LibraryMenu"})},
        {"a notice over books", true, 0, "", true, false, 5, false,
         "This book changed or was removed. Select it again.", 1, "",
         set_of({"LibraryGroupTabs", "LibraryFilterButton", "LibrarySortButton", "LibraryOverflowGlyph",
                 "LibraryOverflowOpener", "LibraryBookList", "LibraryNoticeLine"})},
    };
    // One page serves all the cases in turn, so each case also checks that the regions of the one
    // before it went away. Every field is therefore set again in the loop.
    Page p;
    ASSERT_TRUE(p.s);
    p.s->set("filter_label", QStringLiteral("All"));
    p.s->set("sort_label", QStringLiteral("Recent"));
    // The empty title and text stay set through all the cases. They may still appear only in the
    // two cases with zero rows at the top, which shows that the row count brings them up and not
    // the text alone.
    p.s->set("empty_title", QStringLiteral("No books"));
    p.s->set("empty_text", QStringLiteral("Add EPUB books to your library to start reading."));
    for (const Case& c : cases) {
        // Filter and Sort are labelled in the Books grouping only.
        p.s->set("filter_label", c.group_mode == 0 ? QStringLiteral("All") : QString());
        p.s->set("sort_label", c.group_mode == 0 ? QStringLiteral("Recent") : QString());
        p.s->set("at_top", c.at_top);
        p.s->set("group_mode", c.group_mode);
        p.s->set("group_title", QString::fromUtf8(c.group_title));
        p.s->set("grouping_shown", c.grouping_shown);
        p.s->set("shows_covers", c.shows_covers);
        p.rows->assign(books(c.rows));
        p.s->set("collections_hint", c.hint);
        p.s->set("notice", QString::fromUtf8(c.notice));
        p.s->set("page_count", c.page_count);
        p.s->set("menu_key", QString::fromUtf8(c.menu_key));
        // Lets the scene take in all the changed properties at once before its items are looked
        // up; the states in between are not tested.
        p.s->process();
        // Whole sets are compared, so a region too many fails just as a missing one does.
        EXPECT_EQ(p.live(), c.regions) << c.what;
        // group_list is true while groups are listed and false once one is open: mode 1 with an
        // empty title gives true, mode 1 with "Jane Austen" gives false, and mode 0 gives false
        // whatever the title.
        EXPECT_EQ(p.s->get("group_list").toBool(), c.group_mode != 0 && std::string(c.group_title).empty()) << c.what;
    }
}

// No rows are assigned, so the point at (600, 1000) is bare ground and the one at (600, 210) lies
// on the one pixel high rule.
TEST(LibraryPage, GroundAndHeaderRuleFollowDarkMode) {
    Page p;
    ASSERT_TRUE(p.s);
    p.s->render();
    EXPECT_TRUE(near(p.s->color(600, 1000), "#FFFFFF"));
    EXPECT_TRUE(near(p.s->color(600, 210), "#6E6E6E"));
    EXPECT_EQ(p.s->geometry("LibraryHeaderRule"), QRectF(67, 210, 1130, 1));
    // The guard holds dark mode until it leaves its scope. The pixels read before it are stale, so
    // the scene is rendered again before the same two points are compared.
    DarkMode dark;
    p.s->render();
    EXPECT_TRUE(near(p.s->color(600, 1000), "#000000"));
    EXPECT_TRUE(near(p.s->color(600, 210), "#919191"));
}

// ---- book list rows ---------------------------------------------------------

TEST(LibraryBookList, RowsSnapToWholePixelsAtTheirPitch) {
    Page p;
    ASSERT_TRUE(p.s);
    p.rows->assign(books(5));
    p.s->process();
    // The list starts at 319.5 and the rows are 242.5 apart, so the exact tops are 319.5, 562,
    // 804.5, 1047 and 1289.5. Halves round up, which makes the gaps alternate between 242 and 243
    // pixels.
    const int tops[] = {320, 562, 805, 1047, 1290};
    for (int i = 0; i < 5; ++i) {
        const std::string row = "BookListRow" + std::to_string(i);
        EXPECT_EQ(p.s->geometry(row).y(), tops[i]) << row;
        // The rule sits on a row's top edge and separates it from the row above, so row 0 has
        // none.
        EXPECT_EQ(p.has_part(row, "BookRowRule"), i != 0) << row;
    }
    // Row 0 (top 319.5) and row 1 (top 562): cover, title, author on whole
    // pixels of the page.
    EXPECT_EQ(p.part("BookListRow0", "BookRowCover"), QRectF(88, 363, 124, 164));
    EXPECT_EQ(p.part("BookListRow0", "BookRowTitle").y(), 397);
    EXPECT_EQ(p.part("BookListRow0", "BookRowAuthor").y(), 454);
    // Parts are rounded from the exact row top and not from the rounded one: the cover is 43 below
    // row 0's drawn top (363 - 320) but 44 below row 1's (606 - 562).
    EXPECT_EQ(p.part("BookListRow1", "BookRowCover").y(), 606);
    EXPECT_EQ(p.part("BookListRow1", "BookRowTitle").y(), 640);
    EXPECT_EQ(p.part("BookListRow1", "BookRowAuthor").y(), 697);
    EXPECT_EQ(p.part("BookListRow1", "BookRowRule"), QRectF(67, 562, 1076, 1));
    EXPECT_EQ(p.part("BookListRow0", "BookRowDots").topLeft(), QPointF(1091, 472));
    p.s->render();
    // The rule drawn in the rule grey; the first row has none.
    EXPECT_TRUE(near(p.s->color(600, 562), "#6E6E6E"));
    EXPECT_TRUE(near(p.s->color(600, 320), "#FFFFFF"));
    // The glyph of a book without a cover, centred in its frame.
    EXPECT_GT(dark_pixels(*p.s, 88 + 21, 363 + 41, 82, 82), 50);
}

TEST(LibraryBookList, ProgressAndFactsEndAt1123AndAreCutAt340) {
    Page p;
    ASSERT_TRUE(p.s);
    std::vector<BookRow> rows = books(2);
    // Sixty wide letters are far more than fits, which forces the cap: the text ends at 1123 and
    // is 340 wide, so it starts at 783. Its top is 562 + 38.5 = 600.5, rounded to 601.
    rows[1].count = QString(60, QChar('W'));
    p.rows->assign(rows);
    p.s->process();
    const QRectF shortone = p.part("BookListRow0", "BookRowProgress");
    EXPECT_DOUBLE_EQ(shortone.right(), 1123);
    EXPECT_LT(shortone.width(), 340);
    EXPECT_EQ(shortone.y(), 358);  // round(319.5 + 38.5)
    EXPECT_EQ(p.part("BookListRow1", "BookRowProgress"), QRectF(783, 601, 340, 48));
    const QRectF facts = p.part("BookListRow0", "BookRowFacts");
    EXPECT_DOUBLE_EQ(facts.right(), 1123);
    EXPECT_EQ(facts.y(), 403);
}

TEST(LibraryBookList, TapsSplitAt993AndNothingPast1143) {
    Page p;
    ASSERT_TRUE(p.s);
    p.rows->assign(books(5));
    p.s->process();
    const double y = 805 + 100;  // the third row
    // The points stand one pixel either side of the split at 993 and close to the right limit at
    // 1143. The last tap, at x 10, shows that a row answers left of its rule, which starts at 67.
    p.s->tap(992, y);
    p.s->tap(993, y);
    p.s->tap(1142, y);
    p.s->tap(1144, y);
    p.s->tap(10, 330);
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"row_tapped", "row_menu", "row_menu", "row_tapped"}));
    const auto& calls = p.s->log().calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].args.value(0).toInt(), 2);
    EXPECT_EQ(calls[1].args.value(0).toInt(), 2);
    // The fourth call belongs to row 0, so it came from the tap at (10, 330). The tap at 1144
    // therefore reported nothing.
    EXPECT_EQ(calls[3].args.value(0).toInt(), 0);
}

TEST(LibraryBookList, TheBooksOfAnOpenGroupReplaceItsGroupsAndTitlesStayPlain) {
    Page p;
    ASSERT_TRUE(p.s);
    // With a mode other than zero and no group title the rows are drawn as groups, named ShelfRow.
    // Setting the title below turns the same list property into book rows.
    p.s->set("group_mode", 1);
    p.rows->assign(books(3));
    p.s->process();
    EXPECT_TRUE(p.s->item("ShelfRow0"));
    std::vector<BookRow> rows = books(2);
    // Markup in a book's title must reach the screen as written. If the text item interpreted it,
    // the tags would vanish and the title would turn bold.
    rows[0].title = QStringLiteral("<b>Bold</b> & <i>co</i>");
    p.s->set("group_title", QStringLiteral("Jane Austen"));
    p.rows->assign(rows);
    p.s->process();
    EXPECT_FALSE(p.s->item("ShelfRow0"));
    EXPECT_EQ(p.s->geometry("BookListRow1").y(), 562);
    QQuickItem* row = p.s->item("BookListRow0");
    ASSERT_TRUE(row);
    // Each row has a part of this name, so it is searched for inside its row and not in the whole
    // scene.
    auto* title = row->findChild<QQuickItem*>(QStringLiteral("BookRowTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), rows[0].title);
    EXPECT_EQ(title->property("textFormat").toInt(), 0);  // Text.PlainText
    p.s->tap(500, 600);
    EXPECT_EQ(p.s->log().last("row_tapped").value(0).toInt(), 1);
}

// ---- the covers view ----------------------------------------------------------

TEST(LibraryCoversView, EightCellsInFourColumnsWithCoversOnOneBaseLine) {
    Page p;
    ASSERT_TRUE(p.s);
    p.s->set("shows_covers", true);
    std::vector<BookRow> rows = books(8);
    // Both test covers are 336 high, but one is wider than the 254 of a cell and the other
    // narrower, so they take the two different ways of fitting.
    rows[1].cover_width = 286;
    rows[1].has_cover = true;
    rows[1].cover = cover_picture(286, 336);
    rows[2].cover_width = 184;
    rows[2].has_cover = true;
    rows[2].cover = cover_picture(184, 336);
    p.rows->assign(rows);
    p.s->process();
    const QPointF places[] = {{75, 445},  {344, 445},  {613, 445},  {882, 445},
                              {75, 1020}, {344, 1020}, {613, 1020}, {882, 1020}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p.s->geometry("BookCoverCell" + std::to_string(i)), QRectF(places[i], QSizeF(254, 433))) << i;
    // Without a cover, the widest and the narrowest: one base line at 445 + 336.
    EXPECT_EQ(p.part("BookCoverCell0", "CoverCellFrame"), QRectF(75, 445, 254, 336));
    // A cover 286 wide is scaled down to 254, which makes it 336 * 254 / 286 = 298 high. It is
    // moved down by the 38 it lost, so its lower edge still stands at 781.
    EXPECT_EQ(p.part("BookCoverCell1", "CoverCellFrame"), QRectF(344, 445 + 38, 254, 298));
    // A cover 184 wide keeps its full height and is centred in the cell: (254 - 184) / 2 = 35 on
    // each side.
    EXPECT_EQ(p.part("BookCoverCell2", "CoverCellFrame"), QRectF(613 + 35, 445, 184, 336));
    EXPECT_TRUE(p.has_part("BookCoverCell0", "ThumbGlyph"));
    EXPECT_FALSE(p.has_part("BookCoverCell0", "ThumbCover"));
    EXPECT_TRUE(p.has_part("BookCoverCell1", "ThumbCover"));
    EXPECT_EQ(p.part("BookCoverCell0", "CoverCellDots").topLeft(), QPointF(75 + 14, 445 + 427));
    p.s->render();
    // The frame line in its own grey, the cover's cross inside it.
    EXPECT_TRUE(near(p.s->color(613 + 35, 600), "#AAAAAA"));
    // The counted area is centred on the middle of the scaled cover, (471, 632), where the picture
    // must have left dark pixels.
    EXPECT_GT(dark_pixels(*p.s, 344 + 100, 445 + 38 + 100, 54, 98), 20);

    // A cell splits its taps by height: up to 358 below its top it opens the book, from 359 on it
    // asks for the menu. The third tap is in the third column of the second row, which is index 6.
    p.s->tap(75 + 100, 445 + 358);
    p.s->tap(75 + 100, 445 + 359);
    p.s->tap(613 + 100, 1020 + 400);
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"row_tapped", "row_menu", "row_menu"}));
    EXPECT_EQ(p.s->log().last("row_menu").value(0).toInt(), 6);
}

// The frame is loaded by itself from a short scene, so its drawing is tested without the page's
// layout around it.
TEST(ThumbFrame, GlyphOrPictureInsideTheLineAndDarkMode) {
    auto s = load(
        "Rectangle { width: 200; height: 200; color: Style.ground\n"
        " ThumbFrame { objectName: \"frame\"; x: 10; y: 10; width: 124; height: 164;"
        " has_cover: false; fill_cover: false } }",
        200, 200);
    ASSERT_TRUE(s);
    s->process();
    // The 82 pixel glyph is centred in the 124 by 164 frame: (124 - 82) / 2 = 21 and (164 - 82) /
    // 2 = 41.
    EXPECT_EQ(s->geometry("ThumbGlyph"), QRectF(10 + 21, 10 + 41, 82, 82));
    s->render();
    EXPECT_TRUE(near(s->color(10, 100), "#AAAAAA"));
    {
        // The braces end dark mode before the picture checks below, which expect a white ground of
        // 255.
        DarkMode dark;
        s->render();
        EXPECT_TRUE(near(s->color(10, 100), "#5A5A5A"));
        EXPECT_TRUE(near(s->color(12, 100), "#000000"));
    }
    // A wide picture fitted whole leaves the frame's ground above and below.
    s->set("frame", "cover", QVariant::fromValue(cover_picture(244, 100)));
    s->set("frame", "has_cover", true);
    s->render();
    EXPECT_FALSE(s->item("ThumbGlyph"));
    // The cover item fills the frame inside its one pixel line whatever the picture's shape; the
    // fitting happens within it.
    EXPECT_EQ(s->geometry("ThumbCover"), QRectF(11, 11, 122, 162));
    // The 244 by 100 picture is halved to 122 by 50 and centred, so it covers about y 67 to 117.
    // The point at y 15 is ground above it, and the one at y 92 is in its middle.
    EXPECT_EQ(s->grey(70, 15), 255);
    EXPECT_LT(s->grey(70, 92), 255);
    // With an empty picture only the ground shows.
    s->set("frame", "cover", QVariant());
    s->render();
    // has_cover is still true, so the glyph does not come back for an empty picture. The counted
    // area leaves out the frame line.
    EXPECT_EQ(dark_pixels(*s, 11, 11, 122, 162), 0);
}

// ---- the list of groups -----------------------------------------------------------

TEST(LibraryGroupList, TenRowsOf120WithAMenuStripOnlyInCollections) {
    Page p;
    ASSERT_TRUE(p.s);
    p.s->set("group_mode", 1);
    std::vector<BookRow> rows;
    for (int i = 0; i < 10; ++i) {
        BookRow r;
        r.title = QStringLiteral("Author %1").arg(i);
        r.count = QString::number(i + 1);
        r.cover_width = 254;
        rows.push_back(r);
    }
    p.rows->assign(rows);
    p.s->process();
    // The group rows are full width and start at 327, not at the 319.5 of the books. At a whole
    // pitch of 120 they need no rounding: row 9 is at 327 + 1080 = 1407.
    EXPECT_EQ(p.s->geometry("ShelfRow0"), QRectF(0, 327, 1264, 120));
    EXPECT_EQ(p.s->geometry("ShelfRow9").y(), 1407);
    EXPECT_FALSE(p.has_part("ShelfRow0", "ShelfRowRule"));
    EXPECT_TRUE(p.has_part("ShelfRow1", "ShelfRowRule"));
    EXPECT_FALSE(p.has_part("ShelfRow0", "ShelfRowSubtitle"));
    EXPECT_FALSE(p.has_part("ShelfRow0", "ShelfRowDots"));
    EXPECT_DOUBLE_EQ(p.part("ShelfRow0", "ShelfRowRight").right(), 1123);
    EXPECT_EQ(p.part("ShelfRow0", "ShelfRowTitle"), QRectF(97, 327 + 32, 746, 56));
    // At x 1200 a book row would not answer any more, but a group row without a menu strip takes
    // the tap over its whole width.
    p.s->tap(1200, 327 + 120 * 2 + 60);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"row_tapped"});
    EXPECT_EQ(p.s->log().last("row_tapped").value(0).toInt(), 2);

    p.s->log().clear();
    // The rows stay the same and only the mode changes, so the dots and the shift of the count
    // from 1123 to 1071, which makes room for them, come from the mode alone.
    p.s->set("group_mode", 3);
    p.s->process();
    EXPECT_EQ(p.part("ShelfRow4", "ShelfRowDots").topLeft(), QPointF(1091, 327 + 480 + 57));
    EXPECT_DOUBLE_EQ(p.part("ShelfRow4", "ShelfRowRight").right(), 1071);
    p.s->tap(992, 327 + 480 + 60);
    p.s->tap(993, 327 + 480 + 60);
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"row_tapped", "row_menu"}));
    EXPECT_EQ(p.s->log().last("row_menu").value(0).toInt(), 4);
}

// ---- the head: grouping choices, group header, Filter and Sort, overflow ---------

TEST(LibraryGroupHeader, ItsBackAreaAndTitleAndTheChoicesSwapWithIt) {
    Page p;
    ASSERT_TRUE(p.s);
    p.s->set("group_mode", 2);
    p.s->set("group_title", QStringLiteral("Discworld"));
    p.s->process();
    EXPECT_EQ(p.s->geometry("GroupHeaderBack"), QRectF(80, 147, 42, 42));
    EXPECT_EQ(p.s->geometry("GroupHeaderTitle"), QRectF(180, 132, 1016, 70));
    // The taps probe the limits of the back area, which is larger than the 42 pixel arrow but ends
    // before the title at x 180. Of the three, one may report.
    p.s->tap(179, 211);
    p.s->tap(180, 150);
    p.s->tap(50, 101);
    EXPECT_EQ(p.s->log().count("back"), 1);
    p.s->set("group_title", QString());
    p.s->process();
    EXPECT_FALSE(p.s->item("LibraryGroupHeader"));
    ASSERT_TRUE(p.s->item("LibraryGroupTabs"));
    // Closing the group leaves group_mode untouched, so the choices return with the same one
    // marked.
    EXPECT_EQ(p.s->get("LibraryGroupTabs", "current").toInt(), 2);
    const QVariantList edges = p.s->get("LibraryGroupTabs", "positions").toList();
    ASSERT_EQ(edges.size(), 4);
    // The left edges of the four choices, unevenly spaced at 141, 170 and 141. The taps below
    // stand 20 pixels inside the third and the first.
    const int expected[] = {80, 221, 391, 532};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(edges[i].toInt(), expected[i]);
    // The marked choice still reports itself when tapped.
    p.s->tap(391 + 20, 132 + 35);
    p.s->tap(80 + 20, 132 + 35);
    ASSERT_EQ(p.s->log().count("group_chosen"), 2);
    // The log was not cleared, so index 0 is still the back call from above and the first
    // group_chosen is at index 1.
    EXPECT_EQ(p.s->log().calls()[1].args.value(0).toInt(), 2);
    EXPECT_EQ(p.s->log().last("group_chosen").value(0).toInt(), 0);
}

TEST(LibraryHeaderButtons, FilterAndSortStandWhereTheWindowPutsThemAndAskForTheirMenus) {
    Page p;
    ASSERT_TRUE(p.s);
    p.s->set("sort_label", QStringLiteral("Title"));
    p.s->process();
    // No filter label: Sort alone, at x 67 (the window's sort_button_x then).
    EXPECT_FALSE(p.s->item("LibraryFilterButton"));
    EXPECT_EQ(p.s->geometry("LibrarySortButton").topLeft(), QPointF(67, 206));
    p.s->set("filter_label", QStringLiteral("Unread"));
    // The page does not work out where Sort goes; it takes the x it is given. The value here only
    // moves Sort aside until the Filter button's real width can be read.
    p.s->set("sort_button_x", 67 + p.s->get("LibrarySortButton", "width").toDouble());  // any value
    p.s->process();
    const QRectF filter = p.s->geometry("LibraryFilterButton");
    EXPECT_EQ(filter.topLeft(), QPointF(67, 206));
    EXPECT_EQ(filter.height(), 124);
    EXPECT_EQ(p.s->get("LibraryFilterButton", "label").toString(), QStringLiteral("Filter"));
    EXPECT_EQ(p.s->get("LibraryFilterButton", "value").toString(), QStringLiteral("Unread"));
    // Filter's right edge depends on its label and value, so it is read from the scene and not
    // written as a number. The 9 pixel gap is the test's own input, which Sort must follow
    // exactly.
    p.s->set("sort_button_x", filter.right() + 9);
    p.s->process();
    EXPECT_EQ(p.s->geometry("LibrarySortButton").x(), filter.right() + 9);
    p.s->tap(filter.x() + 30, 260);
    p.s->tap(filter.right() + 9 + 30, 260);
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"menu_requested", "menu_requested"}));
    EXPECT_EQ(p.s->log().calls()[0].args.value(0).toString(), QStringLiteral("filter"));
    EXPECT_EQ(p.s->log().calls()[1].args.value(0).toString(), QStringLiteral("sort"));
    // Drawn open while the window names its menu.
    p.s->set("menu_key", QStringLiteral("filter"));
    p.s->process();
    EXPECT_TRUE(p.s->get("LibraryFilterButton", "open").toBool());
    EXPECT_FALSE(p.s->get("LibrarySortButton", "open").toBool());
    p.s->set("menu_key", QStringLiteral("sort"));
    p.s->process();
    EXPECT_FALSE(p.s->get("LibraryFilterButton", "open").toBool());
    EXPECT_TRUE(p.s->get("LibrarySortButton", "open").toBool());
}

// The two points read here are the middle of the first dot, (1147, 269), and a spot left of the
// dots that is still inside the disc, (1130, 269). Opening the menu swaps their colours, and dark
// mode swaps them again.
TEST(LibraryOverflow, DotsDiscAndOpener) {
    Page p;
    ASSERT_TRUE(p.s);
    EXPECT_EQ(p.s->geometry("LibraryOverflowGlyph"), QRectF(1144, 266, 26, 6));
    EXPECT_EQ(p.s->geometry("LibraryOverflowOpener"), QRectF(1084, 211, 180, 120));
    p.s->render();
    EXPECT_EQ(p.s->grey(1147, 269), 0);
    EXPECT_EQ(p.s->grey(1130, 269), 255);
    // Near the lower right corner of the opener and far from the dots, which shows that the whole
    // 180 by 120 area answers.
    p.s->tap(1250, 325);
    EXPECT_EQ(p.s->log().count("overflow"), 1);
    p.s->set("menu_key", QStringLiteral("over"));
    p.s->render();
    EXPECT_EQ(p.s->geometry("LibraryOverflowHighlight"), QRectF(1124, 233, 72, 72));
    // Half of the 72 pixel side, which makes the square a full circle.
    EXPECT_EQ(p.s->get("LibraryOverflowHighlight", "radius").toDouble(), 36);
    EXPECT_EQ(p.s->grey(1147, 269), 255);  // paper dots on the ink disc
    EXPECT_EQ(p.s->grey(1130, 269), 0);
    {
        DarkMode dark;
        p.s->render();
        EXPECT_EQ(p.s->grey(1147, 269), 0);
        EXPECT_EQ(p.s->grey(1130, 269), 255);
    }
    // While the menu is open the opener's tap closes it instead.
    p.s->log().clear();
    // The menu's catcher lies over the opener, so the tap must not raise overflow as well; the
    // whole log is compared for that reason.
    p.s->tap(1160, 269);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"menu_closed"});
}

// ---- notices, empty state, tile ----------------------------------------------------

TEST(LibraryNotices, CardNoticeEmptyStateTileAndNoticeLine) {
    Page p;
    ASSERT_TRUE(p.s);
    p.s->set("at_top", false);
    p.s->process();
    EXPECT_EQ(p.s->geometry("LibraryCardNotice"), QRectF(67, 399.5, 1130, 200));
    EXPECT_EQ(p.s->get("LibraryCardNotice", "text").toString(),
              QStringLiteral("The card is not there yet. Books live on the card, and this comes back on its own "
                             "the moment it does."));
    EXPECT_GE(p.s->get("LibraryCardNotice", "lineCount").toInt(), 2);

    // No rows were ever assigned, so as soon as the card is there the page goes from the card
    // notice to the empty state.
    p.s->set("at_top", true);
    // The title stays on one line and is cut when too long, while the text below it wraps; both
    // are given more than fits to show the difference.
    p.s->set("empty_title", QString(120, QChar('N')));
    p.s->set("empty_text", QStringLiteral("Add EPUB books to your library to start reading. ").repeated(3));
    p.s->process();
    EXPECT_FALSE(p.s->item("LibraryCardNotice"));
    EXPECT_EQ(p.s->geometry("LibraryEmptyTitle").topLeft(), QPointF(67, 379.5));
    EXPECT_TRUE(p.s->get("LibraryEmptyTitle", "truncated").toBool());
    EXPECT_EQ(p.s->geometry("LibraryEmptyText"), QRectF(67, 469.5, 1130, 120));
    EXPECT_GE(p.s->get("LibraryEmptyText", "lineCount").toInt(), 2);
    // An empty text removes its own item and leaves the title standing.
    p.s->set("empty_text", QString());
    p.s->process();
    EXPECT_TRUE(p.s->item("LibraryEmptyTitle"));
    EXPECT_FALSE(p.s->item("LibraryEmptyText"));

    p.s->set("collections_hint", true);
    p.s->render();
    // The tile is centred on the page, 482 + 150 = 632, half of 1264. The empty text is cleared at
    // this point, yet the tile stays 30 below where that text's box would end (589.5), so it does
    // not move up.
    EXPECT_EQ(p.s->geometry("AddBooksTile"), QRectF(482, 619.5, 300, 120));
    EXPECT_EQ(p.s->get("AddBooksLabel", "text").toString(), QStringLiteral("Add books"));
    EXPECT_TRUE(near(p.s->color(490, 630), "#E1E1E1"));
    {
        DarkMode dark;
        p.s->render();
        EXPECT_TRUE(near(p.s->color(490, 630), "#1E1E1E"));
    }
    p.s->tap(600, 680);
    // The second tap shows that the tile keeps answering; the page does not change anything by
    // itself after the first.
    p.s->tap(600, 680);
    EXPECT_EQ(p.s->log().count("add_books"), 2);

    p.s->set("notice", QStringLiteral("This book changed or was removed. Select it again."));
    p.s->process();
    EXPECT_EQ(p.s->geometry("LibraryNoticeLine"), QRectF(67, 1493, 1130, 52));
    p.s->set("notice", QString());
    p.s->process();
    EXPECT_FALSE(p.s->item("LibraryNoticeLine"));
}

// ---- pager and menu ------------------------------------------------------------------

TEST(LibraryPager, GeometryFollowsTheListAndThePageIsClampedForTheThumb) {
    Page p;
    ASSERT_TRUE(p.s);
    p.rows->assign(books(5));
    p.s->set("page_count", 3);
    p.s->set("page", 1);
    p.s->process();
    EXPECT_DOUBLE_EQ(p.s->get("LibraryPager", "list_top").toDouble(), 319.5);
    EXPECT_EQ(p.s->get("LibraryPager", "rows").toInt(), 5);
    // Five rows of 242.5 from 319.5 end at 1532.
    EXPECT_DOUBLE_EQ(p.s->get("LibraryPager", "list_bottom").toDouble(), 1532);
    const double down = p.s->get("LibraryPager", "down_y").toDouble();
    p.s->tap(1193, down + 27);
    // The page reports the page it wants, 1 + 1 = 2, and not a step.
    EXPECT_EQ(p.s->log().last("paged").value(0).toInt(), 2);
    EXPECT_EQ(p.s->get("page").toInt(), 1);  // the session turns the page

    p.s->set("group_mode", 1);
    p.s->process();
    EXPECT_DOUBLE_EQ(p.s->get("LibraryPager", "list_top").toDouble(), 327);
    EXPECT_EQ(p.s->get("LibraryPager", "rows").toInt(), 10);
    EXPECT_DOUBLE_EQ(p.s->get("LibraryPager", "row_height").toDouble(), 120);
    // Ten rows of 120 from 327 end at 1527. The pager's geometry must change with the kind of
    // list, or its track would not match the rows beside it.
    EXPECT_DOUBLE_EQ(p.s->get("LibraryPager", "list_bottom").toDouble(), 1527);
    p.s->set("group_title", QStringLiteral("Jane Austen"));
    p.s->process();
    // An open group shows books, so the pitch returns to that of the book rows although group_mode
    // is still 1.
    EXPECT_DOUBLE_EQ(p.s->get("LibraryPager", "row_height").toDouble(), 242.5);

    // A page past the end keeps the thumb on its track.
    p.s->set("page", 4);
    p.s->process();
    // With three pages the last index is 2, so 4 is clamped to 2 for the pager, and -3 below to 0.
    // The page's own property keeps the value it was given.
    EXPECT_EQ(p.s->get("LibraryPager", "page").toInt(), 2);
    const double track_end =
        p.s->get("LibraryPager", "track_top").toDouble() + p.s->get("LibraryPager", "track_length").toDouble();
    EXPECT_LT(p.s->get("LibraryPager", "thumb_y").toDouble(), track_end);
    EXPECT_EQ(p.s->get("page").toInt(), 4);
    p.s->set("page", -3);
    p.s->process();
    EXPECT_EQ(p.s->get("LibraryPager", "page").toInt(), 0);
}

TEST(LibraryMenu, WhileOpenEveryTapBesideItOnlyCloses) {
    Page p;
    ASSERT_TRUE(p.s);
    p.rows->assign(books(5));
    p.s->set("filter_label", QStringLiteral("All"));
    p.s->set("sort_label", QStringLiteral("Recent"));
    p.menu->assign({{QStringLiteral("Read now"), {}, false},
                    {QStringLiteral("View details"), {}, false},
                    {QStringLiteral("Remove"), {}, false}});
    p.s->set("menu_x", 674);
    p.s->set("menu_y", 700);
    p.s->set("menu_width", 380);
    p.s->set("menu_pointer_side", 3);
    // The key is what makes the menu exist; the entries, place and width set before it do not show
    // anything on their own.
    p.s->set("menu_key", QStringLiteral("book"));
    p.s->process();
    EXPECT_EQ(p.s->geometry("LibraryMenu"), QRectF(674, 700, 380, 291));
    // A book row, the Filter button, the overflow opener, an empty corner.
    for (QPointF at : {QPointF(300, 400), QPointF(100, 260), QPointF(1160, 269), QPointF(20, 1660)})
        p.s->tap(at.x(), at.y());
    // Four taps give four closings and nothing from the controls beneath. Each tap still finds the
    // menu open because the page only reports: menu_key stays "book" until it is cleared from
    // outside.
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>(4, "menu_closed"));
    p.s->log().clear();
    // This point is 54 below the menu's top, inside the first entry. The menu lies above the
    // catcher, so the tap chooses index 0 and does not also close.
    p.s->tap(800, 700 + 9 + 45);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"menu_chosen"});
    EXPECT_EQ(p.s->log().last("menu_chosen").value(0).toInt(), 0);
    // Clearing the key removes the menu and its catcher together. A catcher left behind would go
    // on swallowing every tap on the page.
    p.s->set("menu_key", QString());
    p.s->process();
    EXPECT_FALSE(p.s->item("LibraryMenuCatcher"));
    EXPECT_FALSE(p.s->item("LibraryMenu"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
