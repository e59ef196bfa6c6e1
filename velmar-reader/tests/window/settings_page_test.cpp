// The reading settings page in the reader window: the sheet and its right-hand
// parts at three window sizes, every row kind with the rows that take a tap
// and the hidden row, the choice menu, the direction choice's widths, the
// page-button block and device drawing for each device kind, and the
// tap-layout pictures for every layout. Geometry is read from the rendered
// frame, touches go through the host's pointer events, callbacks are the
// window's own.
#include <cmath>
#include <string>
#include <vector>

#include <QColor>

#include "pages_fixture.h"
#include "velmar_ui/testing/harness.h"

namespace velmar_reader::readerui::testing {
namespace {

using velmar_ui::toolkit::harness::Scene;

const std::vector<ViewSize> kSizes = {{1264, 1680}, {1404, 1872}, {1680, 1264}};

SetRow row(const char* key, const char* label, const char* value, int kind, float y, bool on = false, float rule = -1) {
    // 90 high, the cap line 40 below the top, the rule on the last pixel row.
    return SetRow{QString::fromUtf8(key),
                  QString::fromUtf8(label),
                  QString::fromUtf8(value),
                  y + 40,
                  90,
                  kind,
                  rule < 0 ? y + 89 : rule,
                  y,
                  on};
}

class SettingsPage : public PageTest {
protected:
    void show(ViewSize size, int page = 0, int pages = 3) {
        open(size);
        auto batch = win().batch();
        win().set_settings_page(page);
        win().set_settings_pages(pages);
        win().set_settings_page_text(QStringLiteral("Page %1 of %2").arg(page + 1).arg(pages));
        win().set_settings_heading(QStringLiteral("Reading Progress"));
        win().set_settings_shown(true);
    }
};

// ---- the page ------------------------------------------------------------

TEST_F(SettingsPage, SheetTitleCloseAndPagingBarFollowTheWindow) {
    for (const ViewSize s : kSizes) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        show(s);
        render();
        const int w = s.w, h = s.h;
        // Backdrop outside the sheet, the sheet's 1-pixel border at 25.
        EXPECT_EQ(px(10, h / 2), kBackdrop);
        EXPECT_EQ(px(w - 10, 10), kBackdrop);
        EXPECT_TRUE(dark(25, h / 2));
        EXPECT_TRUE(white(26, h / 2));
        EXPECT_TRUE(dark(w - 26, h / 2));
        EXPECT_EQ(px(w - 25, h / 2), kBackdrop);
        EXPECT_TRUE(dark(w / 2, h - 26));
        // The title centred over the sheet, below 62.4.
        const auto title = dark_rows(26, w - 26, 40, 120);
        ASSERT_TRUE(title);
        EXPECT_GE(title->first, 63);
        const auto cols = dark_extent(26, w - 200, title->first, title->second + 1);
        ASSERT_TRUE(cols);
        EXPECT_NEAR((cols->first + cols->second) / 2.0, w / 2.0, 4);
        // The page position ends 102 inside the sheet's right edge.
        const auto pos = dark_columns(222, 600, w - 26);
        ASSERT_TRUE(pos);
        EXPECT_LE(pos->second, w - 25 - 102);
        EXPECT_GE(pos->second, w - 25 - 102 - 6);
        // The cross: its two strokes meet at the square's centre.
        EXPECT_TRUE(dark(w - 157 + 25 + 50, 25 + 6 + 50));
        EXPECT_TRUE(dark(w - 157 + 25 + 36, 25 + 6 + 36));
        EXPECT_FALSE(dark(w - 157 + 25 + 50, 25 + 6 + 38));
        // The track: 2 wide at sheet x W - 93, window y 290 to H - 76; the
        // thumb a third of it.
        EXPECT_EQ(box("SettingsPagingBar").topLeft(), QPointF(25, 25));
        EXPECT_TRUE(dark(w - 68, 1000 * h / 1680));
        EXPECT_TRUE(dark(w - 67, 1000 * h / 1680));
        EXPECT_FALSE(dark(w - 69 - 4, 1000 * h / 1680));
        EXPECT_FALSE(dark(w - 68, 288));
        EXPECT_TRUE(dark(w - 68, 291));
        EXPECT_TRUE(dark(w - 68, h - 77));
        EXPECT_FALSE(dark(w - 68, h - 74));
        const double thumb_bottom = 290 + (h - 366) / 3.0;
        EXPECT_TRUE(dark(w - 74, static_cast<int>(thumb_bottom) - 20));
        EXPECT_FALSE(dark(w - 74, static_cast<int>(thumb_bottom) + 20));
        // No arrows on this bar: nothing above or below the track.
        EXPECT_FALSE(item("SettingsPagingBar")->property("arrows").toBool());
        EXPECT_FALSE(dark_rows(w - 120, w - 30, 200, 288));
        EXPECT_FALSE(dark_rows(w - 120, w - 30, h - 74, h - 26));
    }
}

TEST_F(SettingsPage, BandsNoteAndWhatTheyHide) {
    show({1264, 1680});
    win().set_settings_note(
        QStringLiteral("If chapter progress is unavailable, the indicator shows your position in "
                       "the whole book."));
    render();
    // First band at window 272: paper, heading text from about 275.
    const auto band = dark_rows(130, 600, 262, 330);
    ASSERT_TRUE(band);
    EXPECT_GE(band->first, 272);
    EXPECT_EQ(item("SettingsBand2"), nullptr);
    EXPECT_FALSE(dark_rows(130, 600, 740, 800));
    // The note wraps inside W - 234 from window x 127, its top at 656 - 11.
    const auto note = dark_rows(127, 1264 - 100, 600, 760);
    ASSERT_TRUE(note);
    EXPECT_GE(note->first, 645);
    EXPECT_GT(note->second - note->first, 50);  // two lines
    EXPECT_FALSE(dark_columns(note->first + 10, 1264 - 106, 1264 - 80));

    win().set_settings_subheading(QStringLiteral("Page Appearance"));
    render();
    EXPECT_NE(item("SettingsBand2"), nullptr);
    EXPECT_EQ(box("SettingsBand2"), QRectF(100, 753, 1264 - 209, 47));
    // The band's paper covers the note that lies under it.
    EXPECT_FALSE(dark_rows(1000, 1150, 753, 800));
    EXPECT_TRUE(dark_rows(130, 600, 753, 800));

    // A heading longer than its width stays on one line.
    win().set_settings_subheading(QString(300, QLatin1Char('W')));
    render();
    const auto long_band = dark_rows(130, 1000, 740, 830);
    ASSERT_TRUE(long_band);
    EXPECT_LT(long_band->second - long_band->first, 40);
}

TEST_F(SettingsPage, TapsOnThePageAndItsControls) {
    show({1264, 1680}, 1, 3);
    const std::vector<std::pair<QPointF, Calls>> table = {
        {{5, 5}, {}},                                              // backdrop
        {{600, 1000}, {}},                                         // empty sheet
        {{1264 - 82, 81}, {"settings closed"}},                    // cross
        {{1264 - 157 + 25 + 2, 25 + 6 + 2}, {"settings closed"}},  // cross square's corner
        {{1264 - 68, 900}, {}},                                    // on the thumb of page 1
        {{1264 - 68, 1600}, {"paged 2"}},                          // track's last third
        {{1264 - 68 - 49, 400}, {"paged 0"}},                      // left edge of the 100-wide strip
        {{1264 - 68 - 52, 400}, {}},                               // just outside it
    };
    for (const auto& [at, want] : table) {
        tap(at.x(), at.y());
        EXPECT_EQ(calls(), want) << at.x() << "," << at.y();
    }
    win().set_settings_shown(false);
    EXPECT_EQ(item("SettingsScreen"), nullptr);
    tap(600, 1000);
    EXPECT_EQ(calls(), (Calls{"page tapped"}));
}

// ---- rows ----------------------------------------------------------------

TEST_F(SettingsPage, EveryRowKindShowsItsPartsAndTheTappableOnesReport) {
    show({1264, 1680});
    win().set_has_frontlight(false);
    win().set_settings_rows({
        row("header", "Header:", "Chapter title", 0, 300),
        row("progress", "Show book progress bar:", "", 1, 400, true),
        row("buttons", "", "", 2, 500),
        row("layout", "", "", 3, 600, false, 0),
        row("dictionary:wn", "WordNet", "147k words", 4, 700, false),
        row("adobe-pages", "Publisher page numbers:", "Not supplied", 5, 800),
        row("edge-brightness", "Swipe left edge to adjust brightness:", "", 1, 900, true),
        row("odd", "Odd kind:", "x", 9, 1000),
        row("footer", "Footer:", "", 0, 1100),
    });
    render();
    struct Want {
        const char* key;
        bool label, value, chevron, check, on, detail, note, area;
    };
    // What exists per row, in row order (the hidden row's parts exist but
    // are not drawn).
    const std::vector<Want> wants = {
        {"header", true, true, true, false, false, false, false, true},
        {"progress", true, false, false, true, true, false, false, true},
        {"buttons", false, false, false, false, false, false, false, false},
        {"layout", false, false, false, false, false, false, false, false},
        {"dictionary:wn", true, false, false, true, false, true, false, true},
        {"adobe-pages", true, false, false, false, false, false, true, false},
        {"edge-brightness", true, false, false, true, true, false, false, true},
        {"odd", true, false, false, false, false, false, false, false},
        {"footer", true, true, true, false, false, false, false, true},
    };
    const auto rows = items("SettingsRow");
    ASSERT_EQ(rows.size(), wants.size());
    for (QQuickItem* r : rows) {
        const QString key = r->property("key").toString();
        const auto it = std::find_if(wants.begin(), wants.end(), [&](const Want& w) { return key == w.key; });
        ASSERT_NE(it, wants.end()) << key.toStdString();
        // A row's parts are the items of its loaders.
        auto part = [r](const char* name) -> QQuickItem* {
            for (QQuickItem* child : r->childItems()) {
                for (QQuickItem* c : child->childItems()) {
                    if (c->objectName() == QString::fromUtf8(name)) return c;
                }
            }
            return nullptr;
        };
        auto has = [&part](const char* name) { return part(name) != nullptr; };
        SCOPED_TRACE(it->key);
        EXPECT_EQ(has("SettingsRowLabel"), it->label);
        EXPECT_EQ(has("SettingsRowValue"), it->value);
        EXPECT_EQ(has("SettingsRowChevron"), it->chevron);
        EXPECT_EQ(has("SettingsRowCheck"), it->check);
        EXPECT_EQ(has("SettingsRowOn"), it->on);
        EXPECT_EQ(has("SettingsRowDetail"), it->detail);
        EXPECT_EQ(has("SettingsRowNote"), it->note);
        EXPECT_EQ(has("SettingsRowArea"), it->area);
        EXPECT_EQ(has("SettingsRowRule"), std::string(it->key) != "layout");
        EXPECT_EQ(r->isVisible(), std::string(it->key) != "edge-brightness");
        // Caption 700 wide with no value or on a dictionary row, else 460.
        if (QQuickItem* label = part("SettingsRowLabel")) {
            const bool wide =
                key.startsWith(QStringLiteral("dictionary:")) || r->property("value").toString().isEmpty();
            EXPECT_EQ(label->width(), wide ? 700 : 460);
        }
    }
    // The body, and the parts at their window places (body at window
    // (100, y), W - 209 wide).
    EXPECT_EQ(box("SettingsRow"), QRectF(100, 300, 1055, 90));
    EXPECT_EQ(box("SettingsRowChevron"), QRectF(100 + 1264 - 275, 340 - 7, 40, 40));
    EXPECT_EQ(box("SettingsRowCheck"), QRectF(100 + 1264 - 344, 440 - 8, 38, 38));
    EXPECT_EQ(box("SettingsRowValue"), QRectF(400, 340 - 12.1, 1264 - 579, box("SettingsRowValue").height()));

    // Pixels: the rules on their rows' last pixel row, none for "layout";
    // the ticked box's mark, the empty dictionary box.
    EXPECT_TRUE(dark(600, 389));
    EXPECT_TRUE(dark(1154, 389));
    EXPECT_FALSE(dark(1156, 389));
    EXPECT_FALSE(dark(600, 689));
    const int cx = 100 + 1264 - 344;
    EXPECT_TRUE(dark(cx + 1, 440));         // the box's border
    EXPECT_TRUE(dark(cx + 23, 432 + 19));   // the mark's long stroke
    EXPECT_FALSE(dark(cx + 23, 732 + 19));  // unticked: no mark
    EXPECT_TRUE(dark(cx + 1, 740));
    // The hidden row draws nothing, not even its rule.
    EXPECT_FALSE(dark_rows(100, 1150, 900, 990));
    // The right-aligned value ends at the body's x 300 + W - 579.
    const auto value = dark_extent(600, 1088, 330, 380);
    ASSERT_TRUE(value);
    EXPECT_NEAR(value->second, 400 + 1264 - 579, 4);

    // Which rows take a tap.
    const std::vector<std::pair<int, Calls>> taps = {
        {345, {"row header"}},
        {445, {"row progress"}},
        {545, {}},
        {645, {}},
        {745, {"row dictionary:wn"}},
        {845, {}},
        {945, {}},
        {1045, {}},
        {1145, {"row footer"}},
    };
    for (const auto& [y, want] : taps) {
        tap(200, y);
        EXPECT_EQ(calls(), want) << y;
    }
    // The front light comes back: so does its row.
    win().set_has_frontlight(true);
    tap(200, 945);
    EXPECT_EQ(calls(), (Calls{"row edge-brightness"}));
    // A row does not change on its own tap; a new publish does.
    win().set_settings_rows({row("progress", "Show book progress bar:", "", 1, 400, false)});
    render();
    EXPECT_FALSE(dark(cx + 23, 432 + 19));
    EXPECT_EQ(count("SettingsRow"), 1);
}

// ---- the choice menu -----------------------------------------------------

TEST_F(SettingsPage, TheChoiceMenuReportsItsRowsAndDismissesElsewhere) {
    show({1264, 1680});
    win().set_settings_rows({row("header", "Header:", "Chapter title", 0, 300)});
    {
        auto batch = win().batch();
        win().set_settings_menu_rows({{QStringLiteral("None"), false},
                                      {QStringLiteral("Chapter title"), true},
                                      {QStringLiteral("Book title"), false}});
        win().set_settings_menu_x(716);
        win().set_settings_menu_y(435);
        win().set_settings_menu_width(9 + 3 * 91 + 9);
        win().set_settings_menu_title(QStringLiteral("header"));
    }
    render();
    ASSERT_NE(item("SettingsMenu"), nullptr);
    EXPECT_EQ(box("SettingsMenuBox"), QRectF(716, 435, 511, 291));
    // The 3-pixel border, dividers under rows 0 and 1 only, a mark on row 1.
    EXPECT_TRUE(dark(717, 600));
    EXPECT_TRUE(dark(718, 600));
    EXPECT_FALSE(dark(720, 600));
    const int top = 435 + 9;
    EXPECT_TRUE(dark(716 + 3 + 12, top + 91));
    EXPECT_TRUE(dark(716 + 3 + 492, top + 91));
    EXPECT_FALSE(dark(716 + 3 + 494, top + 91));
    EXPECT_TRUE(dark(716 + 3 + 200, top + 182));
    EXPECT_FALSE(dark_columns(top + 273, 716 + 10, 716 + 500));
    EXPECT_EQ(count("SettingsMenuMark"), 1);
    EXPECT_TRUE(dark_rows(716 + 3 + 43, 716 + 3 + 67, top + 91 + 37, top + 91 + 56));
    EXPECT_FALSE(dark_rows(716 + 3 + 43, 716 + 3 + 67, top + 37, top + 56));

    // Rows report their index; margins, border and outside dismiss; the
    // page beneath takes nothing.
    const std::vector<std::pair<QPointF, Calls>> table = {
        {{900, top + 45}, {"picked 0"}},
        {{900, top + 91 + 45}, {"picked 1"}},  // the checked row too
        {{716 + 4, top + 182 + 45}, {"picked 2"}},
        {{900, 435 + 4}, {"dismissed"}},        // above the first row
        {{716 + 1, top + 45}, {"dismissed"}},   // in the side border
        {{900, top + 273 + 5}, {"dismissed"}},  // below the last row
        {{300, 345}, {"dismissed"}},            // on the header row under it
        {{1264 - 82, 81}, {"dismissed"}},       // on the close cross
        {{5, 5}, {"dismissed"}},
    };
    for (const auto& [at, want] : table) {
        tap(at.x(), at.y());
        EXPECT_EQ(calls(), want) << at.x() << "," << at.y();
    }

    // More rows than the box holds: the fourth is cut off; several checked.
    win().set_settings_menu_rows({{QStringLiteral("A"), true},
                                  {QStringLiteral("B"), false},
                                  {QStringLiteral("C"), true},
                                  {QStringLiteral("DDDD"), true}});
    render();
    EXPECT_EQ(count("SettingsMenuMark"), 2);
    EXPECT_FALSE(dark_rows(716, 1150, 435 + 292, 435 + 400));
    // One row: no divider. No rows: every tap dismisses.
    win().set_settings_menu_rows({{QStringLiteral("Only"), false}});
    render();
    EXPECT_EQ(count("SettingsMenuDivider"), 0);
    win().set_settings_menu_rows({});
    tap(900, top + 45);
    EXPECT_EQ(calls(), (Calls{"dismissed"}));
    win().set_settings_menu_title(QString());
    EXPECT_EQ(item("SettingsMenu"), nullptr);
    tap(300, 345);
    EXPECT_EQ(calls(), (Calls{"row header"}));
}

// ---- the controls page: direction choice, button block, tap layouts -------

TEST_F(SettingsPage, TheDirectionChoiceSplitsItsWidth497To487) {
    for (const ViewSize s : {ViewSize{1264, 1680}, ViewSize{1404, 1872}, ViewSize{1264, 1500}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h));
        show(s, 1);
        const double width = s.w - 280;
        const double split = 136 + width * 497 / 984;
        const double y = std::min(s.h - 150, 1443);
        EXPECT_EQ(box("SetSegment"), QRectF(136, y, width, 90));
        for (const int selected : {0, 1, 2, -1}) {
            win().set_settings_segment(selected);
            render();
            // Sampled under the labels: ink where the highlight lies.
            const int row = static_cast<int>(y) + 82;
            const auto ink = dark_columns(row, 142, s.w - 150);
            ASSERT_TRUE(ink) << selected;
            if (selected == 0) {
                EXPECT_EQ(ink->first, 142);
                EXPECT_NEAR(ink->second, split - 1, 1) << selected;
            } else {
                EXPECT_NEAR(ink->first, split, 1) << selected;
                EXPECT_EQ(ink->second, s.w - 151);
            }
            // The label on the highlight is paper, the other ink.
            const auto colour = [&](const char* n) { return item(n)->property("color").value<QColor>(); };
            EXPECT_EQ(colour("SetSegmentDefault"), selected == 0 ? QColor(Qt::white) : QColor(Qt::black));
            EXPECT_EQ(colour("SetSegmentInverted"), selected == 1 ? QColor(Qt::white) : QColor(Qt::black));
        }
        // Taps either side of the split; the chosen one again still reports,
        // and nothing moves until the reader publishes.
        win().set_settings_segment(0);
        tap(split - 2, y + 45);
        tap(split + 2, y + 45);
        tap(split + 2, y + 45);
        tap(137, y + 1);
        EXPECT_EQ(calls(), (Calls{"segment 0", "segment 1", "segment 1", "segment 0"}));
        EXPECT_EQ(item("SetSegment")->property("selected").toInt(), 0);
    }
}

