// The sheets and dialogs over the window: the two details hosts, the
// collection chooser, the delete question, the entry dialogs and the
// collection name dialog with the keyboard their fields bring, typed into
// through velmar-ui's real keyboard layout.
#include <string>
#include <vector>

#include <QGlyphRun>
#include <QQuickItem>
#include <QRawFont>
#include <QTextLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "screen.h"
#include "window/theme.h"
#include "typist.h"
#include "window_items.h"

namespace {

using session_test::q;
using session_test::SessionScreen;
using session_test::tap_item;
using session_test::Typist;
using session_test::window_rect;
using velmar_launcher::ui::BookRow;
using velmar_launcher::ui::MainWindow;
using velmar_launcher::ui::Theme;
using Strings = std::vector<std::string>;

// A named item under `parent` in the drawn tree (repeated and loaded items
// hang there, not under their QObject parent); null when there is none.
QQuickItem* under(QQuickItem* parent, const QString& name) {
    // A null parent is passed on as null, so lookups can be nested, as in under(screen.item(tab),
    // ...). The result can therefore be null too, and whoever follows it has to know that the item
    // is there.
    if (!parent) return nullptr;
    for (QQuickItem* child : parent->childItems()) {
        // The search goes depth first and the first match ends it. Names such as DetailsTabLabel
        // occur once in each tab, so callers pass the tab as `parent` to say which one they mean.
        if (child->objectName() == name) return child;
        if (QQuickItem* found = under(child, name)) return found;
    }
    return nullptr;
}

// ---- details -------------------------------------------------------------

TEST(DetailsHosts, TheAppSheetReadsOpenAndMyAppsTheBookSheetItsOwnValues) {
    SessionScreen screen;
    auto& w = screen.window();
    // The app host puts the id into the sheet's title and the title into its second line, so the
    // two setters read the other way round from the properties checked below. The number becomes
    // the glyph.
    w.set_app_details_id(q("velmar-chess"));
    w.set_app_details_title(q("Chess against GNU Chess"));
    w.set_app_details_number(7);
    QQuickItem* app = screen.item("AppDetailsSheet");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->property("action_label").toString(), q("Open"));
    EXPECT_EQ(app->property("header").toString(), q("My Apps"));
    EXPECT_EQ(app->property("title").toString(), q("velmar-chess"));
    EXPECT_EQ(app->property("subtitle").toString(), q("Chess against GNU Chess"));
    EXPECT_EQ(app->property("glyph").toInt(), 7);
    EXPECT_FALSE(app->property("has_cover").toBool());

    // The app's id stays set here, so both sheets are live while the book's values are checked.
    // Neither host may read the other's: the glyph is 7 on the app sheet and -1 on the book sheet.
    w.set_details_title(q("Anna Karenina"));
    w.set_details_author(q("Leo Tolstoy"));
    w.set_details_has_cover(true);
    w.set_details_tab(q("details"));
    QQuickItem* book = screen.item("BookDetailsSheet");
    ASSERT_NE(book, nullptr);
    EXPECT_EQ(book->property("action_label").toString(), q("Read now"));
    EXPECT_EQ(book->property("header").toString(), q("My Library"));
    EXPECT_EQ(book->property("glyph").toInt(), -1);
    EXPECT_EQ(book->property("subtitle").toString(), q("Leo Tolstoy"));
    EXPECT_TRUE(book->property("has_cover").toBool());
    EXPECT_EQ(book->property("tab").toString(), q("details"));
}

TEST(DetailsHosts, TheBooksCoverIsFittedIntoItsFrameAnAppShowsItsTile) {
    SessionScreen screen;
    auto& w = screen.window();
    // Far taller than it is wide, and one flat grey. Stretching, cropping and fitting whole would
    // each put that grey at different points of the frame, which the samples further down tell
    // apart.
    QImage cover(100, 300, QImage::Format_RGB32);
    cover.fill(QColor(64, 64, 64));
    w.set_details_cover(cover);
    w.set_details_has_cover(true);
    // An app with a glyph shows its tile; with none, the empty cover frame.
    w.set_app_details_number(3);
    w.set_app_details_id(q("velmar-chess"));
    EXPECT_TRUE(screen.exists("DetailsAppTile"));
    EXPECT_FALSE(screen.exists("DetailsCoverFrame"));
    EXPECT_EQ(screen.item("DetailsAppTile")->property("app_kind").toInt(), 3);
    EXPECT_EQ(window_rect(screen, "DetailsAppTile"), QRectF(25 + 55, 25 + 110, 285, 377));
    // -1 stands for no glyph and 3 for a real one. The tile and the cover frame replace each
    // other, so one of the two items is gone, not just hidden.
    w.set_app_details_number(-1);
    EXPECT_FALSE(screen.exists("DetailsAppTile"));
    EXPECT_TRUE(screen.exists("ThumbGlyph"));  // the frame's placeholder, the app binds no cover
    EXPECT_FALSE(screen.exists("ThumbCover"));
    // The app sheet has just fallen back to the cover frame, which goes by the same name as the
    // book sheet's. It is closed first so that the lookups below can only find the book's frame.
    w.set_app_details_id({});

    w.set_details_title(q("Emma"));
    EXPECT_EQ(window_rect(screen, "DetailsCoverFrame"), QRectF(25 + 55, 25 + 110, 285, 377));
    screen.render();
    // The middle of the frame in window coordinates: 80 + 142.5 = 222.5 across and 135 + 188.5 =
    // 323.5 down, half of 285 by 377 from its corner.
    const double cx = 25 + 55 + 142.5, cy = 25 + 110 + 188.5;
    EXPECT_NEAR(screen.grey_at_window(cx, cy), 64, 4);
    // Fitted whole: 375 high inside the frame line, 125 wide, in the middle.
    EXPECT_NEAR(screen.grey_at_window(cx - 55, cy), 64, 4);
    // The 100 by 300 cover grows by 1.25 to 125 by 375, so it reaches 62.5 to each side of the
    // middle. A point 55 out is still cover, and one 70 out is already the white of the frame.
    EXPECT_EQ(screen.grey_at_window(cx - 70, cy), 255);
    w.set_details_has_cover(false);
    EXPECT_TRUE(screen.exists("ThumbGlyph"));
    EXPECT_FALSE(screen.exists("ThumbCover"));
}

