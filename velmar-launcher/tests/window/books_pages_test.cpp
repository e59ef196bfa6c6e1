// The Get books, apps and manage-books pages alone, with their header block
// and rows: which parts exist for each state, where rows stand and what
// their taps report, the pagers' layouts, and the open menu that takes
// every tap.
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QStringList>

#include "window/rows.h"
#include "features/catalogues/opds/get_books.h"
#include "widgets_fixture.h"

namespace velmar_launcher::widgets_test {
namespace {

using velmar_launcher::ui::AppEntryRecord;
using velmar_launcher::ui::BookRow;
using velmar_launcher::ui::ManageRowData;
using velmar_launcher::ui::MenuEntry;
template <class T>
using Rows = velmar_ui::toolkit::RowListOf<T>;

// A page of the session's module with its row models and every signal
// watched.
template <class Row>
struct Page {
    std::unique_ptr<Rows<Row>> rows = std::make_unique<Rows<Row>>();
    std::unique_ptr<Rows<MenuEntry>> menu = std::make_unique<Rows<MenuEntry>>();
    std::unique_ptr<Scene> s;

    Page(const char* type, std::initializer_list<const char*> watched, bool has_menu = true) {
        s = load_type(type, 1264, 1680);
        if (!s) return;
        s->set("rows", QVariant::fromValue(static_cast<QObject*>(rows.get())));
        if (has_menu) s->set("menu_rows", QVariant::fromValue(static_cast<QObject*>(menu.get())));
        for (const char* sig : watched) s->watch(sig);
        s->process();
    }
    std::set<std::string> live(std::initializer_list<const char*> names) const {
        std::set<std::string> out;
        for (const char* n : names)
            if (s->item(n)) out.insert(n);
        return out;
    }
    QRectF part(const std::string& within, const char* name) const { return part_of(*s, within, name); }
    bool has_part(const std::string& within, const char* name) const {
        return velmar_launcher::widgets_test::has_part(*s, within, name);
    }
    QString text_of(const std::string& within, const char* name) const {
        QQuickItem* owner = s->item(within);
        auto* p = owner ? owner->findChild<QQuickItem*>(QString::fromUtf8(name)) : nullptr;
        return p ? p->property("text").toString() : QString();
    }
};

std::vector<MenuEntry> entries(std::initializer_list<const char*> labels) {
    std::vector<MenuEntry> out;
    for (const char* l : labels) out.push_back(MenuEntry{QString::fromUtf8(l), {}, false});
    return out;
}

// ---- the header block ----------------------------------------------------------

struct Notice {
    std::unique_ptr<Scene> s = load(
        "Rectangle { width: 1264; height: 400; color: Style.ground\n"
        " EmptyNotice { objectName: \"notice\"; onBack: parent.objectName = \"backed\" } }",
        1264, 400);
    void texts(const QString& title, const QString& subtitle, const QString& detail) {
        s->set("notice", "title", title);
        s->set("notice", "subtitle", subtitle);
        s->set("notice", "detail", detail);
        s->process();
    }
    bool inline_shown() const { return s->item("EmptyNoticeInlineSubtitle") != nullptr; }
    QString second() const {
        QQuickItem* i = s->item("EmptyNoticeSecondLine");
        return i ? i->property("text").toString() : QStringLiteral("<none>");
    }
    double wanted_sum() const {
        return s->get("notice", "title_width_wanted").toDouble() + s->get("notice", "subtitle_width_wanted").toDouble();
    }
};

TEST(EmptyNotice, TitleAloneTakesTheWholeLineAndAnEmptySecondLineStays) {
    Notice n;
    ASSERT_TRUE(n.s);
    n.texts(QStringLiteral("Get books"), {}, {});
    EXPECT_EQ(n.s->geometry("EmptyNoticeTitle"), QRectF(180, 190, 1020, 60));
    EXPECT_FALSE(n.inline_shown());
    EXPECT_EQ(n.s->geometry("EmptyNoticeSecondLine"), QRectF(180, 262, 1020, 34));
    EXPECT_EQ(n.second(), QString());
    EXPECT_EQ(n.s->geometry("EmptyNoticeDivider"), QRectF(0, 324, 1264, 1));
    EXPECT_EQ(n.s->geometry("EmptyNoticeBack"), QRectF(64, 198, 46, 46));
}

// The inline test is the measured widths' sum against 1020, equality
// included: titles of growing length around the edge.
TEST(EmptyNotice, SubtitleStaysInlineExactlyWhileTheWidthsFitIn1020) {
    Notice n;
    ASSERT_TRUE(n.s);
    int inline_seen = 0, dropped_seen = 0;
    for (int len = 20; len <= 44; ++len) {
        const QString title(len, QChar('n'));
        n.texts(title, QStringLiteral("Standard Ebooks"), {});
        const double sum = n.wanted_sum();
        EXPECT_EQ(n.inline_shown(), sum <= 1020) << len << " " << sum;
        if (n.inline_shown()) {
            ++inline_seen;
            const double w = n.s->get("notice", "title_width_wanted").toDouble();
            EXPECT_DOUBLE_EQ(n.s->geometry("EmptyNoticeTitle").width(), w);
            EXPECT_EQ(n.s->geometry("EmptyNoticeInlineSubtitle"), QRectF(180 + w, 190, 1020 - w, 60));
            EXPECT_EQ(n.second(), QStringLiteral("<none>"));  // no detail: no second line
        } else {
            ++dropped_seen;
            EXPECT_EQ(n.s->geometry("EmptyNoticeTitle").width(), 1020);
            EXPECT_EQ(n.second(), QStringLiteral("Standard Ebooks"));
        }
    }
    EXPECT_GT(inline_seen, 0);
    EXPECT_GT(dropped_seen, 0);
}

TEST(EmptyNotice, SecondLineRules) {
    Notice n;
    ASSERT_TRUE(n.s);
    const QString mid = QStringLiteral(" \u00B7 ");
    // Inline subtitle with a detail: the detail alone below.
    n.texts(QStringLiteral("Feeds"), QStringLiteral("New"), QStringLiteral("8 of 40"));
    EXPECT_TRUE(n.inline_shown());
    EXPECT_EQ(n.s->get("EmptyNoticeInlineSubtitle", "text").toString(), mid + QStringLiteral("New"));
    EXPECT_EQ(n.second(), QStringLiteral("8 of 40"));
    // A title past 1020 alone: elided there; subtitle and detail below.
    n.texts(QString(200, QChar('W')), QStringLiteral("New"), QStringLiteral("8 of 40"));
    EXPECT_FALSE(n.inline_shown());
    EXPECT_EQ(n.s->geometry("EmptyNoticeTitle").width(), 1020);
    EXPECT_EQ(n.s->get("EmptyNoticeTitle", "elide").toInt(), 1);  // Text.ElideRight
    EXPECT_EQ(n.second(), QStringLiteral("New") + mid + QStringLiteral("8 of 40"));
    n.texts(QString(200, QChar('W')), QStringLiteral("New"), {});
    EXPECT_EQ(n.second(), QStringLiteral("New"));
    // An empty subtitle keeps its separator before the detail.
    n.texts(QStringLiteral("Get books"), {}, QStringLiteral("8 of 40"));
    EXPECT_EQ(n.second(), mid + QStringLiteral("8 of 40"));
}

TEST(EmptyNotice, OnlyTheBackAreaLeftOfTheTitleGoesBackAndColoursFollowDarkMode) {
    Notice n;
    ASSERT_TRUE(n.s);
    n.texts(QStringLiteral("Get books"), QStringLiteral("Feeds"), QStringLiteral("3 of 3"));
    n.s->tap(200, 200);
    EXPECT_NE(n.s->root()->objectName(), QStringLiteral("backed"));
    n.s->tap(100, 200);
    EXPECT_EQ(n.s->root()->objectName(), QStringLiteral("backed"));
    n.s->render();
    EXPECT_TRUE(near(n.s->color(600, 324), "#CDCDCD"));
    {
        DarkMode dark;
        n.s->render();
        EXPECT_TRUE(near(n.s->color(600, 324), "#323232"));
        EXPECT_TRUE(near(n.s->color(600, 100), "#000000"));
        EXPECT_EQ(n.s->get("EmptyNoticeTitle", "color").value<QColor>(), QColor("#FFFFFF"));
        EXPECT_EQ(n.s->get("EmptyNoticeSecondLine", "color").value<QColor>(), QColor("#919191"));
    }
    EXPECT_EQ(n.s->get("EmptyNoticeSecondLine", "color").value<QColor>(), QColor("#6E6E6E"));
}

// ---- Get books ------------------------------------------------------------------

const char* const kGetBooksParts[] = {"GetBooksSearch", "GetBooksEmpty",       "GetBooksStatus",
                                      "GetBooksPager",  "GetBooksMenuCatcher", "GetBooksMenu"};

struct GetBooksPage : Page<BookRow> {
    GetBooksPage()
        : Page("GetBooksPage", {"back", "row_tapped", "row_menu", "menu_chosen", "menu_closed", "paged", "search"}) {}
    std::set<std::string> parts() const {
        std::set<std::string> out;
        for (const char* n : kGetBooksParts)
            if (s->item(n)) out.insert(n);
        return out;
    }
};

// The catalogue list as the Get books logic makes it: every catalogue with
// its menu, "Add a catalogue", "Download".
std::vector<BookRow> catalogue_rows(const std::vector<opds::Catalogue>& list) {
    opds::GetBooks g(list);
    opds::GetBooksWindow w;
    g.show(w);
    std::vector<BookRow> out;
    for (const auto& r : w.get_books_rows) {
        BookRow row;
        row.title = QString::fromStdString(r.title);
        row.detail = QString::fromStdString(r.detail);
        row.note = QString::fromStdString(r.note);
        row.has_menu = r.has_menu;
        out.push_back(row);
    }
    return out;
}

std::vector<BookRow> feed_rows(int n) {
    std::vector<BookRow> out;
    for (int i = 0; i < n; ++i) {
        BookRow r;
        r.title = QStringLiteral("Entry %1").arg(i);
        r.detail = QStringLiteral("Writer %1").arg(i);
        r.note = QStringLiteral("EPUB");
        out.push_back(r);
    }
    return out;
}

TEST(GetBooksPage, WithEveryInputAtItsDefaultOnlyTheHeaderShows) {
    GetBooksPage p;
    ASSERT_TRUE(p.s);
    EXPECT_EQ(p.parts(), std::set<std::string>{});
    EXPECT_EQ(p.s->get("GetBooksHeader", "title").toString(), QStringLiteral("Get books"));
    EXPECT_FALSE(p.s->item("GetBooksRow0"));
    p.s->render();
    EXPECT_TRUE(near(p.s->color(600, 1000), "#FFFFFF"));
}

TEST(GetBooksPage, EachPartExistsWhileItsConditionHolds) {
    struct Case {
        const char* what;
        int rows;
        const char* empty;
        const char* status;
        const char* search;
        int page_count;
        const char* menu_key;
        std::set<std::string> parts;
    };
    const Case cases[] = {
        {"an empty page with a text",
         0,
         "That catalogue answered with nothing on this page.",
         "",
         "",
         1,
         "",
         {"GetBooksEmpty"}},
        {"rows hide the empty text", 3, "Nothing", "", "", 1, "", {}},
        {"a feed with search, status and pages",
         8,
         "",
         "Fetched 8 of 40.",
         "this catalogue",
         5,
         "",
         {"GetBooksSearch", "GetBooksStatus", "GetBooksPager"}},
        {"the row menu", 3, "", "", "", 1, "row", {"GetBooksMenuCatcher", "GetBooksMenu"}},
    };
    GetBooksPage p;
    ASSERT_TRUE(p.s);
    for (const Case& c : cases) {
        p.rows->assign(feed_rows(c.rows));
        p.s->set("empty_text", QString::fromUtf8(c.empty));
        p.s->set("status", QString::fromUtf8(c.status));
        p.s->set("search_label", QString::fromUtf8(c.search));
        p.s->set("page_count", c.page_count);
        p.s->set("menu_key", QString::fromUtf8(c.menu_key));
        p.s->process();
        EXPECT_EQ(p.parts(), c.parts) << c.what;
    }
    EXPECT_EQ(p.s->geometry("GetBooksEmpty"), QRectF());
    p.s->set("menu_key", QString());
    p.rows->assign({});
    p.s->set("empty_text", QStringLiteral("That catalogue answered with nothing on this page."));
    p.s->set("status", QStringLiteral("Fetching the feed. Leave this page to cancel."));
    p.s->set("search_label", QStringLiteral("Standard Ebooks"));
    p.s->process();
    EXPECT_EQ(p.s->geometry("GetBooksEmpty"), QRectF(67, 501, 1130, 200));
    EXPECT_EQ(p.s->geometry("GetBooksStatus"), QRectF(67, 1445, 1130, 104));
    // A server's sentence with a word of 300 letters and more than the two
    // lines hold: cut at the box's width, in two lines, the rest elided.
    p.s->set("status", QString(300, QLatin1Char('w')) + QString(" and more").repeated(40));
    p.s->process();
    EXPECT_LE(p.s->get("GetBooksStatus", "contentWidth").toDouble(), 1130);
    EXPECT_EQ(p.s->get("GetBooksStatus", "lineCount").toInt(), 2);
    EXPECT_TRUE(p.s->get("GetBooksStatus", "truncated").toBool());
    const QRectF search = p.s->geometry("GetBooksSearch");
    EXPECT_EQ(search.topLeft(), QPointF(67, 320));
    EXPECT_EQ(search.height(), 124);
    EXPECT_EQ(p.s->get("GetBooksSearch", "label").toString(), QStringLiteral("Search"));
    EXPECT_EQ(p.s->get("GetBooksSearch", "value").toString(), QStringLiteral("Standard Ebooks"));
    p.s->tap(120, 380);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"search"});
}