TEST_F(SettingsPage, ThePageButtonBlockFollowsTheDevice) {
    struct Case {
        int page_buttons;
        int page;
        bool block;
        const char* upper;
        const char* lower;
        bool centre;
    };
    const std::vector<Case> cases = {
        {0, 1, true, "PREVIOUS", "NEXT", false},
        {1, 1, true, "LEFT: PREVIOUS", "RIGHT: NEXT", true},
        {2, 1, false, "", "", false},
        {5, 1, true, "PREVIOUS", "NEXT", false},
        {0, 0, false, "", "", false},
        {1, 2, false, "", "", false},
    };
    for (const ViewSize s : {ViewSize{1264, 1680}, ViewSize{1404, 1872}}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(s.w) + " buttons " + std::to_string(c.page_buttons) + " page " +
                         std::to_string(c.page));
            show(s, c.page);
            win().set_page_buttons(c.page_buttons);
            render();
            ASSERT_EQ(item("PageButtonBlock") != nullptr, c.block);
            // The picker is there on page 1 whatever the device.
            EXPECT_EQ(item("TapLayoutPicker") != nullptr, c.page == 1);
            if (!c.block) {
                EXPECT_FALSE(dark_rows(400, 1000, 1060, 1410));
                continue;
            }
            const double shift = (s.w - 1264) / 2.0;
            EXPECT_EQ(box("PageButtonBlock"), QRectF(0, 0, s.w, s.h));
            EXPECT_EQ(box("SetDevice"), QRectF(shift + 360, 1058, 317, 358));
            const bool three = c.page_buttons == 1;
            const QRectF screen = box("SetDeviceScreen");
            EXPECT_EQ(screen.size(), three ? QSizeF(277, 284) : QSizeF(241, 325));
            EXPECT_EQ(item("PageButtonUpper")->property("text").toString(), QString::fromUtf8(c.upper));
            EXPECT_EQ(item("PageButtonLower")->property("text").toString(), QString::fromUtf8(c.lower));
            EXPECT_EQ(item("PageButtonCentre") != nullptr, c.centre);
            EXPECT_EQ(box("PageButtonUpper").topLeft(), QPointF(shift + 756, 1160.7));
            // Pixels of the drawing: the frame's 6-pixel border, the text
            // lines, the buttons.
            const int x0 = static_cast<int>(shift) + 360, y0 = 1058;
            EXPECT_TRUE(dark(x0 + 3, y0 + 180));
            EXPECT_TRUE(dark(x0 + 5, y0 + 180));
            EXPECT_TRUE(white(x0 + 7, y0 + 180));
            EXPECT_TRUE(dark(x0 + 20 + 22 + 100, y0 + 16 + 118));
            EXPECT_TRUE(dark(x0 + 20 + 22 + 60, y0 + 16 + 201));
            EXPECT_TRUE(white(x0 + 20 + 22 + 100, y0 + 16 + 201));
            // The side buttons' outlines reach past the frame's right edge
            // at 299 .. 306; the bottom ones sit on its lower edge.
            EXPECT_EQ(dark(x0 + 305, y0 + 107 + 22), !three);
            EXPECT_EQ(dark(x0 + 305, y0 + 207 + 22), !three);
            EXPECT_EQ(dark(x0 + 299, y0 + 107 + 22), !three);
            EXPECT_TRUE(white(x0 + 302, y0 + 107 + 22));
            for (const int bx : {38, 137, 236}) {
                EXPECT_EQ(dark(x0 + bx + 1, y0 + 316 + 11), three) << bx;
                EXPECT_TRUE(white(x0 + bx + 21, y0 + 316 + 11)) << bx;
            }
            // Captions, level with the buttons.
            const auto upper = dark_rows(x0 + 396, x0 + 700, 1150, 1220);
            ASSERT_TRUE(upper);
            EXPECT_GE(upper->first, 1165);
            EXPECT_LE(upper->second, 1209);
            EXPECT_EQ(dark_rows(x0 + 396, x0 + 760, 1329, 1390).has_value(), c.centre);
            // The drawing and captions take no taps: the page under them
            // gets nothing and neither does the reader.
            tap(x0 + 150, y0 + 150);
            tap(x0 + 420, 1180);
            EXPECT_EQ(calls(), Calls{});
        }
    }
}

