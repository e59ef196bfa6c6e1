// The status bar's buttons and glyphs, the navigation bar's entries, the
// setup's buttons, the battery glyph and the Wi-Fi, Bluetooth and battery
// quick panels in the window: places that move with the battery's
// percentage, what a hidden button leaves, each panel's card height, rows,
// words and pointer, and the glass under the battery glyph's two bolts.
#include <string>
#include <vector>

#include <QColor>
#include <QFont>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "screen.h"
#include "window/theme.h"
#include "window_items.h"

namespace {

using session_test::q;
using session_test::SessionScreen;
using session_test::tap_item;
using session_test::window_rect;
using velmar_launcher::ui::DeviceRow;
using velmar_launcher::ui::NetworkRow;

// Searches the visual children depth first and returns the first match. A child's own name is
// tried before its children's, and the starting item itself is not tested. A null item gives null,
// so a failed lookup can be passed straight in; a caller that reads a property from the result
// must know that the item exists.
QQuickItem* descendant(QQuickItem* item, const QString& name) {
    if (!item) return nullptr;
    for (QQuickItem* child : item->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = descendant(child, name)) return found;
    }
    return nullptr;
}

// A missing item gives a marker text instead of a null dereference, so the comparison fails with a
// readable message. It also keeps a missing item apart from one whose text is empty.
QString text_of(SessionScreen& screen, const char* name) {
    QQuickItem* item = screen.item(name);
    return item ? item->property("text").toString() : QStringLiteral("<absent>");
}

double card_height(SessionScreen& screen, const char* card) { return window_rect(screen, card).height(); }

// ---- status bar ------------------------------------------------------------

TEST(StatusBar, ButtonsKeepTheirPlacesWhateverIsHidden) {
    // One set of switches and the places expected from it. The cases share one screen, so each
    // also checks the change from the case before it.
    struct Case {
        bool percent, bluetooth, light;
        const char* items;
        // left edges; -1 for a button that does not exist
        double light_x, bt_x, wifi_x, batt_x, batt_width, sync_x, find_x;
    };
    // The percentage widens the battery button from 96 to 184, and those 88 move it and its left
    // neighbours: 925 to 837, 829 to 741, 733 to 645, 637 to 549. Sync and find keep 1021 and
    // 1117. A hidden button leaves its gap: without Bluetooth the light stays at 637.
    const Case cases[] = {
        {false, true, true, "all", 637, 733, 829, 925, 96, 1021, 1117},
        {true, true, true, "all", 549, 645, 741, 837, 184, 1021, 1117},
        {false, false, true, "search", 637, -1, 829, 925, 96, -1, 1117},
        {true, true, false, "none", -1, 645, 741, 837, 184, -1, -1},
    };
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        w.set_show_battery_percentage(c.percent);
        w.set_has_bluetooth(c.bluetooth);
        w.set_has_frontlight(c.light);
        w.set_status_bar_items(q(c.items));
        const std::pair<const char*, double> places[] = {
            {"StatusButton:light", c.light_x}, {"StatusButton:bt", c.bt_x},     {"StatusButton:wifi", c.wifi_x},
            {"StatusButton:batt", c.batt_x},   {"StatusButton:sync", c.sync_x}, {"StatusButton:find", c.find_x}};
        for (const auto& [name, x] : places) {
            // A negative place means that the button must not exist at all, which is stricter than
            // being invisible.
            if (x < 0) {
                EXPECT_FALSE(screen.exists(name)) << name << " " << c.items;
            } else {
                EXPECT_EQ(window_rect(screen, name).left(), x) << name << " percent " << c.percent;
            }
        }
        // The button grows to the left, so the glyph inside it keeps its place in the window: 925
        // + 13 and 837 + 101 are both 938.
        EXPECT_EQ(window_rect(screen, "StatusButton:batt").width(), c.batt_width);
        // The glyph stays at 101 (13 without the percentage) in its button.
        EXPECT_EQ(window_rect(screen, "StatusBattery").left(), c.batt_x + (c.percent ? 101 : 13));
    }
}