TEST(GetBooksPage, CatalogueRowsCarryTheirMenuStripFrom993AndShowOnlyTheHost) {
    GetBooksPage p;
    ASSERT_TRUE(p.s);
    p.rows->assign(catalogue_rows({{"Gutenberg", "https://www.gutenberg.org/ebooks.opds/"},
                                   {"Home shelf", "https://reader:s3cret@books.example.org:8443/opds?x=1"}}));
    p.s->process();
    // Two catalogues, "Add a catalogue", "Download".
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.s->geometry("GetBooksRow" + std::to_string(i)), QRectF(0, 441 + 120 * i, 1264, 120)) << i;
    EXPECT_FALSE(p.s->item("GetBooksRow4"));
    EXPECT_FALSE(p.has_part("GetBooksRow0", "ShelfRowRule"));
    EXPECT_TRUE(p.has_part("GetBooksRow1", "ShelfRowRule"));
    EXPECT_EQ(p.text_of("GetBooksRow0", "ShelfRowRight"), QStringLiteral("www.gutenberg.org"));
    EXPECT_EQ(p.text_of("GetBooksRow1", "ShelfRowRight"), QStringLiteral("books.example.org"));
    EXPECT_EQ(p.text_of("GetBooksRow2", "ShelfRowTitle"), QStringLiteral("Add a catalogue"));
    // The right column: 480 wide, ending at 1071 beside the dots, 1123 without.
    EXPECT_EQ(p.part("GetBooksRow1", "ShelfRowRight"), QRectF(1071 - 480, 561 + 38, 480, 48));
    EXPECT_DOUBLE_EQ(p.part("GetBooksRow3", "ShelfRowRight").right(), 1123);
    EXPECT_TRUE(p.has_part("GetBooksRow1", "ShelfRowDots"));
    EXPECT_FALSE(p.has_part("GetBooksRow2", "ShelfRowDots"));
    // Nothing of the credentials anywhere on the page.
    for (QQuickItem* i : p.s->root()->findChildren<QQuickItem*>())
        EXPECT_FALSE(i->property("text").toString().contains(QStringLiteral("s3cret")))
            << i->objectName().toStdString();

    p.s->tap(992, 561 + 60);
    p.s->tap(993, 561 + 60);
    p.s->tap(1250, 561 + 60);
    p.s->tap(1100, 801 + 60);  // "Download": no menu, the whole row opens it
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"row_tapped", "row_menu", "row_menu", "row_tapped"}));
    const auto& calls = p.s->log().calls();
    EXPECT_EQ(calls[0].args.value(0).toInt(), 1);
    EXPECT_EQ(calls[1].args.value(0).toInt(), 1);
    EXPECT_EQ(calls[3].args.value(0).toInt(), 3);
}