TEST_F(SettingsPage, TheTapLayoutTilesSpreadWithTheWidth) {
    const std::vector<std::pair<int, std::vector<double>>> table = {
        {1264, {157, 421, 685, 949}},
        {1404, {174.5, 473.5, 772.5, 1071.5}},
        {1072, {133, 349, 565, 781}},
    };
    for (const auto& [w, xs] : table) {
        SCOPED_TRACE(w);
        show({w, 1680}, 1);
        for (int i = 0; i < 4; ++i) {
            const std::string name = "SetCell" + std::to_string(i);
            EXPECT_EQ(box(name.c_str()), QRectF(xs[i], 464, 150, 200)) << i;
        }
    }
    show({1264, 1680}, 1);
    const int xs[] = {157, 421, 685, 949};
    for (const int chosen : {0, 2, 3, 7, -1}) {
        win().set_settings_tile_style(chosen);
        render();
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(px(xs[i] + 4, 468), i == chosen ? kBlack : kLightGrey) << chosen << " " << i;
        }
    }
    // Each tile reports its number, the chosen one too; between tiles and
    // off them nothing.
    win().set_settings_tile_style(2);
    tap(157 + 75, 464 + 100);
    tap(421 + 10, 464 + 190);
    tap(685 + 100, 464 + 100);  // on a chevron
    tap(949 + 149, 464 + 199);
    tap(157 + 160, 464 + 100);
    tap(157 + 75, 464 + 205);
    EXPECT_EQ(calls(), (Calls{"cell 0", "cell 1", "cell 2", "cell 3"}));
    EXPECT_EQ(win().get_settings_tile_style(), 2);
}