TEST(StatusBar, ThePercentageShowsOnlyWhenAskedAndKnown) {
    struct Case {
        bool asked;
        int percent;
        const char* text;  // nullptr: no percentage element
    };
    // A charge above 100 is shown as 100%, and 0 is a known value that shows as 0%. With -1 the
    // charge is unknown and there is no element, just as when the percentage was not asked for.
    const Case cases[] = {
        {true, 57, "57%"}, {true, 120, "100%"}, {true, 0, "0%"}, {true, -1, nullptr}, {false, 57, nullptr}};
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        w.set_show_battery_percentage(c.asked);
        w.set_battery_percent(c.percent);
        if (c.text) {
            // The right edge is fixed at 930 for 0% and 100% alike, so a longer text grows to the
            // left, away from the glyph.
            EXPECT_EQ(text_of(screen, "StatusPercent"), q(c.text));
            // Right of it, 8 short of the glyph.
            EXPECT_EQ(window_rect(screen, "StatusPercent").right(), 837 + 101 - 8);
        } else {
            EXPECT_FALSE(screen.exists("StatusPercent")) << c.percent;
        }
    }
}

TEST(StatusBar, TheWifiGlyphTellsOffWaitingBusyAndConnected) {
    struct Case {
        bool enabled, connected, active;
        int bars;
        int shown_bars;
        bool off, busy, grey;
    };
    // The glyph takes its own bars when connected and three when not, even while Wi-Fi is off: the
    // second case keeps its 1 bar. Grey needs Wi-Fi on and no connection. An active request shows
    // as busy in the third case but not in the first, where Wi-Fi is off.
    const Case cases[] = {
        {false, false, true, 1, 3, true, false, false},  // off: ink, the mark, never busy
        {false, true, false, 1, 1, true, false, false},
        {true, false, true, 2, 3, false, true, true},    // on, joining: busy in grey
        {true, false, false, 2, 3, false, false, true},  // on, idle, not connected
        {true, true, false, 2, 2, false, false, false},  // connected: its bars in ink
    };
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        w.set_wifi_enabled(c.enabled);
        w.set_wifi_connected(c.connected);
        w.model()->set_wifi_request_active(c.active);
        w.set_wifi_signal_bars(c.bars);
        QQuickItem* glyph = screen.item("StatusWifi");
        // The glyph is looked up again for each case, and its properties below cannot be read from
        // a null pointer.
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->property("bars").toInt(), c.shown_bars);
        EXPECT_EQ(glyph->property("off").toBool(), c.off);
        EXPECT_EQ(glyph->property("busy").toBool(), c.busy);
        EXPECT_EQ(glyph->property("color").value<QColor>(), QColor(c.grey ? "#6E6E6E" : "#000000"))
            << c.enabled << c.connected;
    }
}

TEST(StatusBar, TheClockAndTheSyncBadgeExistOnlyWithTheirValues) {
    SessionScreen screen;
    auto& w = screen.window();
    // Checked before any value is set: a new screen starts with neither the clock nor the badge.
    EXPECT_FALSE(screen.exists("StatusClock"));
    EXPECT_FALSE(screen.exists("SyncBadge"));
    w.set_status_clock_text(q("09:41"));
    w.model()->set_sync_badge(true);
    EXPECT_EQ(text_of(screen, "StatusClock"), q("09:41"));
    // The dot overhangs the glyph's box: 1021 + 13 + 76.
    EXPECT_EQ(window_rect(screen, "SyncBadge"), QRectF(1110, 45, 20, 20));
    // An empty text removes the clock's element and does not leave a blank one behind.
    w.set_status_clock_text({});
    EXPECT_FALSE(screen.exists("StatusClock"));
}

// ---- battery glyph ---------------------------------------------------------