TEST(GetBooksPage, FeedEntriesShowTheirTwoDetailLinesAndThePagerFitsEightRowsOf120) {
    GetBooksPage p;
    ASSERT_TRUE(p.s);
    p.rows->assign(feed_rows(8));
    p.s->set("page_count", 5);
    p.s->set("page", 1);
    p.s->process();
    EXPECT_EQ(p.s->geometry("GetBooksRow7").y(), 441 + 840);
    EXPECT_EQ(p.text_of("GetBooksRow2", "ShelfRowSubtitle"), QStringLiteral("Writer 2"));
    EXPECT_EQ(p.text_of("GetBooksRow2", "ShelfRowRight"), QStringLiteral("EPUB"));
    QQuickItem* bar = p.s->item("GetBooksPager");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("list_top").toDouble(), 441);
    EXPECT_EQ(bar->property("row_height").toDouble(), 120);
    EXPECT_EQ(bar->property("rows").toInt(), 8);
    EXPECT_EQ(bar->property("top_limit").toDouble(), 444);
    EXPECT_EQ(bar->property("bottom_limit").toDouble(), 1445);
    // 441 - 68 is above 444: the up chevron inside the list's top; the
    // list's bottom 1401 + 69 passes 1445: the down one inside its end.
    EXPECT_EQ(bar->property("up_y").toDouble(), 441 + 51.5);
    EXPECT_EQ(bar->property("down_y").toDouble(), 1401 - 60);
    EXPECT_EQ(bar->property("page").toInt(), 1);
    // The down chevron asks for the next page; the page leaves `page` alone.
    p.s->tap(1193, 1401 - 60);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"paged"});
    EXPECT_EQ(p.s->log().last("paged").value(0).toInt(), 2);
    EXPECT_EQ(p.s->get("page").toInt(), 1);
}