TEST(DetailsSheet, TheChosenTabIsBoldAndUnderlinedAndShowsItsBlock) {
    SessionScreen screen;
    auto& w = screen.window();
    Strings chosen;
    w.on_details_tab_chosen([&](QString t) { chosen.push_back(t.toStdString()); });
    w.set_details_synopsis(q("A young woman of Highbury arranges everybody's marriages."));
    w.set_details_facts({q("Author"), q("Format"), q("Size")});
    // One text fewer than there are labels. The rows are counted by the labels, so this is allowed
    // and the last row has an empty value.
    w.set_details_fact_texts({q("Jane Austen"), q("EPUB")});
    w.set_details_title(q("Emma"));
    // Bold and underlined are read from the items inside one tab. Both tabs are asked each time,
    // so that a tab left marked after the other was chosen is noticed as well.
    auto bold = [&](const char* tab) {
        return under(screen.item(tab), q("DetailsTabLabel"))->property("font").value<QFont>().bold();
    };
    auto underlined = [&](const char* tab) { return under(screen.item(tab), q("DetailsTabUnderline"))->isVisible(); };
    // No tab key has been written yet. The window starts out on the synopsis tab, which is not the
    // same as an empty key: that one chooses no tab, as the loop at the end shows.
    EXPECT_TRUE(bold("DetailsTab0") && underlined("DetailsTab0"));
    EXPECT_FALSE(bold("DetailsTab1") || underlined("DetailsTab1"));
    ASSERT_TRUE(screen.exists("DetailsSynopsis"));
    EXPECT_FALSE(screen.exists("DetailsFacts"));
    EXPECT_EQ(window_rect(screen, "DetailsSynopsis"), QRectF(25 + 45, 25 + 870, 1124, 690));
    EXPECT_EQ(window_rect(screen, "DetailsRule"), QRectF(25 + 45, 25 + 826, 1124, 1));

    // The strip: the first tab at the strip's start, the second 42 after
    // it, each as wide as its label; the bold label is the wider.
    const QRectF first = window_rect(screen, "DetailsTab0");
    const QRectF second = window_rect(screen, "DetailsTab1");
    EXPECT_EQ(first.topLeft(), QPointF(25 + 45, 25 + 760));
    EXPECT_DOUBLE_EQ(second.x(), first.right() + 42);
    EXPECT_DOUBLE_EQ(first.height(), 60);
    // Kept from while the second tab is not chosen. Once it is bold its width has to exceed this,
    // which shows that the tab is measured again with the bold label.
    const double regular_width = second.width();

    // A tap on "Details" reports its key and changes nothing by itself,
    // also from 20 below the label and 21 beside it.
    screen.tap(second.right() + 20, second.bottom() + 19);
    EXPECT_EQ(chosen, Strings{"details"});
    EXPECT_TRUE(screen.exists("DetailsSynopsis"));
    screen.tap(first.x() - 20, first.center().y());
    EXPECT_EQ(chosen, (Strings{"details", "synopsis"}));

    // The key changes the sheet only when it is written to the window, which this line does in
    // place of the logic. The two taps above merely raised callbacks, and the synopsis stayed.
    w.set_details_tab(q("details"));
    EXPECT_FALSE(screen.exists("DetailsSynopsis"));
    ASSERT_TRUE(screen.exists("DetailsFacts"));
    EXPECT_TRUE(bold("DetailsTab1") && underlined("DetailsTab1"));
    EXPECT_FALSE(bold("DetailsTab0") || underlined("DetailsTab0"));
    EXPECT_GT(window_rect(screen, "DetailsTab1").width(), regular_width);
    QQuickItem* underline = under(screen.item("DetailsTab1"), q("DetailsTabUnderline"));
    // Measured again, because the tab has grown with its bold label and the rectangle taken
    // earlier no longer fits. The underline starts 13 to the left of the tab and is 26 wider, so
    // it overhangs equally on both sides. It runs from 845 to 851 down the window, where the rule
    // begins.
    const QRectF tab = window_rect(screen, "DetailsTab1");
    EXPECT_EQ(underline->mapRectToItem(w.root(), QRectF(0, 0, underline->width(), underline->height())),
              QRectF(tab.x() - 13, tab.y() + 60, tab.width() + 26, 6));

    // Any other key, the empty one too: no block, no tab chosen.
    for (const char* other : {"", "Details", "facts"}) {
        w.set_details_tab(q(other));
        EXPECT_FALSE(screen.exists("DetailsSynopsis") || screen.exists("DetailsFacts")) << other;
        EXPECT_FALSE(bold("DetailsTab0") || bold("DetailsTab1") || underlined("DetailsTab0") ||
                     underlined("DetailsTab1"))
            << other;
    }
}

TEST(DetailsSheet, FactRowsFollowTheLabelsAndOverflowTheBlock) {
    SessionScreen screen;
    auto& w = screen.window();
    QList<QString> labels;
    for (int i = 0; i < 8; ++i) labels.push_back(QString::fromStdString("Label " + std::to_string(i)));
    w.set_details_facts(labels);
    w.set_details_fact_texts({q("one"), q("two"), q("three")});
    w.set_details_tab(q("details"));
    w.set_details_title(q("Emma"));
    QQuickItem* facts = screen.item("DetailsFacts");
    ASSERT_NE(facts, nullptr);
    // Looks the row up again at each call. When the labels are replaced at the end of the test the
    // rows change with them, and a pointer kept from before could be stale.
    auto row = [&](int i) { return under(facts, QString::fromStdString("DetailsFact" + std::to_string(i))); };
    auto part = [&](int i, const char* name) { return under(row(i), q(name)); };
    ASSERT_NE(row(7), nullptr);
    // Eight labels make the rows 0 to 7, so the row after the last must not exist. Together with
    // the check before it this pins the count without counting.
    EXPECT_EQ(row(8), nullptr);
    // The eighth row starts 630 down and ends 30 below the 690 block,
    // drawn all the same.
    EXPECT_EQ(row(7)->mapRectToItem(w.root(), QRectF(0, 0, 1124, 90)), QRectF(25 + 45, 25 + 870 + 630, 1124, 90));
    // Row 7 ends at 630 + 90 = 720 in a block 690 high. With clipping on, its lowest 30 would be
    // cut off even though its rectangle stayed the same.
    EXPECT_FALSE(facts->clip());
    EXPECT_EQ(part(1, "DetailsFactLabel")->property("text").toString(), q("Label 1"));
    EXPECT_EQ(part(2, "DetailsFactValue")->property("text").toString(), q("three"));
    // Three values were given, for the rows 0 to 2. A row past the end of that list shows an empty
    // value and keeps its label.
    EXPECT_EQ(part(3, "DetailsFactValue")->property("text").toString(), QString());
    EXPECT_EQ(part(0, "DetailsFactValue")->x(), 380);
    EXPECT_EQ(part(0, "DetailsFactLabel")->property("font").value<QFont>().pixelSize(), 30);
    EXPECT_EQ(part(0, "DetailsFactValue")->property("font").value<QFont>().pixelSize(), 42);
    // More values than labels: the rows follow the labels alone.
    w.set_details_facts({q("Author")});
    // One label now stands against three values, and row 1 has to go. The values were not written
    // again, so row 0 still pairs with "one".
    EXPECT_EQ(row(1), nullptr);
    EXPECT_EQ(part(0, "DetailsFactValue")->property("text").toString(), q("one"));
}

TEST(DetailsSheet, LongTitlesStayOnOneLineAndALongSynopsisEndsInAnEllipsis) {
    SessionScreen screen;
    auto& w = screen.window();
    std::string synopsis;
    // 200 sentences of 30 characters make 6000, far more than the block holds, so the text must be
    // cut for height and not merely wrapped.
    for (int i = 0; i < 200; ++i) synopsis += "Happy families are all alike. ";
    w.set_details_synopsis(QString::fromStdString(synopsis));
    // Sixty wide letters without a blank offer no place to break a line between words, so the
    // second line can only be elided.
    w.set_details_author(QString(60, QChar(u'W')));
    w.set_details_title(q("Анна Каренина, роман в восьми частях, с эпилогом и примечаниями"));
    screen.render();
    QQuickItem* title = screen.item("DetailsTitle");
    EXPECT_TRUE(title->property("truncated").toBool());
    EXPECT_EQ(title->property("lineCount").toInt(), 1);
    EXPECT_TRUE(screen.item("DetailsSubtitle")->property("truncated").toBool());
    QQuickItem* text = screen.item("DetailsSynopsis");
    EXPECT_TRUE(text->property("truncated").toBool());
    // The synopsis may wrap, unlike the title. The lines that remain have to fit into the 690 of
    // the block, so the ellipsis belongs on the last line that fits.
    EXPECT_GT(text->property("lineCount").toInt(), 1);
    EXPECT_LE(text->property("contentHeight").toReal(), 690);
}

