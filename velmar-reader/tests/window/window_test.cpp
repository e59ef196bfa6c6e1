// The reader window: its defaults, the children its conditions make, the
// page's touch order, the batch that publishes, the derived placements and
// the ink-and-paper switch, rendered headless through the toolkit host.
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QSignalSpy>

#include "view/pages.h"
#include "velmar_ui/panel/frame.h"
#include "window/appearance.h"
#include "window_fixture.h"

namespace velmar_reader::readerui::testing {
namespace {

// The bookmark corner, the progress track and fill, the look-up card's chevron and its single-page
// bar and rule, and the sheets' paging bar. The card's parts are in the set although the card is
// hidden: the set tells what exists, not what is seen.
const std::set<int> kDefaultChildren = {0, 5, 6, 30, 36, 37, 49};

// Pins down the state other tests start from: the full-frame first repaint, the default children
// and the property defaults. A changed default shows up here first.
TEST_F(WindowTest, BeforeAnyPublishTheWindowIsWhiteWithTheDefaultChildren) {
    EXPECT_EQ(w().root()->width(), kWidth);
    EXPECT_EQ(w().root()->height(), kHeight);
    const auto damage = render();
    EXPECT_EQ(damage.bounds, (velmar_ui::frame::Rect{0, 0, kWidth, kHeight}));
    // White, but for the reading-progress track (its flag defaults to
    // true): one ink row 17 above the bottom edge, with no fill; and for the
    // sheets' paging bar, whose flag defaults to true too (its chevrons,
    // track and thumb around x 1167, from y 248 to 1601).
    for (std::size_t i = 0; i < frame_.size(); ++i) {
        const std::size_t x = i % kWidth, y = i / kWidth;
        // Leaves out the paging bar's box, columns 1140 to 1194 and rows 248 to 1600, whose
        // chevrons and thumb are not worth spelling out pixel by pixel.
        if (x >= 1140 && x < 1195 && y >= 248 && y < 1601) continue;
        // Row 1663 (1680 - 17) is black across the full width, and the remaining rows are white.
        const std::uint16_t want = y == kHeight - 17 ? 0x0000 : 0xFFFF;
        ASSERT_EQ(frame_[i], want) << "pixel " << x << "," << y;
    }
    // This point lies in the box the loop skipped, so the bar's presence needs its own check.
    EXPECT_EQ(pixel(1166, 900), 0x0000);  // the paging bar's track
    EXPECT_EQ(children(), kDefaultChildren);
    // The card frame is there but hidden, with its children inside.
    ASSERT_NE(item("LookupCardFrame"), nullptr);
    // The frame exists whether or not a card is open; only its visibility changes. That is why it
    // is asked for by name and has no number in the list.
    EXPECT_FALSE(item("LookupCardFrame")->isVisible());
    EXPECT_FALSE(w().get_note_open());
    EXPECT_FALSE(w().get_show_keyboard());
    EXPECT_EQ(w().get_settings_page_text(), QStringLiteral("Page 1 of 2"));
    EXPECT_EQ(w().get_details_page_text(), QStringLiteral("Page 1 of 1"));
    EXPECT_EQ(w().get_battery_level(), -1);
    // With -1 there is no next dictionary and child 33 is missing from the default set; a later
    // case sets 1 and child 33 appears.
    EXPECT_EQ(w().get_dict_next(), -1);
    EXPECT_EQ(w().get_adv_divider_x(), 530.0f);
}

// One row of the table below: the two properties that choose the chrome and its panels, and the
// child numbers expected from them.
struct ChildCase {
    const char* what;
    bool bars;
    const char* panel;
    std::set<int> expected;
};

// Takes the base by value, so the shared constants stay untouched and numbers already in it are
// not doubled.
std::set<int> with(std::set<int> base, std::initializer_list<int> more) {
    base.insert(more);
    return base;
}

// Showing the bars is more than an addition: the bookmark corner and the progress track and fill
// (0, 5, 6) go away. The clock text (7) and the back-to-page button (19) are missing because their
// texts are empty by default.
const std::set<int> kChrome = {1, 2, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 20, 21, 22, 23, 30, 36, 37, 49};

TEST_F(WindowTest, BarsAndOpenPanelChooseTheChildren) {
    // The table separates two kinds of panel. The rotate, light, font and face-list sheets belong
    // to the chrome, and "facelist" with the bars hidden makes nothing; "advfacelist" and
    // "margins" make their sheets with the bars closed. "facelist" also keeps the font sheet under
    // it, which gives 26 and 27 together.
    const std::vector<ChildCase> cases = {
        {"bars hidden", false, "", kDefaultChildren},
        {"bars shown", true, "", kChrome},
        {"rotation sheet", true, "rotate", with(kChrome, {24})},
        {"light sheet", true, "light", with(kChrome, {25})},
        {"font sheet", true, "aa", with(kChrome, {26})},
        {"face list over the font sheet", true, "facelist", with(kChrome, {26, 27})},
        {"not-yet hint", true, "notyet", with(kChrome, {56})},
        {"advanced sheet with the chrome", true, "advanced", with(kChrome, {28})},
        {"advanced face list, chrome closed", false, "advfacelist", with(kDefaultChildren, {28})},
        {"margins sheet, chrome closed", false, "margins", with(kDefaultChildren, {29})},
        {"a chrome panel waits for the chrome", false, "facelist", kDefaultChildren},
        {"the more menu is its own flag", true, "more", kChrome},
    };
    for (const auto& c : cases) {
        {
            // The cases run on one window, so both properties are set each time and nothing
            // carries over. The batch hides the mixed state in between, such as the new bars with
            // the old panel, and must end before children() looks.
            auto batch = w().batch();
            w().set_bars_shown(c.bars);
            w().set_open_panel(QString::fromUtf8(c.panel));
        }
        EXPECT_EQ(children(), c.expected) << c.what;
    }
}

TEST_F(WindowTest, OtherConditionsFollowTheirOwnProperties) {
    using Setter = std::function<void(ReaderWindow&)>;
    // Each entry is a description, the writes to make on a new window, and the complete set
    // expected, so a child that appears by mistake fails as surely as a missing one.
    const std::vector<std::tuple<const char*, Setter, std::set<int>>> cases = {
        {"header text", [](ReaderWindow& w) { w.set_header_text(QStringLiteral("Chapter 1")); },
         with(kDefaultChildren, {3})},
        {"no progress bar", [](ReaderWindow& w) { w.set_show_progress(false); }, {0, 30, 36, 37, 49}},
        {"contents sheet", [](ReaderWindow& w) { w.set_sheet(QStringLiteral("toc")); }, with(kDefaultChildren, {47})},
        {"search sheet", [](ReaderWindow& w) { w.set_sheet(QStringLiteral("search")); }, with(kDefaultChildren, {48})},
        {"an unknown sheet", [](ReaderWindow& w) { w.set_sheet(QStringLiteral("TOC")); }, kDefaultChildren},
        {"keyboard and note editor",
         [](ReaderWindow& w) {
             // The keyboard and the note editor have separate flags; child 50 comes from the note
             // and 51 from the keyboard.
             w.set_show_keyboard(true);
             w.set_note_open(true);
         },
         with(kDefaultChildren, {50, 51})},
        {"the more menu needs the chrome", [](ReaderWindow& w) { w.set_more_open(true); }, kDefaultChildren},
        {"pop-up, handles, dialogs",
         [](ReaderWindow& w) {
             // Four independent writes give five children, since the handles flag makes both the
             // start and the end handle (44 and 45).
             w.set_popup_kind(QStringLiteral("selection"));
             w.set_handles_shown(true);
             w.set_ask_kind(QStringLiteral("sync"));
             w.set_annot_message(QStringLiteral("Exported."));
         },
         with(kDefaultChildren, {43, 44, 45, 46, 57})},
        {"screens",
         [](ReaderWindow& w) {
             // The card's tab flag brings four children at once, 39 to 42: the strip, its area and
             // the two tabs.
             w.set_settings_shown(true);
             w.set_details_view(QStringLiteral("synopsis"));
             w.set_stats_shown(true);
             w.set_note_card_open(true);
             w.set_card_tabs_shown(true);
         },
         with(kDefaultChildren, {38, 39, 40, 41, 42, 53, 54, 55})},
        {"two dictionary pages and another dictionary",
         [](ReaderWindow& w) {
             // A second page exchanges the single-page bar and rule (36, 37) for the paging bar
             // (35). The next dictionary brings its tap area (33), independently of the page
             // count.
             w.set_dict_pages(2);
             w.set_dict_next(1);
         },
         {0, 5, 6, 30, 33, 35, 49}},
        {"the Wikipedia card with its article",
         [](ReaderWindow& w) {
             // dict_next is set on purpose: the open Wikipedia card must ignore it, so 33 stays
             // out. The chevron (30) gives way to the footer text and its area (31, 32), and the
             // two rows count as a single 34.
             w.set_dict_next(1);
             w.set_wiki_open(true);
             w.set_wiki_can_read_more(true);
             w.set_wiki_lines({SenseRow{QStringLiteral("Title"), 0, true}, SenseRow{QStringLiteral("Text"), 0, false}});
         },
         {0, 5, 6, 31, 32, 34, 36, 37, 49}},
        {"zero pages count as one", [](ReaderWindow& w) { w.set_dict_pages(0); }, kDefaultChildren},
        {"no front light: no light button, the light sheet still follows the panel",
         [](ReaderWindow& w) {
             // The front-light flag rules the button (12) alone. The sheet (25) depends on the
             // bars and the panel name, so it is still made.
             w.set_has_frontlight(false);
             w.set_bars_shown(true);
             w.set_open_panel(QStringLiteral("light"));
         },
         [] {
             // Called on the spot, because erase() changes a copy and does not return the set, so
             // it cannot stand inside the initializer.
             auto chrome = with(kChrome, {25});
             chrome.erase(12);
             return chrome;
         }()},
        {"clock and back-to-page texts",
         [](ReaderWindow& w) {
             // The bars alone are not enough for 7 and 19; each also needs its text to be
             // non-empty.
             w.set_bars_shown(true);
             w.set_clock_text(QStringLiteral("10:42"));
             w.set_back_to_page_text(QStringLiteral("Back to page 12"));
         },
         with(kChrome, {7, 19})},
    };
    for (const auto& [what, set, expected] : cases) {
        auto made = ReaderWindow::create();
        ASSERT_TRUE(made) << made.error().text();
        // The cases touch different properties, so each gets a new window instead of undoing the
        // last one's writes. The new window is built before emplace destroys the old, which means
        // the two exist side by side for a moment.
        window_.emplace(std::move(*made));
        set(w());
        EXPECT_EQ(children(), expected) << what;
    }
    // One instance per row of the card's lines.
    w().set_wiki_open(true);
    // Continues on the last case's window. The row count goes 3, 1, 0, so the repeater is seen
    // both making lines and removing them, down to the empty list.
    w().set_wiki_lines({SenseRow{}, SenseRow{}, SenseRow{}});
    EXPECT_EQ(lookup_lines(), 3);
    w().set_wiki_lines({SenseRow{}});
    EXPECT_EQ(lookup_lines(), 1);
    w().set_wiki_lines({});
    EXPECT_EQ(lookup_lines(), 0);
}

// Compares item pointers: a child built again would have lost its state, and could come back at
// another address. A condition that stays true across a property change must leave the instance
// alone.
TEST_F(WindowTest, AChildKeepsItsInstanceWhileItsConditionHolds) {
    w().set_bars_shown(true);
    w().set_open_panel(QStringLiteral("aa"));
    QQuickItem* font_sheet = item("FontSheet");
    ASSERT_NE(font_sheet, nullptr);
    // The font sheet's condition holds for "aa" and for "facelist", so moving between them only
    // adds or removes the face list above it.
    w().set_open_panel(QStringLiteral("facelist"));
    EXPECT_EQ(item("FontSheet"), font_sheet);
    ASSERT_NE(item("FontFaceList"), nullptr);
    w().set_open_panel(QStringLiteral("aa"));
    EXPECT_EQ(item("FontSheet"), font_sheet);
    EXPECT_EQ(item("FontFaceList"), nullptr);

    // A publish that closes and reopens the chrome within one batch is seen
    // as the end state only: nothing is torn down half-way.
    QQuickItem* rotate = item("RotateButton");
    ASSERT_NE(rotate, nullptr);
    {
        auto batch = w().batch();
        w().set_bars_shown(false);
        // item() runs the host's due work in the middle of the batch, the very moment when a
        // torn-down button would be deleted. Finding the same pointer shows that the hidden state
        // has not reached the conditions.
        EXPECT_EQ(item("RotateButton"), rotate);
        w().set_bars_shown(true);
    }
    EXPECT_EQ(item("RotateButton"), rotate);
    EXPECT_EQ(item("FontSheet"), font_sheet);

    // Closing the chrome drops the chrome's panels; a margins sheet stays.
    w().set_open_panel(QStringLiteral("margins"));
    // The margins sheet was opened over the chrome here, whereas the table test opened it without;
    // either way the result is the default children plus 29.
    w().set_bars_shown(false);
    EXPECT_EQ(children(), with(kDefaultChildren, {29}));
}

// Follows a write from the setter to the signal and the repaint: equal values stop at the setter,
// writes inside a batch are stored at once but announced at its end, and QML writes take the same
// way.
TEST_F(WindowTest, EqualWritesWakeNobodyAndRepaintNothing) {
    QSignalSpy bars(w().model(), &WindowModel::bars_shown_changed);
    QSignalSpy width(w().model(), &WindowModel::surface_width_changed);
    QSignalSpy rotation_x(w().model(), &WindowModel::rotation_x_changed);
    // The first render paints the whole frame. Without it the later check for empty damage would
    // see that first repaint.
    render();
    w().set_bars_shown(false);
    // These are the values already held: 1264 is the frame's width, and the header text is empty
    // by default.
    w().set_surface_width(1264.0f);
    w().set_header_text(QString());
    EXPECT_EQ(bars.count(), 0);
    EXPECT_EQ(width.count(), 0);
    EXPECT_TRUE(render().empty());

    w().set_surface_width(1680.0f);
    EXPECT_EQ(width.count(), 1);
    // rotation_x is derived from the width, so one width change announces it too: 1680 - 621 =
    // 1059.
    EXPECT_EQ(rotation_x.count(), 1);
    EXPECT_EQ(w().get_rotation_x(), 1059.0f);

    // Inside a batch: stored at once, announced once at the end.
    {
        auto batch = w().batch();
        w().set_bars_shown(true);
        w().set_bars_shown(false);
        w().set_bars_shown(true);
        EXPECT_TRUE(w().get_bars_shown());
        // The getter has the new value but no signal has gone out. The three writes leave true
        // where false was, which makes one announcement when the block closes.
        EXPECT_EQ(bars.count(), 0);
        w().set_surface_width(758.0f);
        // 758 - 813 would be -55, so the left limit of 10 applies. The width signal is still
        // waiting at this point; derived getters do not depend on it.
        EXPECT_EQ(w().get_light_x(), 10.0f);  // derived values are current at once
        EXPECT_EQ(width.count(), 1);
    }
    EXPECT_EQ(width.count(), 2);
    EXPECT_EQ(bars.count(), 1);

    // Screens write through the same setters (the light sheet's sliders and
    // its switch); the window's own derived properties are read-only.
    QSignalSpy natural(w().model(), &WindowModel::natural_light_changed);
    EXPECT_TRUE(QQmlProperty(w().model(), QStringLiteral("natural_light")).write(true));
    // 0.25 is exact in binary, so the double written from QML and the float read back can be
    // compared for equality.
    EXPECT_TRUE(QQmlProperty(w().model(), QStringLiteral("brightness")).write(0.25));
    EXPECT_TRUE(w().get_natural_light());
    EXPECT_EQ(w().get_brightness(), 0.25f);
    EXPECT_EQ(natural.count(), 1);
    EXPECT_FALSE(QQmlProperty(w().model(), QStringLiteral("rotation_x")).isWritable());
}

// A publish hands every list over again; one that holds the same rows
// announces nothing (a turn publishes the window's dozen lists), one with a
// changed row announces the list and repaints that row alone.
TEST_F(WindowTest, AListIsAnnouncedOnlyWhenARowChangesAndOnlyChangedRowsRepaint) {
    QSignalSpy list(w().model(), &WindowModel::toc_rows_changed);
    // The model object stays the same across set_toc_rows, which refills it in place. The spies
    // and this pointer depend on that; a new model per publish would leave them watching a stale
    // object.
    RowList* model = w().model()->get_toc_rows();
    QSignalSpy rows(model, &QAbstractItemModel::dataChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    const std::vector<ListRow> toc = {{QStringLiteral("One"), 0, false}, {QStringLiteral("Two"), 1, true}};
    w().set_toc_rows(toc);
    EXPECT_EQ(list.count(), 1);
    // Two rows arrive in one insertion, so views are told once for the whole run.
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(model->count(), 2);
    w().set_toc_rows(toc);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(rows.count(), 0);

    auto changed = toc;
    // Only the current flag changes; title and level stay, and the checks below make sure that
    // updating the row has not disturbed them.
    changed[1].current = false;
    w().set_toc_rows(changed);
    EXPECT_EQ(list.count(), 2);
    ASSERT_EQ(rows.count(), 1);
    // The first two arguments of dataChanged are the top-left and bottom-right index. Both being
    // row 1 means row 0 was not included in the range.
    EXPECT_EQ(rows[0][0].value<QModelIndex>().row(), 1);
    EXPECT_EQ(rows[0][1].value<QModelIndex>().row(), 1);
    EXPECT_EQ(model->row(1).value(QStringLiteral("title")).toString(), QStringLiteral("Two"));
    EXPECT_EQ(model->row(1).value(QStringLiteral("level")).toInt(), 1);
    EXPECT_EQ(w().get_toc_rows(), changed);
}

// The page reports the press, then the tap with press and release points, then the release.
// Handlers may count on the tap coming before the final "touched 0", so the calls are compared as
// one ordered list.
TEST_F(WindowTest, ATapOnThePageIsTouchedTappedTouched) {
    std::vector<std::string> calls;
    w().on_page_touched([&](bool down, float x, float y) {
        // The flag prints as 1 or 0, and the coordinates are cut to whole numbers to keep the
        // expected strings simple.
        calls.push_back("touched " + std::to_string(down) + " " + std::to_string(int(x)) + " " +
                        std::to_string(int(y)));
    });
    w().on_page_tapped([&](float px, float py, float rx, float ry) {
        calls.push_back("tapped " + std::to_string(int(px)) + " " + std::to_string(int(py)) + " " +
                        std::to_string(int(rx)) + " " + std::to_string(int(ry)));
    });
    render();
    host().touch(velmar_ui::toolkit::TouchPhase::Down, {100, 200});
    host().touch(velmar_ui::toolkit::TouchPhase::Up, {102, 205});
    EXPECT_EQ(calls, (std::vector<std::string>{"touched 1 100 200", "tapped 100 200 102 205", "touched 0 102 205"}));

    // A swipe: the same three, with the points far apart; moves say nothing.
    calls.clear();
    host().touch(velmar_ui::toolkit::TouchPhase::Down, {1000, 800});
    host().touch(velmar_ui::toolkit::TouchPhase::Move, {600, 820});
    host().touch(velmar_ui::toolkit::TouchPhase::Move, {200, 830});
    host().touch(velmar_ui::toolkit::TouchPhase::Up, {150, 830});
    // The tap carries 1000,800 and 150,830, so telling a swipe from a tap is left to the handler,
    // which has both ends.
    EXPECT_EQ(calls, (std::vector<std::string>{"touched 1 1000 800", "tapped 1000 800 150 830", "touched 0 150 830"}));
}

// A handler is out of its slot while it runs and back in it afterwards, which stops a handler that
// raises its own signal from recursing.
TEST_F(WindowTest, CallbacksWithoutHandlersOrRaisedFromTheirOwnHandlerDoNothing) {
    WindowCallbacks* raise = w().callbacks();
    raise->back_pressed();  // no handler yet: nothing happens
    int calls = 0;
    w().on_back_pressed([&] {
        ++calls;
        raise->back_pressed();  // its slot is empty while it runs
    });
    raise->back_pressed();
    raise->back_pressed();
    // Two raises give two calls: the nested raises found the slot empty, and the second outer
    // raise found the handler restored.
    EXPECT_EQ(calls, 2);
    // A new handler replaces the old one.
    int other = 0;
    w().on_back_pressed([&] { ++other; });
    raise->back_pressed();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(other, 1);
}

// The card has one close and one step request for two kinds of card. This checks the routing and
// the different units the two handlers expect.
TEST_F(WindowTest, TheCardsRequestsGoToTheOpenCard) {
    std::vector<std::string> calls;
    w().on_dict_closed([&] { calls.push_back("dict_closed"); });
    w().on_wiki_closed([&] { calls.push_back("wiki_closed"); });
    w().on_dict_paged([&](int page) { calls.push_back("dict_paged " + std::to_string(page)); });
    w().on_wiki_stepped([&](int step) { calls.push_back("wiki_stepped " + std::to_string(step)); });
    WindowCallbacks* raise = w().callbacks();
    w().set_dict_open(true);
    raise->close_lookup();
    raise->step_lookup(3);
    w().set_wiki_open(true);  // both open: the Wikipedia card wins
    w().set_wiki_page(2);
    raise->close_lookup();
    // The argument is a target page. The dictionary is handed it as it is, while Wikipedia gets
    // the distance from its current page: 3 - 2 = 1 here and 3 - 1 = 2 below.
    raise->step_lookup(3);
    w().set_wiki_page(1);
    raise->step_lookup(3);
    EXPECT_EQ(calls, (std::vector<std::string>{"dict_closed", "dict_paged 3", "wiki_closed", "wiki_stepped 1",
                                               "wiki_stepped 2"}));
}

TEST_F(WindowTest, PlacementsDerivedFromTheWindowSize) {
    struct Case {
        float width;
        float rotation_x, light_x, more_x;
    };
    // The offsets follow from the width: rotation is width - 621, more is width - 406, light is
    // width - 813 but at least 10. At 758 the first two give 137 and 352, and the light sheet
    // meets its limit. Whole numbers this small are exact as floats, so equality is fair.
    for (const Case c : {Case{1264, 643, 451, 858}, Case{1680, 1059, 867, 1274}, Case{758, 137, 10, 352}}) {
        w().set_surface_width(c.width);
        EXPECT_EQ(w().get_rotation_x(), c.rotation_x) << c.width;
        EXPECT_EQ(w().get_light_x(), c.light_x) << c.width;
        EXPECT_EQ(w().get_more_x(), c.more_x) << c.width;
        EXPECT_EQ(w().get_fit_width(), c.width);
    }
    w().set_surface_width(1264);
    EXPECT_EQ(w().get_notice_box_x(), 10.0f);
    // The anchor at 1199 is too far right for the box, which stops at 694, 570 short of the
    // window's edge.
    w().set_notice_x(1264 - 65);
    EXPECT_EQ(w().get_notice_box_x(), 694.0f);
    // Comparisons with NaN are false, so the order of operands in a limit decides what comes out;
    // this guards the order that yields 694 and not NaN.
    w().set_notice_x(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(w().get_notice_box_x(), 694.0f);  // a NaN anchor leaves the right margin

    // Setting 0 has page buttons but not at the bottom, 1 has them at the bottom, and 2 has none.
    for (const auto& [buttons, bottom, any] : {std::tuple{0, false, true}, {1, true, true}, {2, false, false}}) {
        w().set_page_buttons(buttons);
        EXPECT_EQ(w().get_bottom_buttons(), bottom) << buttons;
        EXPECT_EQ(w().get_has_page_buttons(), any) << buttons;
    }
}

// One card serves both look-ups, and its measures, source line and rows switch with the open
// flags. The dictionary stays open below, so the second half also shows that Wikipedia takes
// precedence.
TEST_F(WindowTest, TheLookUpCardTakesTheDictionaryOrTheWikipediaMeasures) {
    w().set_dict_open(true);
    EXPECT_TRUE(w().get_lookup_open());
    EXPECT_EQ(w().get_lookup_y(), 1002.0f);
    EXPECT_EQ(w().get_lookup_source(), QStringLiteral("English"));
    EXPECT_EQ(w().get_lookup_lines(), w().model()->get_dict_senses());

    w().set_wiki_open(true);
    // The numbers hang together: 31 + 1202 leaves 31 on the right of 1264, 809 + 840 leaves 31
    // below in 1680, and the bar at 720 plus the tail of 120 fills the 840.
    EXPECT_EQ(w().get_lookup_x(), 31.0f);
    EXPECT_EQ(w().get_lookup_y(), 809.0f);
    EXPECT_EQ(w().get_lookup_width(), 1202.0f);
    EXPECT_EQ(w().get_lookup_height(), 840.0f);
    EXPECT_EQ(w().get_lookup_bar_dy(), 720.0f);
    EXPECT_EQ(w().get_lookup_tail_height(), 120.0f);
    EXPECT_EQ(w().get_lookup_next(), -1);
    EXPECT_EQ(w().get_lookup_source(), QStringLiteral("Wikipedia \u00b7 CC BY-SA"));
    EXPECT_EQ(w().get_lookup_lines(), w().model()->get_wiki_lines());

    w().set_wiki_article(true);
    // An article takes the whole window, without the margins of 31.
    EXPECT_EQ(w().get_lookup_x(), 0.0f);
    EXPECT_EQ(w().get_lookup_y(), 0.0f);
    EXPECT_EQ(w().get_lookup_width(), 1264.0f);
    EXPECT_EQ(w().get_lookup_height(), 1680.0f);

    w().set_wiki_article(false);
    // 870 - 840 - 31 is -1, so the top is held at 0. At 800 the window is lower than the card, and
    // the height shrinks to fit.
    w().set_surface_height(870);
    EXPECT_EQ(w().get_lookup_y(), 0.0f);
    w().set_surface_height(800);
    EXPECT_EQ(w().get_lookup_height(), 800.0f);
    EXPECT_TRUE(item("LookupCardFrame")->isVisible());
}

// The 2 x 2 picture makes black and white quarters of 632 x 840, with hard seams at x 632 and y
// 840.
TEST_F(WindowTest, ThePagePictureFillsTheWindowWithoutSmoothing) {
    QImage page(2, 2, QImage::Format_RGB32);
    page.setPixel(0, 0, qRgb(0, 0, 0));
    page.setPixel(1, 0, qRgb(255, 255, 255));
    page.setPixel(0, 1, qRgb(255, 255, 255));
    page.setPixel(1, 1, qRgb(0, 0, 0));
    w().set_page_image(page);
    render();
    EXPECT_EQ(pixel(0, 0), 0x0000);
    // The points two left and one right of the seam must be pure black and pure white; smoothing
    // would turn them grey.
    EXPECT_EQ(pixel(kWidth / 2 - 2, kHeight / 2 - 2), 0x0000);  // no blend at the seam
    EXPECT_EQ(pixel(kWidth / 2 + 1, kHeight / 2 - 2), 0xFFFF);
    EXPECT_EQ(pixel(kWidth - 1, kHeight - 1), 0x0000);
    // A turn that changes a quarter of the page repaints that quarter.
    page.setPixel(1, 1, qRgb(255, 255, 255));
    w().set_page_image(page);
    const auto damage = render();
    // Only the bottom right picture pixel changed, and the damage is exactly the quarter it
    // covers.
    EXPECT_EQ(damage.bounds, (velmar_ui::frame::Rect{kWidth / 2, kHeight / 2, kWidth / 2, kHeight / 2}));
}

// The page goes into the window in grey and into the frame in its RGB565:
// every grey lands as the same pixel an 8-bit RGB picture of it gave, at
// the window's size (drawn from the greys) and stretched.
TEST_F(WindowTest, APageImageInTheFramesFormatLandsAsItsGreysWouldInRgb) {
    // Two ways of drawing are compared: a page of the window's own size, and a single row of 256
    // pixels that has to be stretched over the whole window.
    for (const int side : {kWidth, 256}) {
        const int rows = side == kWidth ? kHeight : 1;
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(side) * rows);
        // The cast keeps the value modulo 256. As 7 is odd, the 256-pixel row holds each grey from
        // 0 to 255 once; in the large page the added row number shifts the pattern from line to
        // line.
        for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 7 + i / side);
        view::Pages pages(static_cast<std::uint32_t>(side), static_cast<std::uint32_t>(rows));
        const auto page = pages.widen(grey);
        ASSERT_TRUE(page);
        ASSERT_EQ(page->format(), QImage::Format_Grayscale8);
        QImage rgb(side, rows, QImage::Format_RGB888);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < side; ++x) {
                const int g = grey[static_cast<std::size_t>(y) * side + x];
                rgb.setPixel(x, y, qRgb(g, g, g));
            }
        w().set_page_image(rgb);
        render();
        // A copy is needed because the next render draws into the same frame_.
        const std::vector<std::uint16_t> from_rgb = frame_;
        w().set_page_image(*page);
        render();
        ASSERT_EQ(frame_, from_rgb) << "a " << side << "-pixel-wide page";
        // Only at the window's size does page pixel 5,9 land on window pixel 5,9, so the direct
        // check against the source grey is limited to that case.
        if (side == kWidth) {
            const std::uint8_t g = grey[9 * kWidth + 5];
            EXPECT_EQ(pixel(5, 9), velmar_ui::frame::rgb565(g, g, g));
        }
    }
}

// A grey page drawn from its greys repaints only what the window repaints:
// the bars shown over it and taken away again leave the frame as the page
// alone left it, every pixel, and the render reports only the bars' rows.
TEST_F(WindowTest, AGreyPageUnderTheBarsComesBackAsItWas) {
    std::vector<std::uint8_t> grey(static_cast<std::size_t>(kWidth) * kHeight);
    // The row term makes neighbouring rows differ: column 0 is 0 in row 0 and (13 x 1264 + 5) mod
    // 256 = 53 in row 1. Restoring a row from the wrong place would therefore show.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint8_t>(i * 13 + i / kWidth * 5);
    view::Pages pages(kWidth, kHeight);
    const auto page = pages.widen(grey);
    ASSERT_TRUE(page);
    w().set_page_image(*page);
    render();
    const std::vector<std::uint16_t> alone = frame_;
    // Before the bars come, the top, middle and bottom rows are checked against the greys, so that
    // the saved frame is known to hold the page.
    for (const int y : {0, 777, kHeight - 1}) {
        const std::uint8_t g = grey[static_cast<std::size_t>(y) * kWidth + 101];
        EXPECT_EQ(pixel(101, y), velmar_ui::frame::rgb565(g, g, g)) << y;
    }
    w().set_bars_shown(true);
    const auto shown = render();
    ASSERT_FALSE(shown.rects.empty());
    EXPECT_NE(frame_, alone) << "the bars are drawn over the page";
    w().set_bars_shown(false);
    const auto hidden = render();
    EXPECT_EQ(hidden.bounds, shown.bounds) << "the bars' rows alone come back";
    // The bounds enclose both bars and thus the middle as well, so the single rectangles are
    // examined: none may cover row 840, where only the page was showing.
    for (const auto& r : hidden.rects) EXPECT_FALSE(r.y <= kHeight / 2 && kHeight / 2 < r.y + r.height) << r.y;
    EXPECT_EQ(frame_, alone);
}

// Checks the switch twice, in the painted frame and in the QML colours that the screens bind to.
TEST_F(WindowTest, DarkModeSwapsPaperAndInk) {
    QQmlComponent probe(host().engine());
    probe.setData(
        "import QtQuick\nimport Velmar.Reader\nimport Velmar.Ui\nQtObject { property color ink: Look.ink;"
        " property color text: StylePalette.foreground }",
        QUrl(QStringLiteral("qrc:/test/ThemeProbe.qml")));
    // create() hands the object to the caller, hence the unique_ptr. It stays alive through the
    // switch, so its bindings are read before and after.
    std::unique_ptr<QObject> theme(probe.create());
    ASSERT_TRUE(theme) << probe.errorString().toStdString();
    EXPECT_EQ(theme->property("ink").value<QColor>(), QColor(0, 0, 0));
    EXPECT_EQ(theme->property("text").value<QColor>(), QColor(0, 0, 0, 230));
    render();
    // A spot clear of the progress track and the paging bar, so it shows the plain background.
    EXPECT_EQ(pixel(600, 900), 0xFFFF);

    w().appearance()->set_dark_mode(true);
    render();
    EXPECT_EQ(pixel(600, 900), 0x0000);
    EXPECT_EQ(theme->property("ink").value<QColor>(), QColor(255, 255, 255));
    // The palette's foreground stays black at alpha 230 in both modes; only Look.ink turns over.
    EXPECT_EQ(theme->property("text").value<QColor>(), QColor(0, 0, 0, 230));

    // A new window starts on paper again.
    auto made = ReaderWindow::create();
    ASSERT_TRUE(made);
    window_.emplace(std::move(*made));
    EXPECT_FALSE(w().appearance()->dark_mode());
}

// The areas list the keyboard's band first, then the field being typed into, and nothing at all
// without a keyboard.
TEST_F(WindowTest, FastRefreshAreasFollowTheKeyboard) {
    using velmar_ui::frame::Rect;
    w().set_note_open(true);
    EXPECT_TRUE(w().fast_refresh_areas().empty());  // no keyboard, no area
    w().set_show_keyboard(true);
    // The band runs from 1113 to the bottom, 1113 + 567 = 1680. The note's area has 66 on either
    // side, 66 + 1132 + 66 = 1264.
    EXPECT_EQ(w().fast_refresh_areas(), (std::vector<Rect>{{0, 1113, 1264, 567}, {66, 393, 1132, 594}}));
    w().set_note_open(false);
    w().set_sheet(QStringLiteral("search"));
    // With the note closed, the search sheet's field takes second place, 61 from both sides: 61 +
    // 1142 + 61 = 1264.
    EXPECT_EQ(w().fast_refresh_areas(), (std::vector<Rect>{{0, 1113, 1264, 567}, {61, 137, 1142, 86}}));
    w().set_sheet(QString());
    w().set_keyboard_top(1700.5f);  // below the window: an empty band at its bottom
    // The top is held at 1680, which makes the height 0 and not negative; the list still has its
    // one entry.
    EXPECT_EQ(w().fast_refresh_areas(), (std::vector<Rect>{{0, 1680, 1264, 0}}));
}

// Builds a Text outside the window but in the host's engine, so what it gets is the
// application-wide default font and nothing a parent item has set.
TEST_F(WindowTest, ATextThatNamesNoFaceIsNotoSerif40) {
    QQmlComponent text(host().engine());
    text.setData("import QtQuick\nText { text: \"A\" }", QUrl(QStringLiteral("qrc:/test/PlainText.qml")));
    std::unique_ptr<QObject> made(text.create());
    ASSERT_TRUE(made) << text.errorString().toStdString();
    const QFont font = made->property("font").value<QFont>();
    EXPECT_EQ(font.family(), QStringLiteral("Noto Serif"));
    EXPECT_EQ(font.pixelSize(), 40);
}

// Uses TEST and not the fixture, whose SetUp asks for a host. The check means something only in a
// process without one, so it skips itself otherwise and its result depends on what ran before.
TEST(ReaderWindowWithoutHost, RefusesToBuild) {
    if (velmar_ui::toolkit::Host::instance()) GTEST_SKIP() << "a host exists in this process already";
    auto made = ReaderWindow::create();
    ASSERT_FALSE(made);
    // Looks for the words that name the cause, so that another failure of create() does not pass
    // for the refusal.
    EXPECT_NE(made.error().text().find("toolkit host"), std::string::npos) << made.error().text();
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