TEST(GetBooksPage, AnOpenMenuTakesEveryTapButItsEntries) {
    GetBooksPage p;
    ASSERT_TRUE(p.s);
    p.rows->assign(catalogue_rows({{"Gutenberg", "https://www.gutenberg.org/ebooks.opds/"}}));
    p.menu->assign(entries({"Edit", "Remove"}));
    p.s->set("search_label", QStringLiteral("this catalogue"));
    p.s->set("page_count", 3);
    p.s->set("menu_key", QStringLiteral("row"));
    p.s->set("menu_x", 600.0);
    p.s->set("menu_y", 700.0);
    p.s->set("menu_width", 380.0);
    p.s->process();
    EXPECT_EQ(p.s->get("GetBooksMenu", "height").toDouble(), 18 + 91 * 2);
    p.s->tap(500, 501);    // a row
    p.s->tap(120, 380);    // Search
    p.s->tap(1193, 1000);  // the pager's track
    p.s->tap(100, 200);    // back
    EXPECT_EQ(p.s->log().names(),
              (std::vector<std::string>{"menu_closed", "menu_closed", "menu_closed", "menu_closed"}));
    p.s->log().clear();
    const QRectF box = p.s->geometry("GetBooksMenu");
    p.s->tap(box.x() + 150, box.y() + 9 + 91 + 45);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"menu_chosen"});
    EXPECT_EQ(p.s->log().last("menu_chosen").value(0).toInt(), 1);
}

// ---- apps ---------------------------------------------------------------------------

const char* const kAppsParts[] = {"AppsSortButton", "AppsOverflowDisc", "AppsEmptyTitle",  "AppsEmptyText",
                                  "AppsNoticeLine", "AppsPager",        "AppsMenuCatcher", "AppsMenu"};

struct AppsPage : Page<AppEntryRecord> {
    AppsPage()
        : Page("AppsPage", {"sort", "overflow", "row_tapped", "row_menu", "category_chosen", "paged", "menu_chosen",
                            "menu_closed"}) {}
    std::set<std::string> parts() const {
        std::set<std::string> out;
        for (const char* n : kAppsParts)
            if (s->item(n)) out.insert(n);
        return out;
    }
};