TEST(BatteryStatus, FillAndBoltsFollowTheExactWords) {
    // The bolt and the cut-out are listed apart because one can appear without the other: at 0
    // percent there is a bolt but no fill to cut it from.
    struct Case {
        int percent;
        const char* status;
        double fill;
        bool bolt, cut_out;
    };
    // The fill is the charge over 100, held between 0 and 1: -1 gives 0 and 150 gives 1. Full
    // fills the glyph whatever the charge, even at -1. Words must match in full and in case, so
    // full, charging and Charging paused bring no bolt, while Not charging does.
    const Case cases[] = {
        {-1, "Discharging", 0, false, false},
        {150, "Discharging", 1, false, false},
        {37, "Discharging", 0.37, false, false},
        {40, "Full", 1, true, true},
        {-1, "Full", 1, true, true},
        {0, "Charging", 0, true, false},
        {50, "Not charging", 0.5, true, true},
        {50, "Charging paused", 0.5, false, false},
        {50, "full", 0.5, false, false},
        {50, "charging", 0.5, false, false},
        {50, "", 0.5, false, false},
    };
    SessionScreen screen;
    auto& w = screen.window();
    // The panel stays open for the whole loop, so the glyph has to follow values that change under
    // it.
    w.set_open_panel(q("batt"));  // the panel's glyph, 112 square at (360, 280)
    for (const Case& c : cases) {
        w.set_battery_percent(c.percent);
        w.set_battery_status(q(c.status));
        QQuickItem* glyph = screen.item("BatteryPanelGlyph");
        ASSERT_NE(glyph, nullptr);
        EXPECT_NEAR(glyph->property("fill_fraction").toDouble(), c.fill, 1e-9) << c.percent << c.status;
        // The bar is expected at every charge, also at 0, where its width is 0; its width is read
        // below without a null check. The cut-out may be missing, so it is tested first.
        QQuickItem* bar = descendant(glyph, q("BatteryBar"));
        QQuickItem* cut = descendant(glyph, q("BatteryBoltMark"));
        EXPECT_EQ(descendant(glyph, q("BatteryPowerMark")) != nullptr, c.bolt) << c.percent << c.status;
        EXPECT_EQ(cut != nullptr, c.cut_out) << c.percent << c.status;
        // A full bar is 0.55 of the glyph's 112, that is 61.6 wide; at 37 percent it is 22.792.
        EXPECT_NEAR(bar->width(), 0.55 * 112 * c.fill, 1e-6);
        // The cut-out must cover exactly the bar's rectangle. Its own rectangle is mapped into the
        // glyph's coordinates first, while the bar's x and y are already taken as such.
        if (cut) {
            EXPECT_EQ(cut->mapRectToItem(glyph, QRectF(0, 0, cut->width(), cut->height())),
                      QRectF(bar->x(), bar->y(), bar->width(), bar->height()));
        }
    }
}

// Checks the drawn pixels, where the test before this one looks at items and their sizes.
TEST(BatteryStatus, TheBoltIsCutOutOfTheFillAndInkOverTheRest) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_open_panel(q("batt"));
    // Points of the glyph in its 24-unit grid, at the bar's middle height:
    // the bolt over the fill (a half charge fills to 10.5), the bolt past
    // it, the fill beside the bolt, the empty bar beside the bolt.
    const double unit = 112.0 / 24, gx = 360, gy = 280;
    // One grid unit is 112 / 24, about 4.67 pixels, so the point (9.3, 12) is read near (403.4,
    // 336) in the window.
    auto at = [&](double u, double v) { return screen.grey_at_window(gx + u * unit, gy + v * unit); };
    // Half of the bar's 13.2 grid units is 6.6, which ends at 10.5. So 6 and 9.3 lie in the fill,
    // and 12.5 and 15.5 lie past it.
    w.set_battery_percent(50);
    w.set_battery_status(q("Charging"));
    screen.render();
    // Paper must be above 192 and ink below 64. The wide gap leaves room for softened edges, while
    // a swap of the two still fails.
    EXPECT_GT(at(9.3, 12), 192) << "the bolt over the fill is cut out";
    EXPECT_LT(at(12.5, 12), 64) << "the bolt over the empty bar is ink";
    EXPECT_LT(at(6, 12), 64) << "the fill";
    EXPECT_GT(at(15.5, 12), 192) << "the empty bar";
    w.set_battery_status(q("Discharging"));
    screen.render();
    // With no bolt the same two points turn round: 9.3 is plain fill and 12.5 is empty bar.
    EXPECT_LT(at(9.3, 12), 64);
    EXPECT_GT(at(12.5, 12), 192);
    // Dark mode swaps ink and paper, the cut-out too.
    velmar_launcher::ui::Theme::get(w).set_dark_mode(true);
    w.set_battery_status(q("Charging"));
    screen.render();
    // The greys equal those of the discharging glyph in light mode, but for another reason: here
    // the cut-out shows dark paper and the bolt is light ink.
    EXPECT_LT(at(9.3, 12), 64);
    EXPECT_GT(at(12.5, 12), 192);
    // An EXPECT that fails above does not end the test, so this line still runs and dark mode is
    // switched off again.
    velmar_launcher::ui::Theme::get(w).set_dark_mode(false);
}

// ---- navigation bar and the setup's buttons --------------------------------

