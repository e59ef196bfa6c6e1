// The window's chrome and quick panels: the status bar's keys and what a
// panel's backdrop does to them, the panels' two-way switches and links,
// the navigation bar's current entry and taps, the setup's buttons in its
// place, the light panel's layout and its four tied values, and the lock
// screen with none of it over it.
#include <set>
#include <string>
#include <vector>

#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "screen.h"
#include "window/theme.h"
#include "window_items.h"

namespace {

using session_test::q;
using session_test::SessionScreen;
using session_test::tap_item;
using session_test::window_rect;
using Names = std::vector<std::string>;

// The status bar's buttons: their middles without and with the battery's
// percentage.
struct Button {
    const char* key;
    // Taps go to a button's middle. Each sum in the table is a left edge plus half a width, so 637
    // + 48 is x 685.
    double x, x_percent;
};
// The battery's right edge stays at 1021: 925 + 96 without the percentage, 837 + 184 with it. It
// grows 88 to the left and pushes light, bt and wifi over by the same 88 (637 to 549), while sync
// and find keep their places.
constexpr Button kButtons[] = {
    {"light", 637 + 48, 549 + 48}, {"bt", 733 + 48, 645 + 48},     {"wifi", 829 + 48, 741 + 48},
    {"batt", 925 + 48, 837 + 92},  {"sync", 1021 + 48, 1021 + 48}, {"find", 1117 + 48, 1117 + 48},
};

// Filters the screen's live slots down to the four panels, so the page and the bars don't count.
// An empty result means no panel is up, and comparing with a one-name list also proves that no
// second panel came with it.
Names overlays(SessionScreen& screen) {
    static const std::set<std::string> panels = {"LightPanel", "WifiPanel", "BluetoothPanel", "BatteryPanel"};
    Names out;
    for (const auto& n : screen.live_slots()) {
        if (panels.count(n)) out.push_back(n);
    }
    return out;
}

TEST(StatusBar, EachKeyOpensItsPanelOrRaisesItsCallback) {
    struct Case {
        const char* key;
        const char* panel;   // the panel it opens, or none
        const char* raised;  // the callback it raises, or none
    };
    const Case cases[] = {
        {"wifi", "WifiPanel", nullptr},    {"batt", "BatteryPanel", nullptr}, {"light", "LightPanel", nullptr},
        {"bt", "BluetoothPanel", nullptr}, {"find", nullptr, "open_search"},  {"sync", nullptr, "open_update"},
    };
    for (bool percent : {false, true}) {
        // Each battery width gets a new screen, so panels and callbacks of the first round can't
        // reach into the second.
        SessionScreen screen;
        auto& w = screen.window();
        std::vector<std::string> raised;
        w.on_open_search([&] { raised.push_back("open_search"); });
        w.on_open_update([&] { raised.push_back("open_update"); });
        w.set_show_battery_percentage(percent);
        for (const Case& c : cases) {
            // Emptied before the tap, so whatever the list holds afterwards came from this button
            // alone.
            raised.clear();
            const Button* b = nullptr;
            for (const Button& button : kButtons) {
                if (std::string(button.key) == c.key) b = &button;
            }
            // A case whose key is missing from kButtons stops the test here, before the null
            // pointer is read for its x.
            ASSERT_NE(b, nullptr);
            screen.tap(percent ? b->x_percent : b->x, 80);
            // The open panel's value is the button's own key. For find and sync it has to stay
            // empty, as they raise a callback instead.
            EXPECT_EQ(w.get_open_panel(), c.panel ? q(c.key) : QString()) << c.key << " " << percent;
            EXPECT_EQ(overlays(screen), c.panel ? Names{c.panel} : Names{}) << c.key;
            // The whole list is compared, so a callback raised twice fails, and so does one raised
            // by a button that opens a panel.
            EXPECT_EQ(raised, c.raised ? std::vector<std::string>{c.raised} : std::vector<std::string>{}) << c.key;
            // The panel has to be closed before the next case: its backdrop would take the next
            // tap and close the panel instead of letting the button answer.
            w.set_open_panel({});
        }
    }
}

TEST(StatusBar, WithAPanelOpenAButtonOnlyClosesIt) {
    SessionScreen screen;
    auto& w = screen.window();
    int searched = 0;
    w.on_open_search([&] { ++searched; });
    screen.tap(829 + 48, 80);  // Wi-Fi
    ASSERT_TRUE(screen.exists("WifiPanel"));
    // The tap falls on the battery button's place but is spent on closing Wi-Fi. The same tap
    // repeated below, with nothing open, does open the battery panel.
    screen.tap(925 + 48, 80);  // the battery, under the Wi-Fi panel's backdrop
    EXPECT_EQ(w.get_open_panel(), QString());
    EXPECT_EQ(overlays(screen), Names{});
    screen.tap(925 + 48, 80);
    EXPECT_EQ(w.get_open_panel(), q("batt"));
    screen.tap(1117 + 48, 80);  // search, under the battery panel's backdrop
    EXPECT_EQ(searched, 0);
    EXPECT_EQ(w.get_open_panel(), QString());
    // A button the device lacks leaves its place without a tap target.
    w.set_has_frontlight(false);
    // The tap before left no panel open, so an empty key here means that this tap opened nothing.
    screen.tap(637 + 48, 80);
    EXPECT_EQ(w.get_open_panel(), QString());
}

TEST(QuickPanels, TheBackdropClosesATapOnTheCardDoesNot) {
    struct Case {
        const char* key;
        const char* panel;
    };
    const Case cases[] = {
        {"wifi", "WifiPanel"}, {"bt", "BluetoothPanel"}, {"batt", "BatteryPanel"}, {"light", "LightPanel"}};
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        // The panel is opened through the window's property, not by a tap, so this test doesn't
        // depend on where the buttons stand.
        w.set_open_panel(q(c.key));
        ASSERT_TRUE(screen.exists(c.panel)) << c.key;
        // For the light panel, whose card spans 320 to 1200 across and 180 to 780 down, this is 30
        // below the card's top edge.
        screen.tap(700, 210);  // on the card, off its controls
        EXPECT_EQ(w.get_open_panel(), q(c.key)) << c.key;
        // Left of x 320 and below y 780, so outside the light card and on the backdrop.
        screen.tap(100, 1000);
        EXPECT_EQ(w.get_open_panel(), QString()) << c.key;
        // Checked besides the key, since an empty key alone would not show that the panel's item
        // has gone.
        EXPECT_FALSE(screen.exists(c.panel)) << c.key;
    }
}