std::vector<AppEntryRecord> app_rows(int n) {
    std::vector<AppEntryRecord> out;
    for (int i = 0; i < n; ++i)
        out.push_back(AppEntryRecord{QStringLiteral("Line %1").arg(i), QStringLiteral("Tools"),
                                     QStringLiteral("1.%1").arg(i), QStringLiteral("App %1").arg(i), i % 17});
    return out;
}

TEST(AppsPage, EachPartExistsWhileItsConditionHolds) {
    struct Case {
        const char* what;
        int rows;
        const char* sort;
        const char* notice;
        int page_count;
        const char* menu_key;
        std::set<std::string> parts;
    };
    const Case cases[] = {
        {"no apps at all", 0, "Name", "", 1, "", {"AppsSortButton", "AppsEmptyTitle", "AppsEmptyText"}},
        {"a page of three", 5, "Name", "", 3, "", {"AppsSortButton", "AppsPager"}},
        {"no sort label, a notice", 2, "", "Could not open this app. Please try again.", 1, "", {"AppsNoticeLine"}},
        {"the sort menu", 2, "Name", "", 1, "sort", {"AppsSortButton", "AppsMenuCatcher", "AppsMenu"}},
        {"the overflow menu",
         2,
         "Name",
         "",
         1,
         "over",
         {"AppsSortButton", "AppsOverflowDisc", "AppsMenuCatcher", "AppsMenu"}},
        {"the tile style menu",
         2,
         "Name",
         "",
         1,
         "style",
         {"AppsSortButton", "AppsOverflowDisc", "AppsMenuCatcher", "AppsMenu"}},
        {"a row's menu", 2, "Name", "", 1, "row", {"AppsSortButton", "AppsMenuCatcher", "AppsMenu"}},
    };
    AppsPage p;
    ASSERT_TRUE(p.s);
    p.s->set("empty_title", QStringLiteral("No apps yet"));
    p.s->set("empty_text", QStringLiteral("Add apps is on the menu at the right of the row above."));
    for (const Case& c : cases) {
        p.rows->assign(app_rows(c.rows));
        p.s->set("sort_label", QString::fromUtf8(c.sort));
        p.s->set("notice", QString::fromUtf8(c.notice));
        p.s->set("page_count", c.page_count);
        p.s->set("menu_key", QString::fromUtf8(c.menu_key));
        p.s->process();
        EXPECT_EQ(p.parts(), c.parts) << c.what;
        const std::string key = c.menu_key;
        EXPECT_EQ(p.s->get("header_menu_open").toBool(), key == "over" || key == "style") << c.what;
        if (p.s->item("AppsSortButton")) {
            EXPECT_EQ(p.s->get("AppsSortButton", "open").toBool(), key == "sort") << c.what;
        }
    }
}

TEST(AppsPage, HeaderPartsStandInPlaceAndTheDotsTurnPaperOnTheDisc) {
    AppsPage p;
    ASSERT_TRUE(p.s);
    p.s->set("sort_label", QStringLiteral("Name"));
    p.s->set("notice", QStringLiteral("Could not open this app. Please try again."));
    p.s->set("empty_title", QStringLiteral("No apps yet"));
    p.s->set("empty_text", QStringLiteral("Add apps is on the menu at the right of the row above."));
    p.s->process();
    EXPECT_EQ(p.s->geometry("AppsHeadRule"), QRectF(67, 210, 1130, 1));
    EXPECT_EQ(p.s->geometry("AppsSortButton").topLeft(), QPointF(67, 206));
    EXPECT_EQ(p.s->geometry("AppsOverflowGlyph").topLeft(), QPointF(1144, 266));
    EXPECT_EQ(p.s->geometry("AppsOverflowOpener"), QRectF(1084, 211, 180, 120));
    EXPECT_EQ(p.s->geometry("AppsEmptyTitle").topLeft(), QPointF(67, 379.5));
    EXPECT_EQ(p.s->geometry("AppsEmptyText"), QRectF(67, 469.5, 1130, 120));
    EXPECT_EQ(p.s->geometry("AppsNoticeLine"), QRectF(67, 1493, 1130, 52));
    EXPECT_EQ(p.s->get("AppsOverflowGlyph", "tint").value<QColor>(), QColor("#000000"));
    p.s->set("menu_key", QStringLiteral("over"));
    p.s->process();
    EXPECT_EQ(p.s->geometry("AppsOverflowDisc"), QRectF(1124, 233, 72, 72));
    EXPECT_EQ(p.s->get("AppsOverflowGlyph", "tint").value<QColor>(), QColor("#FFFFFF"));
    p.s->render();
    EXPECT_TRUE(near(p.s->color(1124 + 10, 233 + 36), "#000000"));  // the disc
    EXPECT_TRUE(near(p.s->color(1144 + 3, 266 + 3), "#FFFFFF"));    // a dot on it
    p.s->set("menu_key", QString());
    p.s->tap(1200, 300);
    p.s->tap(120, 270);
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"overflow", "sort"}));
}