TEST(NavBar, EachEntryHasItsGlyphFilledWhileCurrent) {
    SessionScreen screen;
    auto& w = screen.window();
    // The number in a glyph's name is not the entry's position: apps, the third, has 4 and
    // settings, the fourth, has 3.
    const std::pair<const char*, const char*> entries[] = {
        {"home", "NavGlyph:0"}, {"library", "NavGlyph:1"}, {"apps", "NavGlyph:4"}, {"settings", "NavGlyph:3"}};
    w.set_current_page(q("home"));
    for (const auto& [key, glyph] : entries) {
        QQuickItem* entry = screen.item(std::string("NavEntry:") + key);
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_NE(descendant(entry, q(glyph)), nullptr) << key;
        const bool current = std::string(key) == "home";
        QQuickItem* label = descendant(entry, q("NavLabel"));
        // Bold marks the current entry, so with home open the other three labels must not be bold.
        EXPECT_EQ(label->property("font").value<QFont>().bold(), current) << key;
    }
    // Looks the glyph up afresh at each call, since a change of page may replace the item.
    auto filled = [&](const char* key, const char* glyph) {
        return descendant(screen.item(std::string("NavEntry:") + key), q(glyph))
            ->property("fill_color")
            .value<QColor>();
    };
    EXPECT_EQ(filled("home", "NavGlyph:0"), QColor("#000000"));
    // An alpha of 0 is a transparent fill, which leaves just the glyph's outline.
    EXPECT_EQ(filled("apps", "NavGlyph:4").alpha(), 0);
    // The three lines: strokes, then bars once current.
    EXPECT_NE(screen.item("NavLinesOutline"), nullptr);
    EXPECT_EQ(screen.item("NavLinesSolid"), nullptr);
    // The key wifi belongs to none of the four entries, yet opening that page makes the lines
    // solid and empties the home glyph.
    w.set_current_page(q("wifi"));
    EXPECT_EQ(screen.item("NavLinesOutline"), nullptr);
    EXPECT_NE(screen.item("NavLinesSolid"), nullptr);
    EXPECT_EQ(filled("home", "NavGlyph:0").alpha(), 0);
    w.set_current_page(q("apps"));
    EXPECT_EQ(filled("apps", "NavGlyph:4"), QColor("#000000"));
}

TEST(SetupFooter, ItsRuleAndButtonsStandInTheBand) {
    SessionScreen screen;
    auto& w = screen.window();
    // The footer is looked up after the setup's first step and the skip label are set; that label
    // is the text expected on the left button.
    w.set_setup_step(0);
    w.set_setup_skip_label(q("Skip setup"));
    // The two buttons are equal in size with 40 between them: the left one ends at 612 and the
    // right one starts at 652. The right one ends at 1200, which leaves 64 at each side of the
    // 1264 wide rule.
    EXPECT_EQ(window_rect(screen, "FooterSkip"), QRectF(64, 1553 + 14, 548, 96));
    EXPECT_EQ(window_rect(screen, "FooterContinue"), QRectF(652, 1553 + 14, 548, 96));
    EXPECT_EQ(window_rect(screen, "FooterRule"), QRectF(0, 1553, 1264, 2));
    EXPECT_EQ(descendant(screen.item("FooterSkip"), q("PillLabel"))->property("text").toString(), q("Skip setup"));
}

// ---- Wi-Fi panel -------------------------------------------------------------

std::vector<NetworkRow> networks(int n) {
    // Makes rows named net0, net1 and so on, with two bars, neither connected nor saved, and
    // asking for a password. With n = 0 the list is empty.
    std::vector<NetworkRow> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[static_cast<std::size_t>(i)] = NetworkRow{2, q("net") + QString::number(i), false, false, true};
    return rows;
}