TEST(QuickPanels, SettingsLinksCloseThePanelAndOpenThePageInOneChange) {
    struct Case {
        const char* key;
        const char* link;
        const char* page;
    };
    const Case cases[] = {{"wifi", "PanelLinkArea", "wifi"},
                          {"bt", "PanelLinkArea", "bluetooth"},
                          {"batt", "PanelLinkArea", "power"},
                          {"light", "BedtimeArea", "natural"},
                          {"light", "LearnMoreArea", "frontlight"}};
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    // When the page is announced the panel is already closed: one change.
    QString panel_at_page_change = q("unset");
    // The signal runs the lambda inside the page's setter, as both sides live on one thread. It
    // therefore samples the panel's key at the very moment the page changes. Closing the panel
    // after the page would be caught here, though the end state would look the same.
    QObject::connect(m, &velmar_launcher::ui::WindowModel::current_page_changed, m,
                     [&] { panel_at_page_change = m->get_open_panel(); });
    for (const Case& c : cases) {
        // Every case starts from home, a page none of the links leads to, so the tap has a real
        // page change to announce.
        w.set_current_page(q("home"));
        w.set_open_panel(q(c.key));
        // Going back to home above can raise the signal too, and with no panel open it would store
        // an empty key. The reset must follow it, or a link that announced nothing would still
        // pass. "unset" left in place means no announcement came.
        panel_at_page_change = q("unset");
        tap_item(screen, c.link);
        EXPECT_EQ(w.get_current_page(), q(c.page)) << c.link;
        EXPECT_EQ(w.get_open_panel(), QString()) << c.link;
        EXPECT_EQ(panel_at_page_change, QString()) << c.link;
    }
}