TEST(AppsPage, ChipsStandAtTheirPositionsAndAnEmptyLabelTakesNoRoomOrTap) {
    AppsPage p;
    ASSERT_TRUE(p.s);
    p.s->set("category_labels", QStringList{"All", "", "Tools", "Games", ""});
    p.s->set("category_positions", QVariantList{80, 170, 170, 300, 430});
    p.s->set("category_index", 2);
    p.s->process();
    EXPECT_EQ(p.s->geometry("Label0").x(), 80);
    EXPECT_EQ(p.s->geometry("Label2").x(), 170);
    EXPECT_EQ(p.s->geometry("Label3").x(), 300);
    EXPECT_FALSE(p.s->visible("Label1"));
    p.s->tap(300 + 20, 160);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"category_chosen"});
    EXPECT_EQ(p.s->log().last("category_chosen").value(0).toInt(), 3);
}

TEST(AppsPage, RowsSnapToWholePixelsAndTheirLabelsEndAt1123) {
    AppsPage p;
    ASSERT_TRUE(p.s);
    std::vector<AppEntryRecord> rows = app_rows(5);
    rows[1].tag = QString(60, QChar('W'));
    rows[2].tag = QString();
    p.rows->assign(rows);
    p.s->set("launching_index", 3);
    p.s->process();
    const int tops[] = {320, 562, 805, 1047, 1290};
    for (int i = 0; i < 5; ++i) {
        const std::string row = "AppEntry" + std::to_string(i);
        EXPECT_EQ(p.s->geometry(row), QRectF(0, tops[i], 1264, 242.5)) << row;
        EXPECT_EQ(p.has_part(row, "AppEntryRule"), i != 0) << row;
        QQuickItem* tile = p.s->item(row)->findChild<QQuickItem*>(QStringLiteral("AppEntryTile"));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->property("inverted").toBool(), i == 3) << row;
    }
    // Row 0 stands half a pixel up: its offsets are rounded on the page.
    EXPECT_EQ(p.part("AppEntry0", "AppEntryTile"), QRectF(88, 363, 124, 164));
    EXPECT_EQ(p.part("AppEntry1", "AppEntryTile").y(), 562 + 44);
    EXPECT_EQ(p.part("AppEntry1", "AppEntryTitle"), QRectF(232, 562 + 78, 551, 56));
    EXPECT_EQ(p.part("AppEntry0", "AppEntryTitle").y(), 397);
    EXPECT_EQ(p.part("AppEntry0", "AppEntryDots").topLeft(), QPointF(1091, 472));
    // A short tag ends at 1123 at its own width; a long one is cut at 340.
    const QRectF tag = p.part("AppEntry0", "AppEntryTag");
    EXPECT_DOUBLE_EQ(tag.right(), 1123);
    EXPECT_LT(tag.width(), 340);
    EXPECT_EQ(p.part("AppEntry1", "AppEntryTag"), QRectF(783, 601, 340, 48));
    EXPECT_EQ(p.part("AppEntry2", "AppEntryTag"), QRectF(1123, 805 + 38, 0, 48));
    EXPECT_DOUBLE_EQ(p.part("AppEntry0", "AppEntryNote").right(), 1123);
    EXPECT_EQ(p.text_of("AppEntry0", "AppEntryTitle"), QStringLiteral("App 0"));
    EXPECT_EQ(p.text_of("AppEntry0", "AppEntrySubtitle"), QStringLiteral("Line 0"));

    p.s->tap(992, 805 + 100);
    p.s->tap(993, 805 + 100);
    p.s->tap(1142, 805 + 100);
    p.s->tap(1144, 805 + 100);
    EXPECT_EQ(p.s->log().names(), (std::vector<std::string>{"row_tapped", "row_menu", "row_menu"}));
    EXPECT_EQ(p.s->log().last("row_menu").value(0).toInt(), 2);
    EXPECT_EQ(p.s->log().last("row_tapped").value(0).toInt(), 2);
}

TEST(AppsPage, ThePagerShowsThePageHeldWithinTheCountAndLeavesPageAlone) {
    AppsPage p;
    ASSERT_TRUE(p.s);
    p.rows->assign(app_rows(5));
    p.s->set("page_count", 3);
    struct {
        int page;
        int shown;
    } cases[] = {{5, 2}, {-1, 0}, {1, 1}};
    for (const auto& c : cases) {
        p.s->set("page", c.page);
        p.s->process();
        EXPECT_EQ(p.s->get("AppsPager", "page").toInt(), c.shown) << c.page;
        EXPECT_EQ(p.s->get("page").toInt(), c.page);
    }
    // The bar's own layout: five rows of 242.5 from 319.5.
    EXPECT_EQ(p.s->get("AppsPager", "list_top").toDouble(), 319.5);
    EXPECT_EQ(p.s->get("AppsPager", "rows").toInt(), 5);
    // A drag down the track from page 1 asks for the last page.
    const double top = p.s->get("AppsPager", "track_top").toDouble();
    const double length = p.s->get("AppsPager", "track_length").toDouble();
    p.s->drag(1193, top + length / 2, 1193, top + length - 2, 6);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"paged"});
    EXPECT_EQ(p.s->log().last("paged").value(0).toInt(), 2);
    EXPECT_EQ(p.s->get("page").toInt(), 1);
}