TEST(WifiPanel, TheCardGrowsWithRowsAndStatus) {
    // The number of rows given and the number shown differ when Wi-Fi is off and when there are
    // more than seven.
    struct Case {
        bool on;
        int rows;
        const char* status;
        int shown;
        const char* link;
        bool status_line;
    };
    // At most seven rows are shown. The link's words change when some are left out, so seven rows
    // keep the short text and nine get the long one. A status has its own line when there are
    // rows; with none it takes the place of the message, as in the Scanning case.
    const Case cases[] = {
        {false, 3, "", 0, "Wi-Fi settings", false},
        {true, 0, "", 0, "Wi-Fi settings", false},
        {true, 0, "Scanning...", 0, "Wi-Fi settings", false},
        {true, 3, "Joining net1...", 3, "Wi-Fi settings", true},
        {true, 7, "", 7, "Wi-Fi settings", false},
        {true, 9, "", 7, "All networks & Wi-Fi settings", false},
    };
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        w.set_wifi_enabled(c.on);
        w.set_wifi_panel_networks(networks(c.rows));
        w.set_wifi_status(q(c.status));
        w.set_open_panel(q("wifi"));
        QQuickItem* panel = screen.item("WifiPanel");
        ASSERT_NE(panel, nullptr);
        // Without rows the card still keeps the height of one, 137, or more if the message and its
        // 52 of margin need it. The message is looked up in that branch alone, so it need not
        // exist when rows are shown.
        const double list = c.shown ? c.shown * 137 : std::max(137.0, screen.item("WifiMessage")->height() + 52);
        const double band = c.status_line ? 100 : 0;
        // Three rows and a status give 411 + 117 + 100 + 116 = 744; nine networks, cut to seven
        // rows, give 959 + 117 + 116 = 1192.
        EXPECT_EQ(card_height(screen, "WifiCard"), list + 117 + band + 116) << c.rows << c.status;
        EXPECT_EQ(text_of(screen, "PanelLinkText"), q(c.link));
        // The card's top is at 180 and the link row starts where the last 116 of the height begin:
        // at 808 for three rows and a status.
        EXPECT_EQ(window_rect(screen, "WifiLinkRow").top(), 180 + list + 117 + band);
        EXPECT_EQ(screen.exists("WifiStatusLine"), c.status_line);
        int visible = 0;
        // Rows that are not shown are still there as invisible items, and this loop depends on it:
        // it reads every row given, also with Wi-Fi off. If rows past the seventh were no longer
        // created, the lookup would give null.
        for (int i = 0; i < c.rows; ++i) visible += screen.item("WifiRow:" + std::to_string(i))->isVisible();
        EXPECT_EQ(visible, c.shown);
        if (c.shown == 0) {
            // A status comes first, then the words for an empty scan, then those for Wi-Fi
            // switched off.
            EXPECT_EQ(text_of(screen, "WifiMessage"), q(*c.status ? c.status
                                                        : c.on    ? "No networks found. Scan again in Wi-Fi settings."
                                                                  : "Turn on Wi-Fi to find a network."));
        }
        // Closed after each case, so the next one sets its values first and then opens the panel
        // anew.
        w.set_open_panel({});
    }
}

// The five rows cover the connected, saved, protected and open states, and one that is being
// joined.
TEST(WifiPanel, RowsTellTheirStateAndTheButtonsWaitWhileBusy) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<int> chosen;
    w.on_wifi_network_chosen([&](int row) { chosen.push_back(row); });
    w.set_wifi_enabled(true);
    w.set_wifi_panel_networks({NetworkRow{3, q("home"), true, true, true}, NetworkRow{2, q("cafe"), false, true, true},
                               NetworkRow{1, q("lab"), false, false, true},
                               NetworkRow{1, q("park"), false, false, false},
                               NetworkRow{2, q("<b>x</b>"), false, false, false}});
    // The request is tied to its row by name. The last network would read Open network like the
    // one before it, but as the target it reads Connecting... and its button asks to wait.
    w.set_wifi_request_target(q("<b>x</b>"));
    w.set_open_panel(q("wifi"));
    auto row_text = [&](int i, const char* part) {
        return descendant(screen.item("WifiRow:" + std::to_string(i)), q(part))->property("text").toString();
    };
    struct Expect {
        const char* state;
        const char* button;
    };
    const Expect plain[] = {{"Connected", "Disconnect"},
                            {"Saved · Not connected", "Connect"},
                            {"Password required", "Connect"},
                            {"Open network", "Connect"},
                            {"Connecting...", "Please wait"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(row_text(i, "WifiRowState"), QString::fromUtf8(plain[i].state)) << i;
        EXPECT_EQ(row_text(i, "RowButtonLabel"), q(plain[i].button)) << i;
    }
    // A name is plain text, never markup.
    EXPECT_EQ(descendant(screen.item("WifiRow:4"), q("WifiRowName"))->property("textFormat").toInt(), 0);
    // The connected row now reads Disconnecting..., although the request's target is still the
    // last row.
    w.model()->set_wifi_joining_saved(true);
    EXPECT_EQ(row_text(0, "WifiRowState"), q("Disconnecting..."));
    EXPECT_EQ(row_text(0, "RowButtonLabel"), q("Please wait"));

    // The lookup by name yields the first row's button. It is centred in the row's 137: (137 - 76)
    // / 2 = 30.5 below the row's top at 297.
    const QRectF button = window_rect(screen, "WifiRowButton");
    EXPECT_EQ(button, QRectF(320 + 3 + 640, 180 + 117 + 30.5, 194, 76));
    // One row height further down is the second row's button, hence the index 1.
    screen.tap(button.center().x(), button.center().y() + 137);
    EXPECT_EQ(chosen, std::vector<int>{1});
    // While busy the same tap must add nothing, so the list still holds the one earlier choice.
    w.set_wifi_busy(true);
    screen.tap(button.center().x(), button.center().y() + 137);
    EXPECT_EQ(chosen, std::vector<int>{1});
    EXPECT_EQ(w.get_open_panel(), q("wifi"));  // the tap stopped on the card
    // The pointer's middle under the Wi-Fi glyph: 877, or 789 with the
    // battery's percentage.
    EXPECT_EQ(window_rect(screen, "WifiPointer").center().x(), 877);
    // The pointer moves by 88, as far as the battery button grows with its percentage, while the
    // card's left edge stays at 320.
    w.set_show_battery_percentage(true);
    EXPECT_EQ(window_rect(screen, "WifiPointer").center().x(), 789);
    EXPECT_EQ(window_rect(screen, "WifiCard").left(), 320);
}