TEST(QuickPanels, AKeyShowsItsPanelOnAnyPageButTheLock) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_open_panel(q("batt"));
    // The last key names no real page and still has to show the panel, so the rule is "any page
    // except lock" and not a list of pages.
    for (const char* page : {"sleep", "handover", "terminal", "nowhere"}) {
        w.set_current_page(q(page));
        EXPECT_TRUE(screen.exists("BatteryPanel")) << page;
    }
    w.set_current_page(q("lock"));
    EXPECT_FALSE(screen.exists("BatteryPanel"));
    EXPECT_EQ(w.get_open_panel(), q("batt"));  // the window's state stays
}

TEST(QuickPanels, TheCardsFollowTheBatterysPercentage) {
    SessionScreen screen;
    auto& w = screen.window();
    for (const char* key : {"wifi", "bt"}) {
        w.set_open_panel(q(key));
        // The item is looked up once and read after both writes below, so the open panel itself
        // has to follow the percentage without being opened again.
        QQuickItem* panel = screen.item(std::string(key) == "wifi" ? "WifiPanel" : "BluetoothPanel");
        ASSERT_NE(panel, nullptr);
        w.set_show_battery_percentage(true);
        // The same 88 by which the battery button widens in the status bar, from 96 to 184.
        EXPECT_EQ(panel->property("battery_text_width").toDouble(), 88.0) << key;
        w.set_show_battery_percentage(false);
        EXPECT_EQ(panel->property("battery_text_width").toDouble(), 0.0) << key;
    }
}

TEST(QuickPanels, TheWifiAndBluetoothSwitchesAreTheWindowsBothWays) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    // The chosen rows start at -1 because 0 is a real row, the one the Bluetooth check below uses.
    int wifi_taps = 0, bt_taps = 0, chosen = -1, bt_chosen = -1;
    // As the Wi-Fi pages answer: the switch's state carried, then written.
    w.on_wifi_toggled([&](bool on) {
        ++wifi_taps;
        w.set_wifi_enabled(on);
    });
    w.on_wifi_network_chosen([&](int row) { chosen = row; });
    // Unlike the Wi-Fi handler this one writes nothing back. The Bluetooth state found in the
    // model after the tap was put there by the switch itself.
    w.on_bluetooth_switch_tapped([&](bool on) {
        ++bt_taps;
        EXPECT_TRUE(on);
    });
    w.on_bluetooth_device_chosen([&](int row) { bt_chosen = row; });

    // Set up before the panel opens, so a change raised merely by opening it would be counted as
    // well.
    QSignalSpy wifi_changes(m, &velmar_launcher::ui::WindowModel::wifi_enabled_changed);
    w.set_open_panel(q("wifi"));
    tap_item(screen, "PanelSwitch");
    EXPECT_TRUE(m->get_wifi_enabled());
    EXPECT_EQ(wifi_taps, 1);
    // Two writes of true reach the window, one from the switch and one from the handler above. The
    // second brings no new value and must not signal again.
    EXPECT_EQ(wifi_changes.count(), 1);  // no echo back from the panel
    // Now the window writes, after the user's tap has written from the panel's side. A plain
    // assignment to a bound Qt Quick property drops its binding, so a tie made that way would hold
    // until the first tap and then leave the switch stuck on.
    w.set_wifi_enabled(false);
    EXPECT_FALSE(screen.item("WifiPanel")->property("wifi_on").toBool());
    EXPECT_FALSE(screen.item("WifiToggleRow")->property("checked").toBool());
    EXPECT_EQ(wifi_changes.count(), 2);
    // The switch keeps following the window after the user flipped it.
    w.set_wifi_enabled(true);
    EXPECT_TRUE(screen.item("WifiPanel")->property("wifi_on").toBool());
    EXPECT_TRUE(screen.item("WifiToggleRow")->property("checked").toBool());
    // The test fills in no networks, so there is no row to tap and the panel's signal is raised by
    // name. Were the name or the argument type not to match, the call would do nothing and chosen
    // would stay at -1.
    QMetaObject::invokeMethod(screen.item("WifiPanel"), "wifi_network_chosen", Q_ARG(int, 2));
    EXPECT_EQ(chosen, 2);

    w.set_open_panel(q("bt"));
    tap_item(screen, "PanelSwitch");
    EXPECT_TRUE(m->get_bluetooth_on());
    EXPECT_EQ(bt_taps, 1);
    // Written straight to the model, as a change coming from elsewhere would be. The panel has to
    // drop back to off although the user's tap turned it on.
    m->set_bluetooth_on(false);
    EXPECT_FALSE(screen.item("BluetoothPanel")->property("bluetooth_on").toBool());
    QMetaObject::invokeMethod(screen.item("BluetoothPanel"), "bluetooth_device_chosen", Q_ARG(int, 0));
    EXPECT_EQ(bt_chosen, 0);
    // The switch and the rows change nothing else: the panel stays.
    EXPECT_EQ(w.get_open_panel(), q("bt"));
}