TEST(AppsPage, AnOpenMenuTakesEveryTapButItsEntries) {
    AppsPage p;
    ASSERT_TRUE(p.s);
    p.rows->assign(app_rows(5));
    p.menu->assign(entries({"Open", "Details", "Remove"}));
    p.s->set("sort_label", QStringLiteral("Name"));
    p.s->set("category_labels", QStringList{"All", "Reading", "Tools", "Games", "System"});
    p.s->set("category_positions", QVariantList{80, 170, 340, 470, 620});
    p.s->set("page_count", 3);
    p.s->set("menu_key", QStringLiteral("row"));
    p.s->set("menu_x", 700.0);
    p.s->set("menu_y", 900.0);
    p.s->process();
    EXPECT_EQ(p.s->get("AppsMenu", "height").toDouble(), 291);
    for (auto [x, y] :
         {std::pair{500.0, 600.0}, {1050.0, 600.0}, {100.0, 160.0}, {120.0, 270.0}, {1200.0, 270.0}, {1193.0, 1000.0}})
        p.s->tap(x, y);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>(6, "menu_closed"));
    p.s->log().clear();
    const QRectF box = p.s->geometry("AppsMenu");
    p.s->tap(box.x() + 150, box.y() + 9 + 91 * 2 + 45);
    EXPECT_EQ(p.s->log().names(), std::vector<std::string>{"menu_chosen"});
    EXPECT_EQ(p.s->log().last("menu_chosen").value(0).toInt(), 2);
}

// ---- manage books -----------------------------------------------------------------------

const char* const kManageParts[] = {"ManageNote", "ManageCardNotice", "ManageEmptyTitle", "ManageEmptyHint",
                                    "ManagePager"};

struct ManagePage : Page<ManageRowData> {
    ManagePage() : Page("ManageBooksPage", {"back", "row_tapped", "pencil_tapped", "bin_tapped", "paged"}, false) {}
    std::set<std::string> parts() const {
        std::set<std::string> out;
        for (const char* n : kManageParts)
            if (s->item(n)) out.insert(n);
        return out;
    }
    std::vector<int> shown_rows() const {
        std::vector<int> out;
        for (int i = 0; i < 40; ++i)
            if (s->item("ManageRow" + std::to_string(i))) out.push_back(i);
        return out;
    }
};

std::vector<ManageRowData> manage_rows(int n) {
    std::vector<ManageRowData> out;
    for (int i = 0; i < n; ++i)
        out.push_back(ManageRowData{QStringLiteral("%1 KB").arg(100 + i), QStringLiteral("Entry %1").arg(i), i % 3 == 1,
                                    i % 3 == 2});
    return out;
}

TEST(ManageBooksPage, DefaultsShowNoCardAndAnEmptyCardShowsItsTexts) {
    ManagePage p;
    ASSERT_TRUE(p.s);
    EXPECT_EQ(p.parts(), std::set<std::string>{"ManageCardNotice"});
    EXPECT_EQ(p.s->get("ManageHeader", "title").toString(), QStringLiteral("No card"));
    EXPECT_EQ(p.s->geometry("ManageCardNotice"), QRectF(64, 416, 1136, 200));
    EXPECT_TRUE(p.shown_rows().empty());
    p.s->set("card_present", true);
    p.s->process();
    EXPECT_EQ(p.parts(), (std::set<std::string>{"ManageEmptyTitle", "ManageEmptyHint"}));
    EXPECT_EQ(p.s->get("ManageHeader", "title").toString(), QStringLiteral("Manage books"));
    EXPECT_EQ(p.s->get("ManageEmptyTitle", "text").toString(), QStringLiteral("No books yet"));
    EXPECT_EQ(p.s->geometry("ManageEmptyTitle").topLeft(), QPointF(64, 396));
    EXPECT_EQ(p.s->geometry("ManageEmptyHint"), QRectF(64, 486, 1136, 120));
    p.rows->assign(manage_rows(1));
    p.s->set("note", QString(300, QChar('x')));
    p.s->process();
    EXPECT_EQ(p.parts(), std::set<std::string>{"ManageNote"});
    EXPECT_EQ(p.s->geometry("ManageRow0"), QRectF(0, 336, 1264, 136));
    EXPECT_EQ(p.s->geometry("ManageNote"), QRectF(64, 258, 1136, 52));
    EXPECT_EQ(p.s->get("ManageNote", "elide").toInt(), 1);  // Text.ElideRight
}

TEST(ManageBooksPage, AWindowOfEightRowsAtThePageHeldWithinTheCount) {
    ManagePage p;
    ASSERT_TRUE(p.s);
    p.s->set("card_present", true);
    p.rows->assign(manage_rows(20));
    p.s->set("page_count", 3);
    struct Case {
        int page;
        int first;
        int last;
    };
    for (const Case& c : {Case{1, 8, 15}, Case{5, 16, 19}, Case{-1, 0, 7}}) {
        p.s->set("page", c.page);
        p.s->process();
        std::vector<int> want;
        for (int i = c.first; i <= c.last; ++i) want.push_back(i);
        EXPECT_EQ(p.shown_rows(), want) << c.page;
        for (int i = c.first; i <= c.last; ++i)
            EXPECT_EQ(p.s->geometry("ManageRow" + std::to_string(i)).y(), 336 + 136 * (i - c.first)) << i;
        EXPECT_EQ(p.s->get("ManagePager", "page").toInt(), c.first / 8) << c.page;
        EXPECT_EQ(p.s->get("page").toInt(), c.page);
    }
    p.s->set("page", 1);
    p.s->process();
    EXPECT_EQ(p.s->geometry("ManageRow15").y(), 1288);
    // Element 8 stands first: its bin, pencil and entry report 8, its
    // neighbour below 9. (From x 1128 the pager lies over the rows.)
    p.s->tap(1011, 336 + 60);
    p.s->tap(1120, 336 + 60);
    p.s->tap(879, 336 + 60);
    p.s->tap(878, 472 + 60);
    EXPECT_EQ(p.s->log().names(),
              (std::vector<std::string>{"bin_tapped", "bin_tapped", "pencil_tapped", "row_tapped"}));
    for (const auto& call : p.s->log().calls())
        EXPECT_EQ(call.args.value(0).toInt(), call.name == "row_tapped" ? 9 : 8);
}