TEST(DetailsHosts, BothOpenTheBookSheetLiesAboveAndTakesTheTaps) {
    SessionScreen screen;
    auto& w = screen.window();
    // One list collects the callbacks of both sheets. A tap that reached the covered sheet as well
    // would add an entry, and the comparison of the whole list would fail.
    Strings raised;
    w.on_close_library_sheet([&] { raised.push_back("close_library_sheet"); });
    w.on_close_app_details([&] { raised.push_back("close_app_details"); });
    w.on_open_selected_book([&] { raised.push_back("open_selected_book"); });
    w.on_open_app_from_details([&] { raised.push_back("open_app_from_details"); });
    w.on_details_tab_chosen([&](QString t) { raised.push_back("details_tab_chosen " + t.toStdString()); });
    w.on_app_details_tab_chosen([&](QString t) { raised.push_back("app_details_tab_chosen " + t.toStdString()); });
    w.set_app_details_id(q("velmar-notes"));
    w.set_details_title(q("Emma"));
    // The position in this list is taken for the stacking: the app sheet has to come before the
    // book sheet, which lies above it. The taps that follow check the same by behaviour.
    const auto live = screen.live_slots();
    const auto app_at = std::find(live.begin(), live.end(), "AppDetailsSheet");
    const auto book_at = std::find(live.begin(), live.end(), "BookDetailsSheet");
    ASSERT_TRUE(app_at != live.end() && book_at != live.end());
    EXPECT_LT(app_at, book_at);
    // The panel starts at 25 in both directions, so 10, 10 is on the frame around it. A tap there
    // closes the upper sheet, the book's, and leaves the app's alone.
    screen.tap(10, 10);  // the frame
    tap_item(screen, "DetailsActionArea");
    // The signal is raised on the sheet item itself, so this checks the way from the sheet to the
    // window's callback whatever the tabs' touch areas are.
    QMetaObject::invokeMethod(screen.item("BookDetailsSheet"), "tab_chosen", Q_ARG(QString, q("details")));
    EXPECT_EQ(raised, (Strings{"close_library_sheet", "open_selected_book", "details_tab_chosen details"}));
    raised.clear();
    // The book sheet gone, the app sheet answers for itself.
    w.set_details_title({});
    screen.tap(1064 + 70, 10 + 65);  // the close area of the card
    tap_item(screen, "DetailsActionArea");
    QMetaObject::invokeMethod(screen.item("AppDetailsSheet"), "tab_chosen", Q_ARG(QString, q("synopsis")));
    EXPECT_EQ(raised, (Strings{"close_app_details", "open_app_from_details", "app_details_tab_chosen synopsis"}));
}

TEST(DetailsHosts, ClosedAndOpenedAgainTheSheetIsBuiltAfreshFromTheWindow) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_details_title(q("Emma"));
    QQuickItem* first = screen.item("BookDetailsSheet");
    ASSERT_NE(first, nullptr);
    // setProperty with a name the item does not declare leaves a dynamic property on this one
    // object. That marks it better than its address would, since a new item may be given the
    // address of a deleted one.
    first->setProperty("left_here", true);
    w.set_details_title({});
    EXPECT_FALSE(screen.exists("BookDetailsSheet"));
    // Written while no sheet is there to receive it. The next sheet has to pick it up from the
    // window when it is built, so the state lives in the window and not in the sheet.
    w.set_details_tab(q("details"));
    w.set_details_title(q("Persuasion"));
    QQuickItem* again = screen.item("BookDetailsSheet");
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->property("left_here").toBool());
    EXPECT_EQ(again->property("tab").toString(), q("details"));
}

TEST(DetailsSheet, GreekCyrillicAndChineseTitlesFindTheirGlyphs) {
    SessionScreen screen;
    auto& w = screen.window();
    // The title in its serif, the second line in its sans: every character
    // has a real glyph, from the face itself or a Noto face standing in for
    // it, never the missing-glyph box; and ink reaches the glass.
    const char* titles[] = {"Ἡ Ὀδύσσεια", "Война и мир", "紅樓夢", "吾輩は猫である"};
    for (const char* t : titles) {
        w.set_details_title(q(t));
        w.set_details_author(q(t));
        for (const char* name : {"DetailsTitle", "DetailsSubtitle"}) {
            QQuickItem* item = screen.item(name);
            ASSERT_NE(item, nullptr);
            // Lays the same text out a second time with the font taken from the item, since the
            // item does not give out its glyphs. The layout follows the item's font and would not
            // notice another text shown in it.
            QTextLayout layout(q(t), item->property("font").value<QFont>());
            layout.beginLayout();
            layout.createLine();
            layout.endLayout();
            int glyphs = 0;
            for (const QGlyphRun& run : layout.glyphRuns()) {
                for (quint32 index : run.glyphIndexes()) {
                    EXPECT_NE(index, 0u) << t << " in " << name << " (" << run.rawFont().familyName().toStdString()
                                         << ")";
                    ++glyphs;
                }
            }
            // Without this a layout that gave no glyphs would pass, because the loops above would
            // have nothing to check.
            EXPECT_GT(glyphs, 0) << t;
        }
        screen.render();
        int ink = 0;
        // Every second point of an area 300 by 60 where the title stands, 150 times 30 samples.
        // More than 20 of them have to be dark, which a few stray pixels would not reach.
        for (int x = 370; x < 370 + 300; x += 2)
            for (int y = 110; y < 170; y += 2) ink += screen.grey_at_window(25 + x, 25 + y) < 128;
        EXPECT_GT(ink, 20) << t;
    }
}

// ---- the collection chooser ----------------------------------------------

std::vector<BookRow> book_rows(int n) {
    // The even rows are marked: of three rows these are 0 and 2. Tests rely on this to find a
    // marked row at 0 and a plain one at 1.
    std::vector<BookRow> rows;
    for (int i = 0; i < n; ++i) {
        BookRow r;
        r.title = q("Book ") + QString::number(i);
        r.subtitle = q("Author ") + QString::number(i);
        r.marked = i % 2 == 0;
        rows.push_back(r);
    }
    return rows;
}

TEST(Chooser, RowsStandOneUnderTheOtherWithTheirMarks) {
    SessionScreen screen;
    auto& w = screen.window();
    // The rows are written first and the collection's name after them, because a name that is not
    // empty is what brings the sheet up. Writing an empty name takes it away again.
    w.set_chooser_rows(book_rows(6));
    w.set_chooser_collection(q("Russians"));
    for (int i = 0; i < 6; ++i) {
        // Row 0 starts at 280 of the panel and each row is 150 high, so row 5 starts at 280 + 750
        // = 1030 and ends at 1180. The 25 is where the panel begins in the window.
        const std::string row = "ChooserRow" + std::to_string(i);
        EXPECT_EQ(window_rect(screen, row), QRectF(25, 25 + 280 + 150 * i, 1214, 150)) << row;
    }
    // Six rows end at 1180 of the panel.
    EXPECT_EQ(window_rect(screen, "ChooserRow5").bottom(), 25 + 1180);
    QQuickItem* marked = screen.item("ChooserRow0");
    QQuickItem* plain = screen.item("ChooserRow1");
    // Goes through QObject children, not through the drawn tree as the function `under` does,
    // which the parameter of that name hides in here. It asks whether the mark exists at all, so a
    // check that is merely hidden would still count.
    auto has = [](QQuickItem* under, const char* name) {
        const auto found = under->findChildren<QQuickItem*>(q(name));
        return !found.isEmpty();
    };
    EXPECT_TRUE(has(marked, "ChooserRowCheck"));
    EXPECT_FALSE(has(marked, "ChooserRowPlus"));
    EXPECT_TRUE(has(plain, "ChooserRowPlus"));
    EXPECT_FALSE(has(plain, "ChooserRowCheck"));
    // The logic writes the row again: its mark follows.
    auto rows = book_rows(6);
    rows[1].marked = true;
    w.set_chooser_rows(rows);
    // The row is fetched anew and not through `plain`, since writing the rows again may put new
    // items in the place of the old ones.
    EXPECT_TRUE(has(screen.item("ChooserRow1"), "ChooserRowCheck"));
}