// ---- navigation bar and the setup's buttons ------------------------------

TEST(NavBar, TheCurrentEntryFollowsThePage) {
    struct Case {
        const char* page;
        // Both return pages are set in every row but matter for one page each: get-books takes its
        // entry from the first, device-notice from the second. The manage row has "home" here and
        // still selects library.
        const char* get_books_from;
        const char* notice_from;
        const char* selected;
    };
    // Pages without an entry of their own select the one they belong to, such as weather under
    // home and terminal under apps. The last row shows that keys are case-sensitive: "Home" isn't
    // home and falls to settings like any unknown page.
    const Case cases[] = {
        {"home", "library", "settings", "home"},         {"weather", "library", "settings", "home"},
        {"library", "library", "settings", "library"},   {"manage", "home", "settings", "library"},
        {"get-books", "library", "settings", "library"}, {"get-books", "home", "settings", "settings"},
        {"apps", "library", "settings", "apps"},         {"terminal", "library", "settings", "apps"},
        {"device-notice", "library", "apps", "apps"},    {"device-notice", "library", "settings", "settings"},
        {"settings", "library", "settings", "settings"}, {"wifi", "library", "apps", "settings"},
        {"Home", "library", "settings", "settings"},
    };
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        w.set_get_books_return_page(q(c.get_books_from));
        w.model()->set_device_notice_return_page(q(c.notice_from));
        w.set_current_page(q(c.page));
        QQuickItem* bar = screen.item("NavBar");
        ASSERT_NE(bar, nullptr) << c.page;
        EXPECT_EQ(bar->property("selected_key").toString(), q(c.selected)) << c.page;
    }
}

TEST(NavBar, AnEntryOpensItsPageAndClosesAnyPanelKey) {
    SessionScreen screen;
    auto& w = screen.window();
    // Four entries of 316 side by side, each tapped in its middle: 158, 474, 790 and 1106.
    const std::pair<double, const char*> entries[] = {
        {158, "home"}, {316 + 158, "library"}, {632 + 158, "apps"}, {948 + 158, "settings"}};
    for (const auto& [x, key] : entries) {
        // A page that is none of the four entries, so every tap has to change it, the one on home
        // included.
        w.set_current_page(q("about"));
        // A key no panel has: nothing lies over the bar, yet it counts open.
        w.set_open_panel(q("moon"));
        screen.tap(x, 1553 + 60);
        EXPECT_EQ(w.get_current_page(), q(key));
        EXPECT_EQ(w.get_open_panel(), QString()) << key;
    }
}

TEST(SetupFooter, TheFooterAndTheBarShareTheFootAndNeverMeet) {
    struct Case {
        const char* page;
        int step;
        bool footer, bar;
    };
    // With a step of 0 or more the footer shows on every page here but lock, even on sleep and
    // handover. With -1 there is no setup: home gets the bar, while sleep, handover and lock get
    // neither. No row expects both.
    const Case cases[] = {{"home", -1, false, true}, {"home", 0, true, false},     {"language", 5, true, false},
                          {"lock", 0, false, false}, {"lock", -1, false, false},   {"sleep", -1, false, false},
                          {"sleep", 2, true, false}, {"handover", 1, true, false}, {"handover", -1, false, false}};
    SessionScreen screen;
    auto& w = screen.window();
    for (const Case& c : cases) {
        w.set_current_page(q(c.page));
        w.set_setup_step(c.step);
        // Read only after both the page and the step are written, since between the two writes the
        // window holds a mix of this row and the one before.
        EXPECT_EQ(screen.exists("SetupFooter"), c.footer) << c.page << " " << c.step;
        EXPECT_EQ(screen.exists("NavBar"), c.bar) << c.page << " " << c.step;
    }
}