// One tap-layout picture on its own, for every layout and one out of range.
TEST(SetCell, EachLayoutDrawsItsZones) {
    struct Point {
        int x, y;  // in the page (the tile's (11, 11))
    };
    struct Rect {
        int x, y, w, h;
    };
    struct Case {
        int layout;
        std::vector<Point> grey;
        std::vector<Rect> ink;    // some ink in each
        std::vector<Rect> blank;  // no ink in any
    };
    // The chevrons' and marks' boxes.
    const Rect left{14, 68, 36, 42}, right{92, 68, 36, 42}, top{43, 12, 42, 42}, bottom{43, 124, 42, 42};
    const Rect centre_bars[] = {{51, 79, 26, 3}, {51, 87, 26, 4}, {51, 96, 26, 3}};
    const Rect box_bars[] = {{62, 151, 26, 3}, {62, 159, 26, 4}, {62, 168, 26, 3}};
    const Rect centre{51, 79, 26, 20}, low_box{62, 151, 26, 20};
    const std::vector<Case> cases = {
        {0,
         {{50, 20}, {99, 20}, {50, 170}, {99, 170}},
         {left, right, centre_bars[0], centre_bars[1], centre_bars[2]},
         {top, bottom, low_box, {51, 83, 26, 3}}},
        {1,
         {{50, 20}, {50, 170}, {70, 136}, {99, 150}, {99, 177}},
         {left, right, box_bars[0], box_bars[1], box_bars[2]},
         {centre, top, {43, 124, 18, 26}, {99, 10, 1, 120}}},
        {2,
         {{99, 20}, {99, 170}, {70, 136}, {50, 150}, {50, 177}},
         {left, right, box_bars[0], box_bars[1], box_bars[2]},
         {centre, top, {43, 124, 18, 26}, {50, 10, 1, 120}}},
        {3,
         {{10, 68}, {10, 69}, {120, 110}, {120, 111}},
         {top, bottom, centre_bars[0], centre_bars[1], centre_bars[2]},
         {left, right, {50, 0, 1, 60}, {99, 114, 1, 10}}},
        {9,
         {},
         {left, right},
         {centre, low_box, top, bottom, {50, 0, 1, 60}, {99, 0, 1, 60}, {0, 68, 10, 2}, {55, 136, 40, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        const std::string qml =
            "import QtQuick\nimport Velmar.Reader\nRectangle { color: \"white\"\n SetCell { x: 0; y: 0; layout: " +
            std::to_string(c.layout) + " } }";
        auto scene = Scene::from_text(qml.c_str(), 150, 200);
        ASSERT_TRUE(scene) << scene.error().text();
        auto& s = **scene;
        s.render();
        auto inked = [&](Rect r) {
            for (int y = r.y; y < r.y + r.h; ++y) {
                for (int x = r.x; x < r.x + r.w; ++x) {
                    if (s.grey(11 + x, 11 + y) < 100) return true;
                }
            }
            return false;
        };
        for (const Point p : c.grey) EXPECT_EQ(s.pixel(11 + p.x, 11 + p.y), kMidGrey) << p.x << "," << p.y;
        for (const Rect r : c.ink) EXPECT_TRUE(inked(r)) << r.x << "," << r.y;
        for (const Rect r : c.blank) EXPECT_FALSE(inked(r)) << r.x << "," << r.y;
        // The unselected tile, the 2-pixel frame.
        EXPECT_EQ(s.pixel(3, 3), kLightGrey);
        EXPECT_EQ(s.pixel(9, 100), kBlack);
        EXPECT_EQ(s.pixel(10, 100), kBlack);
    }
}

TEST_F(SettingsPage, OnALowViewTheTilesAreCutAtTheSheetsEdge) {
    for (const int h : {689, 600, 560, 520, 480}) {
        SCOPED_TRACE(h);
        show({1264, h}, 1);
        win().set_page_buttons(2);
        win().set_settings_tile_style(3);
        render();
        // Nothing of the tiles below the sheet: backdrop only.
        for (int y = h - 25; y < h; ++y) {
            for (int x = 150; x < 1110; ++x) ASSERT_EQ(px(x, y), kBackdrop) << x << "," << y;
        }
        if (h >= 600) {
            EXPECT_TRUE(dark_rows(157, 157 + 150, 464 + 11 + 68, h - 27));  // a chevron's upper part
        }
    }
}

TEST_F(SettingsPage, DarkModeSwapsInkAndPaperButNotTheGreys) {
    show({1264, 1680}, 1);
    win().set_settings_rows({row("pinch", "Pinch to adjust font size:", "", 1, 800, true)});
    win().set_settings_tile_style(1);
    set_dark(true);
    render();
    EXPECT_EQ(px(10, 10), kBackdrop);
    EXPECT_EQ(px(26, 600), kBlack);       // sheet
    EXPECT_EQ(px(25, 600), kWhite);       // its border
    EXPECT_EQ(px(600, 889), kWhite);      // the row's rule
    EXPECT_EQ(px(421 + 4, 468), kWhite);  // the chosen tile
    EXPECT_EQ(px(157 + 4, 468), kLightGrey);
    EXPECT_EQ(px(157 + 11 + 30, 464 + 11 + 150), kBlack);  // a tile's page
    EXPECT_EQ(px(157 + 11 + 50, 464 + 11 + 20), kMidGrey);
    // The row's check box: black with a white border and a white mark.
    const int cx = 100 + 1264 - 344;
    EXPECT_EQ(px(cx + 1, 845), kWhite);
    EXPECT_EQ(px(cx + 6, 838), kBlack);
    EXPECT_EQ(px(cx + 23, 832 + 19), kWhite);
    // The chosen tile's menu mark in white on the black page.
    EXPECT_EQ(px(421 + 11 + 62 + 10, 464 + 11 + 151 + 1), kWhite);
    EXPECT_EQ(px(421 + 11 + 62 + 10, 464 + 11 + 151 + 5), kBlack);
    // The direction choice: white highlight under the chosen segment.
    EXPECT_EQ(px(300, 1443 + 82), kWhite);
    EXPECT_EQ(px(900, 1443 + 82), kBlack);
    EXPECT_EQ(item("SetSegmentDefault")->property("color").value<QColor>(), QColor(Qt::black));
    bool white_text = false;
    for (int x = 500; x < 760 && !white_text; ++x) white_text = white(x, 80);
    EXPECT_TRUE(white_text);
}

}  // namespace
}  // namespace velmar_reader::readerui::testing