TEST(Chooser, ThePageControlsFollowThePage) {
    // `page` counts from 0 and the text from 1. The flags say whether the two page controls are
    // there at all, not whether they are greyed.
    struct Case {
        int page, count;
        bool previous, next;
        const char* text;
    };
    // Previous needs a page above 0, and next needs one more page below the count. The last two
    // cases do not fit together on purpose: page 0 of 0 has neither control, and page 4 of 3 can
    // only go back. The text follows the numbers as they are given, without clamping.
    const Case cases[] = {
        {0, 1, false, false, "Page 1 of 1"}, {0, 3, false, true, "Page 1 of 3"},  {1, 3, true, true, "Page 2 of 3"},
        {2, 3, true, false, "Page 3 of 3"},  {0, 0, false, false, "Page 1 of 0"}, {4, 3, true, false, "Page 5 of 3"},
    };
    SessionScreen screen;
    auto& w = screen.window();
    w.set_chooser_collection(q("Russians"));
    for (const Case& c : cases) {
        w.set_chooser_page(c.page);
        w.set_chooser_page_count(c.count);
        EXPECT_EQ(screen.exists("ChooserPreviousArea"), c.previous) << c.page << "/" << c.count;
        EXPECT_EQ(screen.exists("ChooserNextArea"), c.next) << c.page << "/" << c.count;
        EXPECT_EQ(screen.item("ChooserPageText")->property("text").toString(), q(c.text));
        // The text's right edge stays at 1159 of the panel.
        EXPECT_NEAR(window_rect(screen, "ChooserPageText").right(), 25 + 1159, 1e-9);
    }
    // A page count too wide for 320 is cut there and elided.
    w.set_chooser_page_count(2147483647);
    EXPECT_EQ(window_rect(screen, "ChooserPageText"), QRectF(25 + 1159 - 320, 25 + 180, 320, 50));
    EXPECT_TRUE(screen.item("ChooserPageText")->property("truncated").toBool());
}

TEST(Chooser, EveryTapReachesTheCollectionLogicAndTheSheetChangesNothing) {
    SessionScreen screen;
    auto& w = screen.window();
    Strings raised;
    w.on_chooser_paged([&](int p) { raised.push_back("paged " + std::to_string(p)); });
    w.on_chooser_book_toggled([&](int r) { raised.push_back("toggled " + std::to_string(r)); });
    w.on_chooser_done([&] { raised.push_back("done"); });
    w.on_close_collection_editor([&] { raised.push_back("cancel"); });
    w.set_chooser_rows(book_rows(3));
    // The middle one of three pages, so that both page controls exist and can be tapped.
    w.set_chooser_page(1);
    w.set_chooser_page_count(3);
    w.set_chooser_collection(q("Russians"));
    // The two page taps report 0 and then 2. Both count from page 1, because the first tap only
    // asked for a page: had the sheet turned by itself, the second would have reported 1.
    screen.tap(25 + 75, 25 + 1290 + 75);            // previous
    screen.tap(25 + 225, 25 + 1290 + 75);           // next
    screen.tap(25 + 600, 25 + 280 + 150 * 2 + 75);  // row 2
    // Where a fifth row would stand, though there are three. The panel takes the tap without
    // reporting a row, so no index past the end reaches the logic.
    screen.tap(25 + 600, 25 + 280 + 150 * 4 + 75);  // the panel under the rows
    screen.tap(25 + 984 + 105, 25 + 1470 + 45);     // Save
    screen.tap(25 + 754 + 105, 25 + 1470 + 45);     // Cancel
    // The frame counts as Cancel, hence two "cancel" entries at the end of the list. Save reports
    // "done" and leaves the sheet open like the rest.
    screen.tap(10, 900);                            // the grey frame
    EXPECT_EQ(raised, (Strings{"paged 0", "paged 2", "toggled 2", "done", "cancel", "cancel"}));
    EXPECT_EQ(w.model()->get_chooser_page(), 1);
    EXPECT_EQ(w.get_chooser_collection(), q("Russians"));
    // The logic closes it.
    w.set_chooser_collection({});
    EXPECT_FALSE(screen.exists("CollectionChooserSheet"));
}

TEST(Chooser, LongTextsStayOnTheirLineAndDarkModeSwapsAllButTheFrame) {
    SessionScreen screen;
    auto& w = screen.window();
    auto rows = book_rows(1);
    rows[0].title = q("The Strange Case of Dr Jekyll and Mr Hyde and Other Tales of Terror, Complete and Unabridged");
    w.set_chooser_rows(rows);
    w.set_chooser_message(q("Could not save the collection. Please try again."));
    w.set_chooser_collection(
        q("A collection whose name is far longer than any panel of this sheet could ever show on "
          "one line, however small its letters are set"));
    // All three have to stay on one line and end in an ellipsis. The message is far shorter than
    // the other two, so its space must be narrower than theirs.
    for (const char* name : {"ChooserTitle", "ChooserRowTitle", "ChooserMessage"}) {
        QQuickItem* text = screen.item(name);
        ASSERT_NE(text, nullptr) << name;
        EXPECT_TRUE(text->property("truncated").toBool()) << name;
        EXPECT_EQ(text->property("lineCount").toInt(), 1) << name;
    }
    // A point of the window with the grey expected there in the light and in the dark mode. The
    // same points are read twice, so a difference comes from the colours alone.
    struct Spot {
        double x, y;
        int light, dark;
    };
    const Spot spots[] = {
        {10, 10, 77, 77},                        // the frame
        {25 + 600, 25 + 1000, 255, 0},           // the panel
        {25 + 754 + 4, 25 + 1470 + 4, 225, 30},  // Cancel's fill
        {25 + 40 + 500, 25 + 245.5, 110, 145},   // the rule
    };
    // Greys within what the panel's 16-bit pixels keep of them.
    screen.render();
    for (const Spot& s : spots) EXPECT_NEAR(screen.grey_at_window(s.x, s.y), s.light, 5) << s.x << "," << s.y;
    // The mode is switched while the sheet is open, so what is already built has to change its
    // colours. The picture is rendered again before it is read.
    Theme::get(w).set_dark_mode(true);
    screen.render();
    for (const Spot& s : spots) EXPECT_NEAR(screen.grey_at_window(s.x, s.y), s.dark, 5) << s.x << "," << s.y;
    Theme::get(w).set_dark_mode(false);
}

// ---- the delete question -------------------------------------------------