TEST(SetupFooter, ItsButtonsCarryTheSetupsLabelsAndReachItsCallbacks) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<std::string> raised;
    w.on_setup_skip([&] { raised.push_back("skip"); });
    // The session answers setup_next: continuing is a step forward.
    w.on_setup_next([&] { raised.push_back("next"); });
    // Any step from 0 up brings the footer. It must be there before the item is looked up below.
    w.set_setup_step(1);
    w.set_setup_skip_label(q("Skip"));
    w.set_setup_next_label(q("Next"));
    QQuickItem* footer = screen.item("SetupFooter");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->property("skip_label").toString(), q("Skip"));
    // The window's "next" label reaches the footer under another name, continue_label, so renaming
    // either end breaks the tie between them.
    EXPECT_EQ(footer->property("continue_label").toString(), q("Next"));
    // Skip is tapped at x 338 and continue at x 926, both at y 1617. The order of the taps is the
    // order expected in the list.
    screen.tap(64 + 274, 1553 + 14 + 50);
    screen.tap(652 + 274, 1553 + 14 + 50);
    EXPECT_EQ(raised, (std::vector<std::string>{"skip", "next"}));
}

// ---- light panel ---------------------------------------------------------

TEST(LightQuickPanel, TheCardStaysAtThreeHundredTwentyAndThePointerFollowsTheSun) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_open_panel(q("light"));
    // The pointer, 46 wide, keeps its middle on the light button's: 662 + 23 is 685 without the
    // percentage, 574 + 23 is 597 with it. The button moves by 88 while the card stays where it
    // is.
    for (auto [percent, pointer] : {std::pair{false, 662.0}, {true, 574.0}}) {
        w.set_show_battery_percentage(percent);
        EXPECT_EQ(window_rect(screen, "LightCard"), QRectF(320, 180, 880, 600)) << percent;
        // From y 168 to 184 the pointer reaches 4 into the card, whose top is at 180.
        EXPECT_EQ(window_rect(screen, "LightPointerFill"), QRectF(pointer, 168, 46, 16)) << percent;
        EXPECT_EQ(window_rect(screen, "LightPointerLine").x(), pointer);
    }
    // From here on each position is the card's corner, 320 and 180, plus an offset within the
    // card. The content ends at 590; the bedtime and learn-more rows lie below it, the latter
    // ending at 772, inside the card's 780.
    EXPECT_EQ(window_rect(screen, "LightContent"), QRectF(320, 180, 880, 410));
    EXPECT_EQ(window_rect(screen, "BrightnessSlider"), QRectF(320 + 40, 180 + 116, 800, 108));
    EXPECT_EQ(window_rect(screen, "AutoSwitch"), QRectF(320 + 744, 180 + 270, 96, 50));
    EXPECT_EQ(window_rect(screen, "BedtimeArea"), QRectF(320 + 40, 180 + 424, 800, 60));
    EXPECT_EQ(window_rect(screen, "BedtimeChevron"), QRectF(320 + 370, 180 + 430, 40, 40));
    EXPECT_EQ(window_rect(screen, "LearnMoreRow"), QRectF(320, 180 + 500, 880, 92));
    EXPECT_EQ(window_rect(screen, "LearnMoreText").topLeft(), QPointF(320 + 40, 180 + 500 + 26));
    // The test sets no time, so this is what the window shows from the start.
    EXPECT_EQ(screen.item("BedtimeText")->property("text").toString(), q("22:00"));
}