TEST(ManageBooksPage, ThePagerRaisesTheNextPageAndTheOwnerTurnsIt) {
    ManagePage p;
    ASSERT_TRUE(p.s);
    p.s->set("card_present", true);
    p.rows->assign(manage_rows(12));
    p.s->set("page_count", 1);
    p.s->process();
    EXPECT_FALSE(p.s->item("ManagePager"));
    p.s->set("page_count", 2);
    p.s->process();
    QQuickItem* bar = p.s->item("ManagePager");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("list_top").toDouble(), 336);
    EXPECT_EQ(bar->property("row_height").toDouble(), 136);
    EXPECT_EQ(bar->property("top_limit").toDouble(), 324);
    const double down = bar->property("down_y").toDouble();
    p.s->tap(1193, down);
    p.s->process();
    // The page changes nothing itself: the report carries the page.
    ASSERT_EQ(p.s->log().names(), (std::vector<std::string>{"paged"}));
    EXPECT_EQ(p.s->log().calls()[0].args.value(0).toInt(), 1);
    EXPECT_EQ(p.s->get("page").toInt(), 0);
    EXPECT_EQ(p.shown_rows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    p.s->set("page", 1);
    p.s->process();
    EXPECT_EQ(p.shown_rows(), (std::vector<int>{8, 9, 10, 11}));
}

TEST(ManageRow, IconsDetailWidthAndTheThreeTapAreas) {
    auto s = load(
        "Rectangle { width: 1264; height: 200; color: Style.ground\n"
        " property var entry: ({name: \"Dune\", detail: \"312 KB\", book: true, folder: true})\n"
        " ManageRow { objectName: \"row\"; row: parent.entry\n"
        "  onTapped: parent.objectName = \"tapped\"\n"
        "  onPencil_tapped: parent.objectName = \"pencil\"\n"
        "  onBin_tapped: parent.objectName = \"bin\" } }",
        1264, 200);
    ASSERT_TRUE(s);
    s->process();
    // Folder over book; one icon at a time.
    EXPECT_TRUE(s->item("ManageRowFolder"));
    EXPECT_FALSE(s->item("ManageRowBook"));
    EXPECT_EQ(s->geometry("ManageRowIcon"), QRectF(64, 40, 56, 56));
    EXPECT_EQ(s->geometry("ManageRowPencil"), QRectF(919, 42, 52, 52));
    EXPECT_EQ(s->geometry("ManageRowBin"), QRectF(1051, 42, 52, 52));
    EXPECT_EQ(s->geometry("ManageRowRule"), QRectF(64, 135, 1136, 1));
    EXPECT_EQ(s->geometry("ManageRowName"), QRectF(148, 42, 431, 52));
    const QRectF detail = s->geometry("ManageRowDetail");
    EXPECT_DOUBLE_EQ(detail.right(), 863);
    EXPECT_LT(detail.width(), 460);
    s->root()->setProperty(
        "entry",
        QVariantMap{{"name", "Notes"}, {"detail", QString(80, QChar('W'))}, {"book", false}, {"folder", false}});
    s->process();
    EXPECT_TRUE(s->item("ManageRowDocument"));
    EXPECT_FALSE(s->item("ManageRowFolder"));
    EXPECT_EQ(s->geometry("ManageRowDetail"), QRectF(403, 42, 460, 52));
    s->root()->setProperty("entry", QVariantMap{{"name", "Notes"}, {"detail", ""}, {"book", true}, {"folder", false}});
    s->process();
    EXPECT_TRUE(s->item("ManageRowBook"));
    EXPECT_EQ(s->geometry("ManageRowDetail"), QRectF(863, 42, 0, 52));
    struct {
        double x;
        const char* name;
    } taps[] = {{878, "tapped"}, {879, "pencil"}, {1011, "bin"}};
    for (const auto& t : taps) {
        s->root()->setObjectName(QString());
        s->tap(t.x, 60);
        EXPECT_EQ(s->root()->objectName(), QString::fromUtf8(t.name)) << t.x;
    }
    s->root()->setObjectName(QString());
    s->tap(1143, 60);
    EXPECT_EQ(s->root()->objectName(), QString());
    s->render();
    EXPECT_TRUE(near(s->color(600, 135), "#CDCDCD"));
    DarkMode dark;
    s->render();
    EXPECT_TRUE(near(s->color(600, 135), "#323232"));
    EXPECT_TRUE(near(s->color(600, 10), "#000000"));
}

}  // namespace
}  // namespace velmar_launcher::widgets_test