TEST(DeleteDialog, ThePanelItsTitleAndItsTaps) {
    SessionScreen screen;
    auto& w = screen.window();
    Strings raised;
    w.on_keep_book([&] { raised.push_back("keep"); });
    w.on_delete_book([&] { raised.push_back("delete"); });
    // The title is the name of the file and also what opens the dialog: it is there as long as the
    // title is not empty.
    w.set_opening_title(q("emma.epub"));
    ASSERT_TRUE(screen.exists("BookDeleteDialog"));
    EXPECT_EQ(window_rect(screen, "DeletePanel"), QRectF(192, 560, 880, 520));
    EXPECT_EQ(screen.item("DeletePanel")->property("radius").toDouble(), 12.0);
    EXPECT_EQ(window_rect(screen, "DeleteButton"), QRectF(232, 900, 380, 120));
    EXPECT_EQ(window_rect(screen, "KeepButton"), QRectF(652, 900, 380, 120));
    EXPECT_EQ(screen.item("DeleteTitle")->property("text").toString(), q("Delete this file?"));
    // The flag changes "file" to "folder" in a dialog that is already open, so the title must
    // follow the flag and not be settled when the dialog is built.
    w.set_opening_flag(true);
    EXPECT_EQ(screen.item("DeleteTitle")->property("text").toString(), q("Delete this folder?"));

    // The buttons end at 900 + 120 = 1020 and the panel at 560 + 520 = 1080, so 1050 hits bare
    // panel. It must report nothing, while a tap outside the panel counts as keeping the book. The
    // first "keep" in the list comes from there.
    screen.tap(632, 1050);  // the panel under the buttons
    screen.tap(300, 300);   // outside the panel
    tap_item(screen, "DeleteArea");
    tap_item(screen, "KeepArea");
    EXPECT_EQ(raised, (Strings{"keep", "delete", "keep"}));
    EXPECT_EQ(w.get_opening_title(), q("emma.epub"));  // it decides nothing
    raised.clear();
    w.set_opening_title({});
    EXPECT_FALSE(screen.exists("BookDeleteDialog"));
    // The list was emptied before the title was, so this shows that a dialog closed by the logic
    // raises neither "keep" nor "delete".
    EXPECT_TRUE(raised.empty());
}

TEST(DeleteDialog, ANameTooLongForTwoLinesIsElidedAndNothingElseMoves) {
    struct Case {
        const char* name;
        int lines;
        bool elided;
    };
    // One line, exactly two, more than two, and a name without blanks. The last has to break
    // inside the word to fill its second line, where wrapping at blanks alone would leave it on
    // one.
    const Case cases[] = {
        {"emma.epub", 1, false},
        {"The Strange Case of Dr Jekyll and Mr Hyde.epub", 2, false},
        {"The Strange Case of Dr Jekyll and Mr Hyde, with the Merry Men and Other Tales and Fables.epub", 2, true},
        {"a_file_name_without_a_single_blank_that_runs_on_and_on_past_two_lines_of_the_panel.epub", 2, true},
    };
    SessionScreen screen;
    auto& w = screen.window();
    // The shortest name gives the positions to compare with. Every longer name must leave the
    // warning and the buttons there, because the name's box stays 108 high whether one line fills
    // it or two.
    w.set_opening_title(q("x"));
    const QRectF warning = window_rect(screen, "DeleteWarning");
    const QRectF keep = window_rect(screen, "KeepButton");
    for (const Case& c : cases) {
        w.set_opening_title(q(c.name));
        QQuickItem* name = screen.item("DeleteName");
        EXPECT_EQ(name->property("lineCount").toInt(), c.lines) << c.name;
        EXPECT_EQ(name->property("truncated").toBool(), c.elided) << c.name;
        EXPECT_EQ(window_rect(screen, "DeleteName"), QRectF(232, 692, 800, 108));
        EXPECT_EQ(window_rect(screen, "DeleteWarning"), warning);
        EXPECT_EQ(window_rect(screen, "KeepButton"), keep);
    }
    // A name is shown as it is, never as markup.
    w.set_opening_title(q("<b>bold</b>.epub"));
    EXPECT_EQ(screen.item("DeleteName")->property("textFormat").toInt(), 0);  // Text.PlainText
}

TEST(DeleteDialog, DarkModeSwapsInkPaperAndTheWarningsGrey) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_opening_title(q("emma.epub"));
    QQuickItem* dialog = screen.item("BookDeleteDialog");
    struct Spot {
        double x, y;
        int light, dark;
    };
    // Black and white are compared exactly here. The warning's grey is read from its colour
    // instead, as thin letters would give no pixel of the pure tone.
    const Spot spots[] = {
        {632, 1050, 255, 0},           // the panel
        {193, 800, 0, 255},            // its border
        {232 + 10, 900 + 10, 0, 255},  // Delete's face
        {652 + 10, 900 + 60, 255, 0},  // Keep's face
    };
    screen.render();
    for (const Spot& s : spots) EXPECT_EQ(screen.grey_at_window(s.x, s.y), s.light) << s.x << "," << s.y;
    EXPECT_EQ(qGray(screen.item("DeleteWarning")->property("color").value<QColor>().rgb()), 110);
    Theme::get(w).set_dark_mode(true);
    screen.render();
    for (const Spot& s : spots) EXPECT_EQ(screen.grey_at_window(s.x, s.y), s.dark) << s.x << "," << s.y;
    EXPECT_EQ(qGray(screen.item("DeleteWarning")->property("color").value<QColor>().rgb()), 145);
    // Still the same item: changing the mode recolours the open dialog and does not build a new
    // one, which would lose whatever state the dialog holds.
    EXPECT_EQ(screen.item("BookDeleteDialog"), dialog);
    Theme::get(w).set_dark_mode(false);
}

// ---- entry dialogs and the collection name -------------------------------

// A dialog's field is its row both ways, or (carries) opens with its row's
// text, holds what is typed and hands it over with the accept.
struct Dialog {
    const char* slot;
    // Plain function pointers, which lambdas without captures convert to. The window is passed in
    // at each call, so the table can be shared by tests that each make their own.
    void (*open)(MainWindow&, bool);
    QString (*text)(MainWindow&);
    void (*set_text)(MainWindow&, QString);
    bool carries = false;
};
// The order matters: one test pairs this table by index with the texts it expects, and another
// picks the entries 0 and 4. A new dialog in between shifts both.
const Dialog kDialogs[] = {
    {"PlaceEntryDialog", [](MainWindow& w, bool o) { w.set_place_entry_open(o); },
     [](MainWindow& w) { return w.model()->get_place_entry_text(); },
     [](MainWindow& w, QString t) { w.set_place_entry_text(t); }, true},
    {"CatalogueFormDialog", [](MainWindow& w, bool o) { w.set_catalogue_form_open(o); },
     [](MainWindow& w) { return w.model()->get_catalogue_form_text(); },
     [](MainWindow& w, QString t) { w.set_catalogue_form_text(t); }, true},
    {"CloudFolderDialog", [](MainWindow& w, bool o) { w.set_cloud_folder_entry_open(o); },
     [](MainWindow& w) { return w.model()->get_cloud_folder_entry_text(); },
     [](MainWindow& w, QString t) { w.set_cloud_folder_entry_text(t); }, true},
    {"SyncFormDialog", [](MainWindow& w, bool o) { w.set_sync_form_open(o); },
     [](MainWindow& w) { return w.model()->get_sync_form_text(); },
     [](MainWindow& w, QString t) { w.set_sync_form_text(t); }, true},
    {"CollectionNameDialog", [](MainWindow& w, bool o) { w.set_collection_entry_open(o); },
     [](MainWindow& w) { return w.model()->get_collection_entry_text(); },
     // The logic opens the name with its cursor at the name's end.
     [](MainWindow& w, QString t) {
         // The cursor goes to the window as a count of UTF-8 bytes, not of characters. "Zur" gives
         // 3 either way, but a single accented letter can give 2.
         w.set_collection_entry_text(t);
         w.set_collection_entry_mode(static_cast<int>(t.toUtf8().size()));
     },
     true},
};