TEST(LightQuickPanel, AnAutoLabelWiderThanTwoHundredFortyIsCutAndTheTitleKeepsTheRest) {
    SessionScreen screen;
    screen.window().set_open_panel(q("light"));
    QQuickItem* label = screen.item("AutoLabel");
    QQuickItem* title = screen.item("WarmthTitle");
    ASSERT_TRUE(label && title);
    // The label's own width, which depends on the font. The checks below are written in terms of
    // it and not as fixed numbers.
    const double a = label->width();
    EXPECT_LT(a, 240);
    // The label is held by its right edge at 720 and grows to the left, and the title gives up
    // what it takes. At 200 wide it would start at 520 and leave the title 456.
    EXPECT_NEAR(label->x() + a, 720, 1e-9);
    EXPECT_NEAR(title->width(), 656 - a, 1e-9);
    // A longer text put straight on the live item meets the cap: 720 - 240 puts it at 480, and 656
    // - 240 leaves the title 416. The values are read with no frame in between, so the layout has
    // to follow the text at once.
    label->setProperty("text", q("AUTOMATIC NATURAL LIGHT"));
    EXPECT_EQ(label->width(), 240);
    EXPECT_EQ(label->x(), 480);
    EXPECT_EQ(title->width(), 416);
    EXPECT_TRUE(label->property("truncated").toBool());
}

TEST(LightQuickPanel, TheNaturalSwitchsKnobFollowsTheWindowWhoeverWritesIt) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    int toggled = 0;
    w.on_natural_auto_toggled([&](bool on) {
        ++toggled;
        // The model must already hold the new value when the callback runs, so a handler may read
        // the window instead of its argument.
        EXPECT_EQ(on, m->get_natural_auto());
    });
    w.set_open_panel(q("light"));
    // The knob's x counted from the switch's left edge: 6 when off, 52 when on.
    auto knob_x = [&] { return window_rect(screen, "SwitchKnob").x() - (320 + 744); };
    EXPECT_EQ(knob_x(), 6);
    m->set_natural_auto(true);  // as the natural-light page would
    EXPECT_EQ(knob_x(), 52);
    tap_item(screen, "AutoSwitch");
    EXPECT_FALSE(m->get_natural_auto());
    EXPECT_EQ(knob_x(), 6);
    // Only the tap counts. The model was also written directly before it, and that must not raise
    // the user's callback.
    EXPECT_EQ(toggled, 1);
    m->set_natural_auto(true);  // and again after the user's tap
    EXPECT_EQ(knob_x(), 52);
    // Closed and opened again: the window's value, not the last tap's.
    w.set_open_panel({});
    w.set_open_panel(q("light"));
    EXPECT_EQ(knob_x(), 52);
}