// ---- Bluetooth panel ---------------------------------------------------------

std::vector<DeviceRow> devices(int n) {
    // Makes rows named dev0, dev1 and so on, paired but not connected; n = 0 gives an empty list.
    std::vector<DeviceRow> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        rows[static_cast<std::size_t>(i)] = DeviceRow{q("dev") + QString::number(i), q("Paired"), false};
    return rows;
}

// Differs from the Wi-Fi card when there are no rows: here a status keeps its own band beside the
// notice and does not replace it.
TEST(BluetoothPanel, TheCardKeepsARowAndAddsTheStatusBandAlways) {
    struct Case {
        bool on, checking;
        int rows;
        const char* status;
        int shown;
        const char* notice;  // nullptr: none
        const char* link;
    };
    // Off comes before checking, and checking before the notice that no device is saved. With
    // Bluetooth off the two given rows are not shown. As with Wi-Fi, seven rows are the limit, and
    // the longer link text appears when some are left out.
    const Case cases[] = {
        {false, false, 2, "", 0, "Turn on Bluetooth to connect an accessory.", "Bluetooth Settings"},
        {true, true, 0, "", 0, "Checking saved devices...", "Bluetooth Settings"},
        {true, false, 0, "Bluetooth is busy.", 0, "No saved devices. Add headphones or a speaker in Settings.",
         "Bluetooth Settings"},
        {true, false, 3, "Connecting...", 3, nullptr, "Bluetooth Settings"},
        {true, false, 8, "", 7, nullptr, "All devices & Bluetooth Settings"},
    };
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    for (const Case& c : cases) {
        m->set_bluetooth_on(c.on);
        m->set_bluetooth_checking(c.checking);
        m->set_bluetooth_devices(devices(c.rows));
        m->set_bluetooth_message(q(c.status));
        w.set_open_panel(q("bt"));
        const double band = *c.status ? 100 : 0;
        // One row's height is kept even with nothing to list: the empty card is 117 + 137 + 116 =
        // 370, and 470 with a status. Three rows and a status give 744.
        EXPECT_EQ(card_height(screen, "BluetoothCard"), 117 + std::max(1, c.shown) * 137 + band + 116) << c.rows;
        EXPECT_EQ(text_of(screen, "PanelLinkText"), q(c.link));
        EXPECT_EQ(screen.exists("BluetoothStatusLine"), band > 0);
        if (c.notice)
            EXPECT_EQ(text_of(screen, "BluetoothNotice"), q(c.notice));
        else
            EXPECT_FALSE(screen.exists("BluetoothNotice"));
        w.set_open_panel({});
    }
}