// Records what the dialogs raise. The callbacks keep the address of this object, so it has to stay
// where it was made for as long as the window may call them.
struct Answers {
    Strings raised;
    Strings edits;  // the catalogue form's, each with the field's text
    explicit Answers(MainWindow& w) {
        w.on_place_entry_cancelled([this] { raised.push_back("place cancel"); });
        w.on_place_entry_accepted([this](QString t) { raised.push_back("place accept " + t.toStdString()); });
        w.on_catalogue_form_cancelled([this] { raised.push_back("catalogue cancel"); });
        w.on_catalogue_form_accepted([this](QString t) { raised.push_back("catalogue accept " + t.toStdString()); });
        // Kept apart from `raised`, since an edit comes with each key. In the same list it would
        // hide that typing raises neither an accept nor a cancel.
        w.on_catalogue_form_edited([this](QString t) { edits.push_back(t.toStdString()); });
        w.on_cloud_folder_entry_cancelled([this] { raised.push_back("cloud cancel"); });
        w.on_cloud_folder_entry_accepted([this](QString t) { raised.push_back("cloud accept " + t.toStdString()); });
        w.on_sync_form_cancelled([this] { raised.push_back("sync cancel"); });
        w.on_sync_form_accepted([this](QString t) { raised.push_back("sync accept " + t.toStdString()); });
        w.on_collection_entry_cancelled([this] { raised.push_back("name cancel"); });
        w.on_collection_entry_accepted([this](QString t) { raised.push_back("name accept " + t.toStdString()); });
    }
    // Hands the entries over and leaves the list empty, so each check sees just what was raised
    // since the one before.
    Strings take() { return std::exchange(raised, {}); }
};

QQuickItem* field_of(SessionScreen& screen, const Dialog& d) {
    // The name dialog calls its field differently from the four entry dialogs. The result is null
    // while the dialog is closed, and a field found before closing must be looked up again after
    // opening.
    return screen.item(std::string(d.slot) == "CollectionNameDialog" ? "RenameField" : "EntryField");
}

// What the dialog holds as typed: its row, or its field when it carries.
QString typed(SessionScreen& screen, const Dialog& d) {
    return d.carries ? field_of(screen, d)->property("text").toString() : d.text(screen.window());
}

TEST(EntryDialogs, EachTypedThroughTheRealKeyboardLayoutAndAcceptedByItsActionKey) {
    const char* accepted[] = {"place accept Bern ", "catalogue accept Bern ", "cloud accept Bern ", "sync accept Bern ",
                              "name accept Bern "};
    // Each dialog gets a window of its own, so no text, focus or callback of one can help the next
    // to pass.
    for (std::size_t i = 0; i < std::size(kDialogs); ++i) {
        const Dialog& d = kDialogs[i];
        SessionScreen screen;
        auto& w = screen.window();
        Answers answers(w);
        Typist typist(screen);
        // The terminal page shows the keyboard without any field. On the library page it has to
        // come from the dialog's field taking the focus, which is what the checks below are after.
        w.set_current_page(q("library"));
        d.open(w, true);
        ASSERT_TRUE(screen.exists(d.slot));
        ASSERT_TRUE(w.get_text_input_active()) << d.slot;
        ASSERT_TRUE(screen.exists("ScreenKeyboard")) << d.slot;
        // A capital, a blank and a digit, so that more than the plain letter keys is used. The
        // Backspace afterwards removes the digit and leaves the blank, and the accept must hand
        // that blank over untrimmed.
        ASSERT_TRUE(typist.type("Bern 3")) << d.slot;
        EXPECT_EQ(typed(screen, d), q("Bern 3")) << d.slot;
        ASSERT_TRUE(typist.tap_kind(velmar_ui::keyboard::Kind::Backspace)) << d.slot;
        EXPECT_EQ(typed(screen, d), q("Bern ")) << d.slot;
        EXPECT_EQ(answers.take(), Strings{}) << d.slot;
        if (std::string(d.slot) == "CatalogueFormDialog") {
            // Seven edits for seven keys: six characters typed and one Backspace. Each carries the
            // whole text as it is after the key, so the last one equals the fifth.
            EXPECT_EQ(answers.edits, (Strings{"B", "Be", "Ber", "Bern", "Bern ", "Bern 3", "Bern "}));
        }
        ASSERT_TRUE(typist.tap_action());
        EXPECT_EQ(answers.take(), Strings{accepted[i]}) << d.slot;
        // The dialog stays until the logic closes it.
        EXPECT_TRUE(screen.exists(d.slot));
    }
}

TEST(EntryDialogs, TheTextIsTheWindowsBothWaysAndOutlivesTheDialog) {
    for (const Dialog& d : kDialogs) {
        if (d.carries) continue;
        SessionScreen screen;
        auto& w = screen.window();
        Answers answers(w);
        Typist typist(screen);
        d.set_text(w, q("Zur"));
        w.set_collection_entry_mode(3);  // the name's cursor starts after it
        d.open(w, true);
        QQuickItem* field = screen.item(std::string(d.slot) == "CollectionNameDialog" ? "RenameField" : "EntryField");
        ASSERT_NE(field, nullptr) << d.slot;
        EXPECT_EQ(field->property("text").toString(), q("Zur")) << d.slot;
        ASSERT_TRUE(typist.type("ich"));
        EXPECT_EQ(d.text(w), q("Zurich")) << d.slot;
        // The logic's write replaces the field, and typing edits that.
        d.set_text(w, q("Bern"));
        EXPECT_EQ(field->property("text").toString(), q("Bern")) << d.slot;
        under(field, q("TextFieldInput"))->setProperty("cursorPosition", 4);
        ASSERT_TRUE(typist.type("e"));
        EXPECT_EQ(d.text(w), q("Berne")) << d.slot;
        // Closed from outside: no callback, the keyboard goes with the focus.
        d.open(w, false);
        EXPECT_FALSE(screen.exists(d.slot));
        EXPECT_FALSE(w.get_text_input_active()) << d.slot;
        EXPECT_FALSE(screen.exists("ScreenKeyboard")) << d.slot;
        EXPECT_EQ(answers.take(), Strings{}) << d.slot;
        // Opened again without a new text: the text of last time.
        d.open(w, true);
        field = screen.item(std::string(d.slot) == "CollectionNameDialog" ? "RenameField" : "EntryField");
        EXPECT_EQ(field->property("text").toString(), q("Berne")) << d.slot;
    }
}

TEST(EntryDialogs, ACarryingFieldOpensWithItsRowAndHandsWhatIsTypedToTheAccept) {
    for (const Dialog& d : kDialogs) {
        if (!d.carries) continue;
        SessionScreen screen;
        auto& w = screen.window();
        Answers answers(w);
        Typist typist(screen);
        // The text is written before the dialog opens, since the field takes its row's text at
        // that moment.
        d.set_text(w, q("Zur"));
        d.open(w, true);
        QQuickItem* field = field_of(screen, d);
        ASSERT_NE(field, nullptr) << d.slot;
        EXPECT_EQ(field->property("text").toString(), q("Zur")) << d.slot;
        ASSERT_TRUE(typist.type("ich"));
        EXPECT_EQ(field->property("text").toString(), q("Zurich")) << d.slot;
        EXPECT_EQ(d.text(w), q("Zur")) << d.slot;  // nothing written back
        // The logic's write replaces the field, and typing edits that.
        d.set_text(w, q("Bern"));
        EXPECT_EQ(field->property("text").toString(), q("Bern")) << d.slot;
        // The cursor is put after the last letter by hand, because the logic's write replaced the
        // text under it. The "e" then goes to the end and gives "Berne", wherever that write left
        // the cursor.
        under(field, q("TextFieldInput"))->setProperty("cursorPosition", 4);
        ASSERT_TRUE(typist.type("e"));
        EXPECT_EQ(field->property("text").toString(), q("Berne")) << d.slot;
        // Closed from outside: no callback, the keyboard goes with the focus.
        d.open(w, false);
        EXPECT_FALSE(screen.exists(d.slot));
        EXPECT_FALSE(w.get_text_input_active()) << d.slot;
        EXPECT_EQ(answers.take(), Strings{}) << d.slot;
        // Opened again: its row's text, the logic's last word.
        d.open(w, true);
        field = field_of(screen, d);
        // "Bern" and not "Berne": the "e" lived in the field and went with the closed dialog,
        // while the row kept what the logic wrote last. Text that is not accepted is dropped.
        EXPECT_EQ(field->property("text").toString(), q("Bern")) << d.slot;
        ASSERT_TRUE(typist.type("s"));
        ASSERT_TRUE(typist.tap_action());
        const Strings raised = answers.take();
        ASSERT_EQ(raised.size(), 1u) << d.slot;
        // The dialogs begin their entry with different words, so the search starts at " accept".
        // It has to hold the row's text with the new "s" behind it, which also shows that the
        // cursor started at the end.
        EXPECT_NE(raised[0].find(" accept Berns"), std::string::npos) << raised[0];
    }
}