TEST(LightQuickPanel, TheLevelsFollowTheWindowAndALiftReportsThem) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    std::vector<std::pair<float, float>> reports;
    int on_flips = 0;
    // One callback carries both values, whichever slider moved, so a report always gives the pair.
    w.on_light_level_changed([&](float level, float warmth) { reports.emplace_back(level, warmth); });
    w.on_light_on_toggled([&](bool on) {
        ++on_flips;
        EXPECT_EQ(on, m->get_light_on());
    });
    m->set_natural_available(true);
    m->set_light_level(0.42f);
    w.set_open_panel(q("light"));
    // 0.42f lies a little below 0.42, so the text has to round: cutting off the decimals could
    // show 41%.
    EXPECT_EQ(screen.item("LightPercent")->property("text").toString(), q("42%"));
    ASSERT_TRUE(screen.exists("WarmthSlider"));

    // The brightness's right end: 42 % and one more, the light now on.
    const QRectF bright = window_rect(screen, "BrightnessSlider");
    // The slider spans 360 to 1160 across and is 108 high, so this is x 1110 at mid-height, on its
    // right end.
    screen.tap(bright.right() - 50, bright.top() + 54);
    EXPECT_NEAR(m->get_light_level(), 0.43, 1e-6);
    EXPECT_TRUE(m->get_light_on());
    // The light was off, and raising its level has to turn it on as well, with a single callback.
    EXPECT_EQ(on_flips, 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NEAR(reports[0].first, 0.43, 1e-6);
    // The warmth hasn't been touched yet but is reported along with the brightness.
    EXPECT_NEAR(reports[0].second, 0.0, 1e-6);

    // The warmth's right end steps ten points.
    const QRectF warm = window_rect(screen, "WarmthSlider");
    screen.tap(warm.right() - 50, warm.top() + 54);
    EXPECT_NEAR(m->get_natural_level(), 0.10, 1e-6);
    // One report for each lift: a second one here would mean the slider also reports while pressed
    // or when the window is written.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NEAR(reports[1].second, 0.10, 1e-6);

    // The settings page writes the window: the card follows at once.
    m->set_light_level(0.0f);
    EXPECT_EQ(screen.item("LightPercent")->property("text").toString(), q("0%"));
    m->set_natural_level(0.5f);
    EXPECT_NEAR(screen.item("LightContent")->property("warmth").toDouble(), 0.5, 1e-6);
    // One point down from 1 % turns the light off.
    m->set_light_level(0.01f);
    // Stated outright so that the tap below starts from a light that is on and has something to
    // turn off.
    m->set_light_on(true);
    // Cleared after the writes above, so only the tap's own flip is counted.
    on_flips = 0;
    screen.tap(bright.left() + 50, bright.top() + 54);
    // Compared exactly, unlike the levels above: a rounding remainder from 0.01 less 0.01 would
    // not count as zero.
    EXPECT_EQ(m->get_light_level(), 0.0f);
    EXPECT_FALSE(m->get_light_on());
    EXPECT_EQ(on_flips, 1);
}

TEST(LightQuickPanel, EachOfTheFourValuesShowsTheWindowsAndAUserChangeWritesItOnce) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    using Model = velmar_launcher::ui::WindowModel;
    w.set_open_panel(q("light"));
    QQuickItem* panel = screen.item("LightPanel");
    ASSERT_NE(panel, nullptr);
    struct Shown {
        // The panel's name for the value, which can differ from the window's: level is light_level
        // there and level_on is light_on.
        const char* member;
        QVariant value;
        void (*write)(Model*, const QVariant&);
    };
    const Shown shown[] = {
        {"level", 0.25f, [](Model* m, const QVariant& v) { m->set_light_level(v.toFloat()); }},
        {"level_on", true, [](Model* m, const QVariant& v) { m->set_light_on(v.toBool()); }},
        {"natural_auto", true, [](Model* m, const QVariant& v) { m->set_natural_auto(v.toBool()); }},
        {"natural_level", 0.5f, [](Model* m, const QVariant& v) { m->set_natural_level(v.toFloat()); }},
    };
    for (const Shown& t : shown) {
        // The values stay set from row to row. The second row leaves the light on, and the tap
        // further down needs that to have a state to change.
        t.write(m, t.value);
        EXPECT_NEAR(panel->property(t.member).toDouble(), t.value.toDouble(), 1e-6) << t.member;
    }
    // A lift on the brightness's left end writes the level once and the
    // light's state once, and nothing comes back from the panel.
    m->set_light_level(0.01f);
    // The spies start after the level is set to 0.01, so that write isn't among the changes they
    // count.
    QSignalSpy levels(m, &Model::light_level_changed);
    QSignalSpy states(m, &Model::light_on_changed);
    const QRectF bright = window_rect(screen, "BrightnessSlider");
    screen.tap(bright.left() + 50, bright.top() + 54);
    EXPECT_EQ(m->get_light_level(), 0.0f);
    EXPECT_FALSE(m->get_light_on());
    // A panel that wrote its value back after following the window would show up here as a second
    // change.
    EXPECT_EQ(levels.count(), 1);
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(panel->property("level").toDouble(), 0.0);
    EXPECT_FALSE(panel->property("level_on").toBool());
}