TEST(BluetoothPanel, RowsReadTheirStateAndNeverOpenWithoutBluetooth) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    // Starts at -1, which is no row, so the 0 expected below can come only from the tap.
    int chosen = -1;
    w.on_bluetooth_device_chosen([&](int row) { chosen = row; });
    m->set_bluetooth_on(true);
    m->set_bluetooth_devices({DeviceRow{q("Buds"), q("Paired"), false}, DeviceRow{q("Speaker"), q("Connected"), true}});
    w.set_open_panel(q("bt"));
    auto row_text = [&](int i, const char* part) {
        return descendant(screen.item("BluetoothRow:" + std::to_string(i)), q(part))->property("text").toString();
    };
    // The device's own word, Paired, is not shown as it stands; a row that is not connected reads
    // as saved.
    EXPECT_EQ(row_text(0, "BluetoothRowState"), QString::fromUtf8("Saved · Not connected"));
    EXPECT_EQ(row_text(0, "RowButtonLabel"), q("Connect"));
    EXPECT_EQ(row_text(1, "BluetoothRowState"), q("Connected"));
    EXPECT_EQ(row_text(1, "RowButtonLabel"), q("Disconnect"));
    // Both rows have an area of this name, and the tap lands on the first row's.
    tap_item(screen, "RowButtonArea");
    EXPECT_EQ(chosen, 0);
    // The pointer under the Bluetooth button, 88 further left with the
    // battery's percentage; the card stays.
    EXPECT_EQ(window_rect(screen, "BluetoothPointer").left(), 758);
    w.set_show_battery_percentage(true);
    EXPECT_EQ(window_rect(screen, "BluetoothPointer").left(), 758 - 88);
    EXPECT_EQ(window_rect(screen, "BluetoothCard").left(), 320);

    // Bluetooth is taken away while its panel is open: the panel has to go as well as the button.
    w.set_has_bluetooth(false);
    EXPECT_FALSE(screen.exists("BluetoothPanel"));
    EXPECT_FALSE(screen.exists("StatusButton:bt"));
}

// ---- battery panel -----------------------------------------------------------

TEST(BatteryPanel, WordsFromTheSupplysExactStatus) {
    // The first three fields are what the supply reports and the last three are the words expected
    // from them.
    struct Case {
        int percent;
        const char* status;
        const char* report;
        const char* charge;
        const char* state;
        const char* detail;
    };
    // A charge above 100 reads 100% and -1 reads Unavailable. The status must match in case, so
    // charging is not recognised, yet the charge is still shown. A report becomes a remaining time
    // under Discharging alone: 3 h with Unknown gives no detail. A report that merely repeats the
    // word discharging gives none either.
    const Case cases[] = {
        {-1, "", "", "Unavailable", "Status unavailable", ""},
        {100, "Full", "", "100%", "Fully charged", "Ready to unplug"},
        {140, "Charging", "", "100%", "Charging", "Connected to power"},
        {57, "Not charging", "", "57%", "Charging paused", "Connected; battery is not charging"},
        {57, "Discharging", "3 h 10 min", "57%", "On battery", "3 h 10 min remaining"},
        {57, "Discharging", "", "57%", "On battery", ""},  // never a lone " remaining"
        {57, "Discharging", "discharging", "57%", "On battery", ""},
        {57, "charging", "", "57%", "Status unavailable", ""},
        {57, "Unknown", "3 h", "57%", "Status unavailable", ""},
    };
    SessionScreen screen;
    auto& w = screen.window();
    w.set_open_panel(q("batt"));
    for (const Case& c : cases) {
        w.set_battery_percent(c.percent);
        w.set_battery_status(q(c.status));
        w.set_battery_report(q(c.report));
        EXPECT_EQ(text_of(screen, "BatteryCharge"), q(c.charge)) << c.status;
        EXPECT_EQ(text_of(screen, "BatteryState"), q(c.state)) << c.status;
        // With nothing to add the detail is an empty text and not a missing element; a missing one
        // would read as the marker from text_of.
        EXPECT_EQ(text_of(screen, "BatteryDetail"), q(c.detail)) << c.status << " " << c.report;
    }
}