TEST(EntryDialogs, TapsOutsideThePanelReachNothingBeneathAndTheFieldHasTheFocus) {
    SessionScreen screen;
    auto& w = screen.window();
    Answers answers(w);
    Strings menus;
    w.on_library_menu_toggled([&](QString key, float, float) { menus.push_back(key.toStdString()); });
    w.set_library_at_top(true);
    w.set_library_filter_label(q("All"));
    w.set_current_page(q("library"));
    ASSERT_TRUE(screen.exists("LibraryFilterButton"));
    // Measured while the page is free. The tap that follows is the counter-check: the button does
    // answer at this point, so silence under a dialog comes from the dialog.
    const QPointF filter = middle_of(screen, "LibraryFilterButton");
    screen.tap(filter.x(), filter.y());
    ASSERT_EQ(menus, Strings{"filter"});  // the page takes it while nothing lies over it
    menus.clear();
    // One dialog of each of the two layouts: the entry dialog and the name dialog, whose buttons
    // stand higher.
    for (const Dialog& d : {kDialogs[0], kDialogs[4]}) {
        d.open(w, true);
        const bool rename = std::string(d.slot) == "CollectionNameDialog";
        EXPECT_TRUE(under(screen.item(rename ? "RenameField" : "EntryField"), q("TextFieldInput"))->hasActiveFocus())
            << d.slot;
        // Outside the panel a tap is swallowed and does not cancel, unlike on the delete question
        // or the chooser. What has been typed cannot be lost by a tap beside the panel.
        screen.tap(filter.x(), filter.y());     // the scrim
        screen.tap(192 + 440, 300 + 110);       // the panel between the title and the field
        screen.tap(192 + 440, 300 + 400 - 90);  // the panel under the message line
        EXPECT_EQ(menus, Strings{}) << d.slot;
        EXPECT_EQ(answers.take(), Strings{}) << d.slot;
        EXPECT_TRUE(screen.exists(d.slot));
        // The buttons, each to its own callback only.
        const double buttons_y = 300 + (rename ? 318 : 408) + 60;
        screen.tap(192 + 40 + 190, buttons_y);
        screen.tap(192 + 460 + 190, buttons_y);
        // Nothing was typed, yet the accept is raised all the same with an empty text, so an entry
        // ends right after "accept " and its blank. Judging an empty text is left to the logic.
        EXPECT_EQ(answers.take(),
                  rename ? (Strings{"name cancel", "name accept "}) : (Strings{"place cancel", "place accept "}))
            << d.slot;
        d.open(w, false);
    }
}

TEST(EntryDialogs, DarkModeSwapsInkAndPaperOnBothSheets) {
    SessionScreen screen;
    auto& w = screen.window();
    struct Spot {
        double x, y;
        int light, dark;
    };
    // Window points: the panel at (192, 300); the field's frame at (40, 140)
    // in it; Cancel at (40, buttons), the action at (460, buttons).
    for (const double buttons : {408.0, 318.0}) {
        const bool rename = buttons == 318.0;
        if (rename)
            w.set_collection_entry_open(true);
        else
            w.set_place_entry_open(true);
        const Spot spots[] = {
            {192 + 440, 300 + 110, 255, 0},                // the panel
            {192 + 1, 300 + 200, 0, 255},                  // its border
            {192 + 40 + 1, 300 + 180, 0, 255},             // the field's frame
            {192 + 40 + 10, 300 + buttons + 10, 255, 0},   // Cancel's face
            {192 + 460 + 10, 300 + buttons + 10, 0, 255},  // the action's face
        };
        screen.render();
        for (const Spot& s : spots)
            EXPECT_EQ(screen.grey_at_window(s.x, s.y), s.light) << rename << " " << s.x << "," << s.y;
        Theme::get(w).set_dark_mode(true);
        screen.render();
        for (const Spot& s : spots)
            EXPECT_EQ(screen.grey_at_window(s.x, s.y), s.dark) << rename << " " << s.x << "," << s.y;
        // Back to light before the next dialog, whose first readings expect the light colours.
        // Both dialogs are then closed, whichever was open, so that they never lie over each
        // other.
        Theme::get(w).set_dark_mode(false);
        w.set_place_entry_open(false);
        w.set_collection_entry_open(false);
    }
}

TEST(EntryDialogs, TitlesMessagesAndTheActionLabel) {
    SessionScreen screen;
    auto& w = screen.window();
    // The items are looked up at each call, because the dialogs use the same names for them and
    // are opened one after another in this test.
    auto title = [&] { return screen.item("EntryTitle")->property("text").toString(); };
    auto action = [&] { return screen.item("EntryActionLabel")->property("text").toString(); };
    auto message_shown = [&] { return screen.item("EntryMessage")->isVisible(); };

    w.set_place_entry_open(true);
    EXPECT_EQ(title(), q("Which town?"));  // nothing sets it
    EXPECT_EQ(action(), q("Go"));          // before the logic writes the label
    EXPECT_FALSE(message_shown());
    w.set_weather_search_message(q("Searching..."));
    EXPECT_TRUE(message_shown());
    EXPECT_EQ(screen.item("EntryMessage")->property("text").toString(), q("Searching..."));
    // The dialog's button takes its label from the keyboard's action key, so the two name the same
    // action. Until that label is written the button says "Go".
    w.set_keyboard_action_label(q("Search"));
    EXPECT_EQ(action(), q("Search"));
    w.set_place_entry_open(false);

    w.set_catalogue_form_title(q("Edit catalogue address"));
    w.set_catalogue_form_open(true);
    EXPECT_EQ(title(), q("Edit catalogue address"));
    // The weather search's message is still set from above and must not turn up here: a dialog
    // shows its own message or none.
    EXPECT_FALSE(message_shown());
    w.set_catalogue_form_open(false);

    w.set_cloud_folder_entry_open(true);
    EXPECT_EQ(title(), q("Cloud folder path"));
    // The message here is a fixed hint and shows without anything being set, unlike the other
    // dialogs' messages.
    EXPECT_TRUE(message_shown());
    EXPECT_EQ(screen.item("EntryMessage")->property("text").toString(), q("Leave empty to use the account root."));
    w.set_cloud_folder_entry_open(false);

    w.set_sync_form_prompt(q("Which sync server?"));
    w.set_sync_form_error(q("That is not an address."));
    w.set_sync_form_open(true);
    EXPECT_EQ(title(), q("Which sync server?"));
    EXPECT_EQ(screen.item("EntryMessage")->property("text").toString(), q("That is not an address."));
}