TEST(LightQuickPanel, DarkModeSwapsTheCardWithoutRebuildingIt) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_open_panel(q("light"));
    // Kept to compare with the item found after the switch to dark: a rebuilt card would be
    // another object.
    QQuickItem* card = screen.item("LightCard");
    // The greys are read from a drawn frame, so each change of theme needs a new render before its
    // pixels are checked.
    screen.render();
    // This point, 920 by 740, is on the card's plain ground near the foot. The next one, x 321,
    // lies on its left border. The two must swap their greys, 255 and 0, in dark mode.
    EXPECT_EQ(screen.grey_at_window(320 + 600, 180 + 560), 255);
    EXPECT_EQ(screen.grey_at_window(320 + 1, 180 + 300), 0);  // the border
    velmar_launcher::ui::Theme::get(w).set_dark_mode(true);
    screen.render();
    EXPECT_EQ(screen.item("LightCard"), card);
    EXPECT_EQ(screen.grey_at_window(320 + 600, 180 + 560), 0);
    EXPECT_EQ(screen.grey_at_window(320 + 1, 180 + 300), 255);
    velmar_launcher::ui::Theme::get(w).set_dark_mode(false);
}

// ---- the lock ------------------------------------------------------------

TEST(LockScreen, NoHostOfTheChromePanelsSheetsOrDialogsLiesOverIt) {
    using velmar_launcher::ui::MainWindow;
    struct Case {
        const char* slot;
        // Writes the one property that brings the overlay up, which is also what must bring it
        // back after the lock.
        void (*open)(MainWindow&);
    };
    const Case cases[] = {
        {"LightPanel", [](MainWindow& w) { w.set_open_panel(q("light")); }},
        {"WifiPanel", [](MainWindow& w) { w.set_open_panel(q("wifi")); }},
        {"BluetoothPanel", [](MainWindow& w) { w.set_open_panel(q("bt")); }},
        {"BatteryPanel", [](MainWindow& w) { w.set_open_panel(q("batt")); }},
        {"AppDetailsSheet", [](MainWindow& w) { w.set_app_details_id(q("velmar-chess")); }},
        {"BookDetailsSheet", [](MainWindow& w) { w.set_details_title(q("Emma")); }},
        {"CollectionChooserSheet", [](MainWindow& w) { w.set_chooser_collection(q("Russians")); }},
        {"BookDeleteDialog", [](MainWindow& w) { w.set_opening_title(q("emma.epub")); }},
        {"CollectionNameDialog", [](MainWindow& w) { w.set_collection_entry_open(true); }},
        {"PlaceEntryDialog", [](MainWindow& w) { w.set_place_entry_open(true); }},
        {"CatalogueFormDialog", [](MainWindow& w) { w.set_catalogue_form_open(true); }},
        {"CloudFolderDialog", [](MainWindow& w) { w.set_cloud_folder_entry_open(true); }},
        {"SyncFormDialog", [](MainWindow& w) { w.set_sync_form_open(true); }},
        {"PenRing", [](MainWindow& w) { w.set_pen_known(true); }},
        {"SetupFooter", [](MainWindow& w) { w.set_setup_step(0); }},
    };
    for (const Case& c : cases) {
        // A new screen for each row, so a single overlay is open at a time and a failure points to
        // its own slot.
        SessionScreen screen;
        auto& w = screen.window();
        w.set_current_page(q("settings"));
        c.open(w);
        // Without this the row would prove nothing, as a slot that never opened is also absent
        // from the lock.
        ASSERT_TRUE(screen.exists(c.slot)) << c.slot;
        w.set_current_page(q("lock"));
        // Pending events run first, since Qt may put off an item's deletion until the event loop
        // turns.
        screen.process();
        // Stricter than looking for the slot alone: the lock's page must be the one live slot, so
        // the navigation bar and the status bar's panels have to be gone too.
        EXPECT_EQ(screen.live_slots(), Names{"LockPage"}) << c.slot;
        // Nothing that took the keyboard's focus keeps it over the lock.
        EXPECT_FALSE(w.get_text_input_active()) << c.slot;
        // Left, the overlay comes back from its property.
        w.set_current_page(q("settings"));
        // Nothing has written the overlay's property since it was opened. Its return shows that
        // the lock hides overlays without clearing their state.
        EXPECT_TRUE(screen.exists(c.slot)) << c.slot;
    }
}

}  // namespace