// The warning takes 66: the card grows from 392 to 458, the link row moves from 480 to 546, and
// the glyph from 280 to 346.
TEST(BatteryPanel, AWarningMovesEverythingBelowTheTitleDown) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_open_panel(q("batt"));
    EXPECT_EQ(card_height(screen, "BatteryCard"), 392);
    EXPECT_EQ(window_rect(screen, "BatteryLinkRow").top(), 180 + 300);
    EXPECT_FALSE(screen.exists("BatteryWarningLine"));
    // Set while the panel is open, so the card has to lay itself out again in place.
    w.set_low_battery_warning(q("The battery is low. Charge the device soon."));
    EXPECT_EQ(card_height(screen, "BatteryCard"), 458);
    EXPECT_EQ(window_rect(screen, "BatteryLinkRow").top(), 180 + 366);
    EXPECT_EQ(window_rect(screen, "BatteryPanelGlyph").top(), 180 + 166);
    EXPECT_EQ(window_rect(screen, "BatteryWarningLine").topLeft(), QPointF(360, 268));
    // A single blank is a warning too; its pointer never moves.
    w.set_low_battery_warning(q(" "));
    EXPECT_TRUE(screen.exists("BatteryWarningLine"));
    // The other panels' pointers move by 88 with the percentage. This one stays, as the battery
    // glyph does: its button grows to the left and leaves the glyph where it was.
    w.set_show_battery_percentage(true);
    EXPECT_EQ(window_rect(screen, "BatteryPointer").left(), 950);
    // An empty text is what removes the warning, in contrast to the single blank above.
    w.set_low_battery_warning({});
    EXPECT_FALSE(screen.exists("BatteryWarningLine"));
}

}  // namespace

namespace {

// ---- light panel -------------------------------------------------------------

TEST(LightPanel, AMoveIsTheWindowsBeforeItIsReportedAndALiftReportsBothLevels) {
    // Two callbacks are watched: one for every move, without values, and one for the lift, with
    // both levels.
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    m->set_natural_available(true);
    // This warmth is left alone until the second half, so it must come back unchanged when the
    // brightness is lifted.
    m->set_natural_level(0.2f);
    std::vector<std::pair<float, float>> moved, released;
    // The callback has no arguments and reads the model instead. It can record the new level only
    // if the window has stored it before the call, and that is the order under test.
    w.on_light_moved([&] { moved.emplace_back(m->get_light_level(), m->get_natural_level()); });
    w.on_light_level_changed([&](float level, float warmth) { released.emplace_back(level, warmth); });
    w.set_open_panel(q("light"));
    QQuickItem* bright = screen.item("BrightnessSlider");
    QQuickItem* warm = screen.item("WarmthSlider");
    ASSERT_NE(bright, nullptr);
    ASSERT_NE(warm, nullptr);
    // Calls the slider's own dragged and released directly, so the levels are exact and do not
    // depend on where a finger would land.
    QMetaObject::invokeMethod(bright, "dragged", Q_ARG(double, 0.3));
    QMetaObject::invokeMethod(bright, "dragged", Q_ARG(double, 0.35));
    ASSERT_EQ(moved.size(), 2u);
    // The levels are kept as floats, which cannot hold 0.3 exactly, so they are compared within a
    // small margin.
    EXPECT_NEAR(moved[0].first, 0.3, 1e-6);
    EXPECT_NEAR(moved[1].first, 0.35, 1e-6);
    // Moving the brightness above zero has switched the light on, before any lift.
    EXPECT_TRUE(m->get_light_on());
    // Two moves must not count as a lift.
    EXPECT_TRUE(released.empty());
    QMetaObject::invokeMethod(bright, "released", Q_ARG(double, 0.35));
    ASSERT_EQ(released.size(), 1u);
    EXPECT_NEAR(released[0].first, 0.35, 1e-6);
    // Lifting the brightness reports the warmth too, still at its 0.2 from the start.
    EXPECT_NEAR(released[0].second, 0.2, 1e-6);
    // The warmth's move keeps the brightness; so does its lift.
    QMetaObject::invokeMethod(warm, "dragged", Q_ARG(double, 0.6));
    EXPECT_NEAR(moved.back().first, 0.35, 1e-6);
    EXPECT_NEAR(moved.back().second, 0.6, 1e-6);
    QMetaObject::invokeMethod(warm, "released", Q_ARG(double, 0.6));
    ASSERT_EQ(released.size(), 2u);
    EXPECT_NEAR(released[1].first, 0.35, 1e-6);
    EXPECT_NEAR(released[1].second, 0.6, 1e-6);
    // Dragged to nothing: the light is off while the finger is still down.
    QMetaObject::invokeMethod(bright, "dragged", Q_ARG(double, 0.0));
    // No released call comes before this check, so the drag to zero alone must switch the light
    // off.
    EXPECT_FALSE(m->get_light_on());
}

}  // namespace