TEST(EntryDialogs, ThePasswordIsNeverDrawnAndEachEditSeesTheNewText) {
    SessionScreen screen;
    auto& w = screen.window();
    Typist typist(screen);
    std::vector<QString> seen;
    // The logic's handler: one bullet a character of the text it is given.
    w.on_sync_form_edited([&](QString text) {
        seen.push_back(text);
        w.set_sync_form_echo(QString(text.size(), QChar(0x2022)));
    });
    w.set_sync_form_prompt(q("What password?"));
    w.set_sync_form_secret(true);
    w.set_sync_form_open(true);
    ASSERT_TRUE(typist.type("pw9"));
    EXPECT_EQ(w.model()->get_sync_form_text(), q(""));  // the password stays in the field
    EXPECT_EQ(seen, (std::vector<QString>{q("p"), q("pw"), q("pw9")}));
    QQuickItem* input = under(screen.item("EntryField"), q("TextFieldInput"));
    ASSERT_NE(input, nullptr);
    // The input itself shows nothing at all, not even bullets, while it holds the password. What
    // can be seen is the mask, a separate item with the echo as its text.
    EXPECT_EQ(input->property("displayText").toString(), QString());
    QQuickItem* mask = screen.item("TextFieldMask");
    ASSERT_TRUE(mask && mask->isVisible());
    EXPECT_EQ(mask->property("text").toString(), QString(3, QChar(0x2022)));
    // Nothing of the typed text reaches the glass: the field's box holds
    // the same pixels whatever the password is.
    screen.render();
    const QImage with_pw9 = screen.image();
    w.set_sync_form_text(q("zzzzzz"));
    // Held at three bullets although the text is now six characters long. With the mask equal in
    // both pictures, a difference in the box could come only from the text itself.
    w.set_sync_form_echo(QString(3, QChar(0x2022)));
    screen.render();
    const QImage other = screen.image();
    const double s = screen.scale();
    // The field's box in pixels of the picture: the panel at 192, 300 plus the field at 40, 140 in
    // it, times the scale. At a scale of 0.5 it would lie at 116, 220 and measure 400 by 48.
    const QRect field_box(static_cast<int>((192 + 40) * s), static_cast<int>((300 + 140) * s),
                          static_cast<int>(800 * s), static_cast<int>(96 * s));
    EXPECT_EQ(with_pw9.copy(field_box), other.copy(field_box));
    // The user name is shown as typed.
    w.set_sync_form_secret(false);
    // The same input shows its text as soon as the secret is off, so what was hidden was the
    // display and the text had been there throughout.
    EXPECT_EQ(input->property("displayText").toString(), q("zzzzzz"));
    EXPECT_FALSE(screen.exists("TextFieldMask"));
}

TEST(CollectionNameDialog, TitleActionAndWhereTheCursorStarts) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_collection_entry_open(true);
    QQuickItem* sheet = screen.item("CollectionNameDialog");
    ASSERT_NE(sheet, nullptr);
    // Before the session writes a title: the window's own, by the folder flag.
    EXPECT_EQ(screen.item("RenameTitle")->property("text").toString(), q("Rename this file"));
    EXPECT_EQ(screen.item("RenameActionLabel")->property("text").toString(), q("Go"));
    EXPECT_FALSE(screen.item("RenameMessage")->isVisible());
    w.set_collection_entry_open(false);

    struct Case {
        const char* name;
        int bytes;
        int cursor;
    };
    // The length the session writes counts bytes; the cursor lands after
    // the same characters, and never past the end.
    const Case cases[] = {{"", 0, 0},         {"Poems", 5, 5}, {"\u00c9", 2, 1}, {"Zo\u00eb", 4, 3},
                          {"Zo\u00eb", 3, 2}, {"Po", 40, 2},   {"Po", -3, 0}};
    for (const Case& c : cases) {
        w.set_collection_entry_title(c.bytes == 0 ? q("Create collection") : q("Rename collection"));
        w.set_collection_entry_text(q(c.name));
        // Written before the dialog opens, as this is where the cursor starts. Each case closes
        // the dialog again, so the next one opens with its own text and count.
        w.set_collection_entry_mode(c.bytes);
        w.set_collection_entry_open(true);
        sheet = screen.item("CollectionNameDialog");
        ASSERT_NE(sheet, nullptr);
        // The sheet passes the count on as it got it, in bytes and out of range if need be.
        // Turning it into a place among the characters happens below it, and the next check reads
        // the outcome.
        EXPECT_EQ(sheet->property("cursor_position").toInt(), c.bytes) << c.name;
        QQuickItem* input = under(screen.item("RenameField"), q("TextFieldInput"));
        EXPECT_EQ(input->property("cursorPosition").toInt(), c.cursor) << c.name;
        EXPECT_TRUE(input->hasActiveFocus()) << c.name;
        EXPECT_EQ(screen.item("RenameTitle")->property("text").toString(),
                  c.bytes == 0 ? q("Create collection") : q("Rename collection"));
        w.set_collection_entry_open(false);
    }
    w.set_collection_entry_message(q("A collection needs a name."));
    w.set_collection_entry_open(true);
    EXPECT_TRUE(screen.item("RenameMessage")->isVisible());
}

// ---- the keyboard --------------------------------------------------------

TEST(Keyboard, TheBandRunsFromItsTopToTheFootWithALineAlongItsEdge) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("terminal"));  // the keyboard shows there without a field
    ASSERT_TRUE(screen.exists("ScreenKeyboard"));
    EXPECT_EQ(window_rect(screen, "KeyboardBand"), QRectF(0, 1040, 1264, 640));
    EXPECT_EQ(window_rect(screen, "KeyboardLine"), QRectF(0, 1040, 1264, 1));
    // A tap in the band that misses every key stays off what lies beneath
    // (here the navigation bar's Home).
    screen.tap(158, 1553 + 60);
    EXPECT_EQ(w.get_current_page(), q("terminal"));
    screen.render();
    // The line is one unit thick, so 1040.5 is its middle. Sixty further down is plain white band,
    // so the grey belongs to the line and not to the band.
    EXPECT_NEAR(screen.grey_at_window(600, 1040.5), 0xCD, 2);
    EXPECT_EQ(screen.grey_at_window(600, 1100), 255);
}

TEST(Keyboard, AKeysIndexReachesTheWindowsCallback) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<int> tapped;
    w.on_keyboard_key_tapped([&](int key) { tapped.push_back(key); });
    // The layout is made here once more and handed to the window as its rows. The index a key
    // reports is its position in this list, so the test and the window count alike.
    const auto caps = velmar_ui::keyboard::Keyboard::make("Go").caps();
    std::vector<velmar_ui::toolkit::KeyCap> rows;
    for (const auto& cap : caps) rows.push_back(velmar_ui::toolkit::key_cap_of(cap, false));
    w.set_keyboard_rows(rows);
    w.set_current_page(q("terminal"));
    // The first key, one further on and the last, which would show an index that is off by one at
    // either end.
    for (int key : {0, 5, static_cast<int>(caps.size()) - 1}) {
        const auto& box = caps[static_cast<std::size_t>(key)].touch;
        // Taps the middle of the key's touch box and not of its drawn one. The layout keeps the
        // two apart, and a finger is judged by the first.
        screen.tap(box.x + box.width / 2.0, box.y + box.height / 2.0);
    }
    EXPECT_EQ(tapped, (std::vector<int>{0, 5, static_cast<int>(caps.size()) - 1}));
    // Drawn where the layout puts them, with their labels.
    const auto& first = caps[0].drawn;
    EXPECT_EQ(window_rect(screen, "Key0").size(), QSizeF(0, 0));  // the cell sits at the origin
    QQuickItem* face = screen.item("Key0")->findChild<QQuickItem*>(q("KeyFace"));
    ASSERT_NE(face, nullptr);
    // The drawn box less a margin of 6 on the left and right and 7 above and below, hence 12 off
    // the width and 14 off the height. The cell has no size of its own, so the face is what shows
    // where the key stands.
    EXPECT_EQ(face->mapRectToItem(w.root(), QRectF(0, 0, face->width(), face->height())),
              QRectF(first.x + 6, first.y + 7, first.width - 12, first.height - 14));
}

}  // namespace
