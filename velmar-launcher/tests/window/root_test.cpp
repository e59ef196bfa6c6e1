// The session window's root: which of its 67 slots exist for which
// properties, in what order; the lock screen with nothing over it; the page
// functions; the hand-over and sleep covers; and the values the window
// computes (page counts, the keyboard's flag, the typing areas, widths of
// measured labels against HarfBuzz's own shaping).
#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRawFont>

#include <gtest/gtest.h>

#include "orvell_testing/process.h"
#include "screen.h"
#include "window/theme.h"
#include "velmar_ui/toolkit/fonts.h"
#include "velmar_ui/toolkit/host.h"

namespace {

using session_test::SessionScreen;
using Names = std::vector<std::string>;

// Decodes as UTF-8, so the accented letters and curly quotes of the width test's third label reach
// the window as single characters.
QString q(const char* s) { return QString::fromUtf8(s); }

// The size checked here, 1264 by 1680, gives the units the later tests reckon in: the centre at
// 632, 840 and right margins counted back from 1264.
TEST(Root, StartsWithHomeTheStatusBarAndTheNavigationBarOnly) {
    SessionScreen screen;
    EXPECT_EQ(screen.live_slots(), (Names{"HomePage", "StatusBar", "NavBar"}));
    QQuickItem* root = screen.window().root();
    EXPECT_EQ(root->width(), 1264);
    EXPECT_EQ(root->height(), 1680);
}

TEST(Root, HoldsItsSixtySevenSlotsInDrawingOrder) {
    SessionScreen screen;
    std::vector<int> indices;
    Names names;
    for (QQuickItem* child : screen.window().root()->childItems()) {
        // Children of the root without the prefix are passed over. The prefix is five characters
        // long, which is what mid(5) cuts off below.
        if (!child->objectName().startsWith(q("slot:"))) continue;
        indices.push_back(child->property("index").toInt());
        names.push_back(child->objectName().mid(5).toStdString());
    }
    // Has to stop the test on a mismatch, because the loop and the landmarks below read positions
    // up to 66.
    ASSERT_EQ(indices.size(), 67u);
    // The index a slot carries counts from 1 and the vectors from 0, so names[42] is the slot with
    // index 43. Two slots that trade places fail here although the count still fits.
    for (int i = 0; i < 67; ++i) EXPECT_EQ(indices[static_cast<std::size_t>(i)], i + 1);
    // A few landmarks of the order: the covers after every page, the chrome
    // after them, the message line over the chrome, the panels, sheets and
    // dialogs over it, the keyboard, and the message dialog over all.
    EXPECT_EQ(names[0], "HomePage");
    EXPECT_EQ(names[2], "LibraryPage");
    EXPECT_EQ(names[42], "SleepBlank");
    EXPECT_EQ(names[43], "HandoverScreen");
    EXPECT_EQ(names[44], "StatusBar");
    EXPECT_EQ(names[48], "MessageLineBand");
    EXPECT_EQ(names[50], "MessageLineText");
    EXPECT_EQ(names[51], "LightPanel");
    EXPECT_EQ(names[56], "BookDetailsSheet");
    EXPECT_EQ(names[63], "BluetoothNameDialog");
    EXPECT_EQ(names[65], "ScreenKeyboard");
    EXPECT_EQ(names[66], "MessageDialog");
}

TEST(Root, TheChromeFollowsThePageAndTheSetup) {
    struct Case {
        const char* page;
        int setup_step;
        Names chrome;
    };
    // A step of -1 means no setup is running; from 0 on the footer takes the navigation bar's
    // place. The handover page hides the status bar but keeps the footer during the setup, while
    // the lock page hides that too, even at step 3.
    const Case cases[] = {
        {"settings", -1, {"StatusBar", "NavBar", "PenRing"}},
        {"settings", 2, {"StatusBar", "SetupFooter", "PenRing"}},
        {"sleep", -1, {}},
        {"handover", -1, {}},
        {"handover", 0, {"SetupFooter"}},
        {"lock", -1, {}},
        {"lock", 3, {}},
        // No page of that key (a letter's case, a trailing blank): the
        // chrome stays.
        {"Settings", -1, {"StatusBar", "NavBar", "PenRing"}},
        {"home ", -1, {"StatusBar", "NavBar", "PenRing"}},
    };
    // Only these four are compared, so the page's own slot, which differs from row to row, drops
    // out of the result.
    const std::set<std::string> chrome = {"StatusBar", "SetupFooter", "NavBar", "PenRing"};
    SessionScreen screen;
    // A window starts without a PenRing, as the first test shows. The pen has to be known before
    // the rows can expect one.
    screen.window().set_pen_known(true);
    // One window runs through all the rows, so each row sets both the page and the step; nothing
    // is checked between the two calls, where the new page still meets the old step.
    for (const Case& c : cases) {
        screen.window().set_current_page(q(c.page));
        screen.window().set_setup_step(c.setup_step);
        Names shown;
        for (const auto& n : screen.live_slots()) {
            if (chrome.count(n)) shown.push_back(n);
        }
        EXPECT_EQ(shown, c.chrome) << c.page << " " << c.setup_step;
    }
}

TEST(Root, AKeyNoPageHasShowsNoPageAndTheSameKeyKeepsThePage) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("nowhere"));
    EXPECT_EQ(screen.live_slots(), (Names{"StatusBar", "NavBar"}));
    w.set_current_page(q("time-set"));
    QQuickItem* page = screen.item("SetTimePage");
    ASSERT_NE(page, nullptr);
    // Sets a dynamic property on this one item. It lives and dies with the object, so it tells a
    // kept page from a rebuilt one even if the new item landed at the same address.
    page->setProperty("left_here", true);
    w.set_current_page(q("time-set"));
    EXPECT_EQ(screen.item("SetTimePage"), page);
    EXPECT_TRUE(page->property("left_here").toBool());
    // Left and shown again: built afresh, with nothing of the last visit.
    w.set_current_page(q("settings"));
    EXPECT_EQ(screen.item("SetTimePage"), nullptr);
    w.set_current_page(q("time-set"));
    ASSERT_NE(screen.item("SetTimePage"), nullptr);
    // The rebuilt page has no such property; the invalid QVariant read back converts to false.
    EXPECT_FALSE(screen.item("SetTimePage")->property("left_here").toBool());
}

TEST(Root, OverlaysFollowTheirOwnPropertiesInTheirOrder) {
    SessionScreen screen;
    auto& w = screen.window();
    // Reads the live slots afresh at each call and drops the first three. That holds only while
    // exactly one page and both bars are live and no PenRing is; with fewer than three slots,
    // begin() + 3 would pass the end.
    auto overlays = [&] {
        Names all = screen.live_slots();
        return Names(all.begin() + 3, all.end());  // past Home and the two bars
    };
    w.set_app_details_id(q("velmar-chess"));
    w.set_details_title(q("Emma"));
    EXPECT_EQ(overlays(), (Names{"AppDetailsSheet", "BookDetailsSheet"}));
    // An empty id or title closes its sheet. The next check, which expects no overlay at all,
    // depends on both being cleared here.
    w.set_app_details_id({});
    w.set_details_title({});
    // A panel key no panel has opens none (the loop still counts it open).
    w.set_open_panel(q("moon"));
    EXPECT_EQ(overlays(), Names{});
    w.set_open_panel(q("wifi"));
    w.set_opening_title(q("emma.epub"));
    w.set_sync_form_open(true);
    // The form's field takes the focus, which brings the keyboard.
    EXPECT_EQ(overlays(), (Names{"WifiPanel", "BookDeleteDialog", "SyncFormDialog", "ScreenKeyboard"}));
    // Over the Wi-Fi page too: the page key and the panel key are apart.
    w.set_current_page(q("wifi"));
    // Home has given way to the Wi-Fi page, so the checks look at the front slot and at the panel
    // by name instead of the whole list.
    EXPECT_EQ(screen.live_slots().front(), "WifiPage");
    EXPECT_TRUE(screen.exists("WifiPanel"));
}

TEST(Root, NothingLiesOverTheLockScreen) {
    SessionScreen screen;
    auto& w = screen.window();
    // Four overlays are asked for before the lock so that there is something to hide. None of
    // these properties is touched again, which is why all four must be back on the home page
    // below.
    w.set_open_panel(q("batt"));
    w.set_opening_title(q("emma.epub"));
    w.set_details_title(q("Emma"));
    w.set_collection_entry_open(true);
    w.set_current_page(q("terminal"));  // the keyboard shows on the terminal
    ASSERT_TRUE(screen.exists("ScreenKeyboard"));
    // The PIN gate only clears the panel key; the lock hides the rest.
    w.set_current_page(q("lock"));
    EXPECT_EQ(screen.live_slots(), (Names{"LockPage"}));
    // The lock hides without clearing. The keyboard is live here although Home alone does not
    // bring it, since an entry is open; the terminal that showed it earlier has been left.
    w.set_current_page(q("home"));
    EXPECT_EQ(screen.live_slots(), (Names{"HomePage", "StatusBar", "NavBar", "BatteryPanel", "BookDetailsSheet",
                                          "BookDeleteDialog", "CollectionNameDialog", "ScreenKeyboard"}));
}

// ---- page functions ------------------------------------------------------

struct Raised {
    // Kept in the order raised. A callback with an argument adds it after a blank, so
    // "cloud_action open" checks the name and the argument in one comparison.
    std::vector<std::string> names;
};

// The handlers hold r by reference, so r must live as long as one of them may be raised. They only
// record and open nothing, so a test can see which step was left to the callback: the current page
// stays as it was.
void record_openings(velmar_launcher::ui::MainWindow& w, Raised& r) {
    w.on_open_update([&] { r.names.push_back("open_update"); });
    w.on_open_usb_share([&] { r.names.push_back("open_usb_share"); });
    w.on_open_sharing([&] { r.names.push_back("open_sharing"); });
    w.on_developer_action([&](QString a) { r.names.push_back("developer_action " + a.toStdString()); });
    w.on_open_sync([&] { r.names.push_back("open_sync"); });
    w.on_cloud_action([&](QString a) { r.names.push_back("cloud_action " + a.toStdString()); });
    w.on_open_add_apps([&] { r.names.push_back("open_add_apps"); });
    w.on_open_return([&] { r.names.push_back("open_return"); });
    w.on_open_time_zones([&] { r.names.push_back("open_time_zones"); });
    w.on_open_set_time([&] { r.names.push_back("open_set_time"); });
    w.on_open_wifi_join([&] { r.names.push_back("open_wifi_join"); });
    w.on_open_wifi_edit([&] { r.names.push_back("open_wifi_edit"); });
    w.on_wifi_join_other([&] { r.names.push_back("wifi_join_other"); });
    w.on_setup_back([&] { r.names.push_back("setup_back"); });
    w.on_setup_next([&] { r.names.push_back("setup_next"); });
}

TEST(PageFunctions, OpeningAPageClosesThePanelAndTheDeleteDialog) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    w.set_current_page(q("weather"));
    w.set_open_panel(q("wifi"));
    w.set_opening_title(q("emma.epub"));
    m->fn_open_page(q("weather-setup"));
    EXPECT_EQ(w.get_current_page(), q("weather-setup"));
    // The page being left is remembered as the one to return to, here "weather", which was current
    // when fn_open_page was called.
    EXPECT_EQ(w.get_weather_return_page(), q("weather"));
    EXPECT_EQ(w.get_open_panel(), QString());
    EXPECT_EQ(w.get_opening_title(), QString());
    EXPECT_EQ(screen.live_slots().front(), "WeatherSetupPage");
}

TEST(PageFunctions, SelectingAPageDuringTheSetupStepsTheSetupBack) {
    SessionScreen screen;
    auto& w = screen.window();
    Raised r;
    record_openings(w, r);
    w.set_current_page(q("language"));
    w.set_open_panel(q("light"));
    w.set_setup_step(2);
    w.model()->fn_select_page(q("settings"));
    // During the setup the key passed in is not shown. The request becomes setup_back, and as the
    // recorder does nothing further the language page stays.
    EXPECT_EQ(w.get_current_page(), q("language"));
    EXPECT_EQ(r.names, Names{"setup_back"});
    w.set_setup_step(-1);
    w.model()->fn_select_page(q("settings"));
    EXPECT_EQ(w.get_current_page(), q("settings"));
    EXPECT_EQ(w.get_open_panel(), q("light"));  // selecting leaves the panel
    // Still the one entry from the first call: with the step at -1 the same call goes to the page
    // and raises nothing.
    EXPECT_EQ(r.names, Names{"setup_back"});
}

TEST(PageFunctions, EnteringAPageRunsItsEntryAction) {
    struct Case {
        const char* key;
        int page;
        const char* raised;  // the opening callback; none: the page is shown at once
        const char* shown;
    };
    // Rows with a callback keep "apps" as the page shown, because the recorder does not open
    // anything; rows with none change the page within the call itself. The page numbers of power
    // and device are read back after the loop.
    const Case cases[] = {
        {"update", 3, "open_update", "apps"},
        {"usb", 0, "open_usb_share", "apps"},
        {"share", 0, "open_sharing", "apps"},
        {"developer", 0, "developer_action open", "apps"},
        {"sync", 0, "open_sync", "apps"},
        {"cloud", 0, "cloud_action open", "apps"},
        {"addapps", 0, "open_add_apps", "apps"},
        {"return", 0, "open_return", "apps"},
        {"time-zone", 0, "open_time_zones", "apps"},
        {"time-set", 0, "open_set_time", "apps"},
        {"wifi-join", 0, "open_wifi_join", "apps"},
        {"wifi-edit", 0, "open_wifi_edit", "apps"},
        {"wifi-login", 0, "wifi_join_other", "apps"},
        {"power", 1, nullptr, "power"},
        {"device", 2, nullptr, "device"},
        {"weather-setup", 0, nullptr, "weather-setup"},
        {"language", 0, nullptr, "language"},
    };
    SessionScreen screen;
    auto& w = screen.window();
    Raised r;
    record_openings(w, r);
    for (const Case& c : cases) {
        // Each row starts from the same state, with a panel, a delete dialog and a power choice
        // set again, so that a row proves its own clearing and not that of the row before.
        r.names.clear();
        w.set_current_page(q("apps"));
        w.set_open_panel(q("batt"));
        w.set_opening_title(q("emma.epub"));
        w.set_power_open_choice(q("sleep"));
        w.model()->fn_page_opened(q(c.key), c.page);
        // Compares the whole list, so a second callback or a repeated one fails as well as a
        // missing one.
        EXPECT_EQ(r.names, c.raised ? Names{c.raised} : Names{}) << c.key;
        EXPECT_EQ(w.get_current_page(), q(c.shown)) << c.key;
        EXPECT_EQ(w.get_open_panel(), QString()) << c.key;
        EXPECT_EQ(w.get_opening_title(), QString()) << c.key;
        if (std::string(c.key) == "power") {
            EXPECT_EQ(w.get_power_open_choice(), QString());
        }
    }
    // Rows with page 0 ran after the device row and left its 2 alone, just as the device row left
    // the power page at 1.
    EXPECT_EQ(w.model()->get_device_page(), 2);
    EXPECT_EQ(w.model()->get_power_page(), 1);
    // The weather setup was entered from "apps", yet the return page is "appearance" and not the
    // page that was left.
    EXPECT_EQ(w.get_weather_return_page(), q("appearance"));
}

// ---- covers --------------------------------------------------------------

// Rows of ink on the panel, with their extent.
struct InkLine {
    // Pixel positions, both ends included: a line one pixel high has top equal to bottom.
    int top, bottom, left, right;
};
// Scans from the top and joins neighbouring rows that hold a pixel darker than 128; a row without
// one ends the line. Ink in rows 10 to 12 and in row 15 gives two lines, 10 to 12 and 15 to 15. It
// expects dark ink on a light ground.
std::vector<InkLine> ink_lines(const QImage& image) {
    std::vector<InkLine> lines;
    bool open = false;
    InkLine cur{};
    for (int y = 0; y < image.height(); ++y) {
        // Start values outside the picture: right stays -1 when the row has no ink, so a lone dot
        // in column 0 still counts.
        int left = image.width(), right = -1;
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
        if (right >= 0) {
            if (!open) cur = InkLine{y, y, left, right};
            cur.bottom = y;
            cur.left = std::min(cur.left, left);
            cur.right = std::max(cur.right, right);
            open = true;
        } else if (open) {
            lines.push_back(cur);
            open = false;
        }
    }
    // Ink that reaches the last row has no blank row after it to close its line.
    if (open) lines.push_back(cur);
    return lines;
}

TEST(Covers, ALongNameWrapsIntoCentredLinesAndTheBlockStaysCentred) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_handover_text(q("Opening The Strange Case of Dr Jekyll and Mr Hyde, with the Merry Men and Other Tales"));
    w.set_current_page(q("handover"));
    screen.render();
    const auto lines = ink_lines(screen.image());
    // A single line would meet the centring checks without showing any wrapping.
    ASSERT_GE(lines.size(), 2u);
    // The picture is in panel pixels and the layout in window units, so each expected position is
    // multiplied by the scale. The margins are 64 on both sides: 1264 - 64 = 1200.
    const double s = screen.scale();
    for (const auto& l : lines) {
        EXPECT_NEAR((l.left + l.right) / 2.0, 632 * s, 6.0);
        EXPECT_GE(l.left, 64 * s);
        EXPECT_LE(l.right, 1200 * s);
    }
    // The ink of a line does not fill its height evenly above and below, so the vertical centre
    // gets a wider tolerance than the horizontal one.
    EXPECT_NEAR((lines.front().top + lines.back().bottom) / 2.0, 840 * s, 25.0);
}

TEST(Covers, AnEmptyNameIsABlankCoverAndTheSleepCoverIsBlankInEitherMode) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("handover"));
    screen.render();
    EXPECT_TRUE(ink_lines(screen.image()).empty());
    // Without a text the cover is still live, and it still keeps the page and the bars away.
    EXPECT_EQ(screen.live_slots(), Names{"HandoverScreen"});
    w.set_current_page(q("sleep"));
    velmar_launcher::ui::Theme::get(w).set_dark_mode(true);
    screen.render();
    const QImage dark = screen.image();
    velmar_launcher::ui::Theme::get(w).set_dark_mode(false);
    EXPECT_EQ(screen.live_slots(), Names{"SleepBlank"});
    // Raw panel pixels, not window units: the corners, the middles of the edges and a point near
    // the centre.
    for (int y : {0, 900, 1871}) {
        for (int x : {0, 702, 1403}) EXPECT_EQ(qGray(dark.pixel(x, y)), 0) << x << "," << y;
    }
}

TEST(Covers, DarkModeSwapsTheHandOverColoursAndATapReachesNothing) {
    SessionScreen screen;
    auto& w = screen.window();
    int raised = 0;
    w.on_open_card([&](QString) { ++raised; });
    w.on_app_chosen([&](int) { ++raised; });
    w.set_handover_text(q("Opening Notes"));
    w.set_current_page(q("handover"));
    velmar_launcher::ui::Theme::get(w).set_dark_mode(true);
    screen.render();
    // White ink on black: the ink lines are found on the inverted picture.
    QImage inverted = screen.image();
    inverted.invertPixels();
    // Without the inversion the black ground would itself count as ink and make one line, whatever
    // the text looked like.
    EXPECT_EQ(ink_lines(inverted).size(), 1u);
    // Needed beside the line count: a ground left white would turn black in the inversion and also
    // be counted as a single line.
    EXPECT_EQ(screen.grey(10, 10), 0);
    velmar_launcher::ui::Theme::get(w).set_dark_mode(false);
    screen.tap(632, 840);
    screen.tap(100, 1600);
    EXPECT_EQ(raised, 0);
    EXPECT_EQ(w.get_current_page(), q("handover"));
}

TEST(Covers, ANameIsShownAsItIsNeverAsMarkup) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_handover_text(q("Opening <b>Bold</b> &amp; <font color=\"white\">Hidden</font>"));
    w.set_current_page(q("handover"));
    QQuickItem* text = screen.item("HandoverText");
    ASSERT_NE(text, nullptr);
    // A plain text's line is as wide as its characters; read as markup the
    // tags would vanish and the line would shrink.
    const double plain = text->property("implicitWidth").toDouble();
    // The item stays the same while the page does, so only its text changes. The first string has
    // 59 characters against 21 here, far beyond the factor of 1.5; read as markup, both would come
    // out about equally wide. implicitWidth is the width before wrapping, so the cover's margins
    // do not limit it.
    w.set_handover_text(q("Opening Bold & Hidden"));
    EXPECT_GT(plain, text->property("implicitWidth").toDouble() * 1.5);
}

// ---- computed values -----------------------------------------------------

TEST(Computed, PageCountsAreAtLeastOne) {
    SessionScreen screen;
    auto& w = screen.window();
    struct Case {
        int rows;
        int add_apps, join, edit;
    };
    // The add-apps count steps up after 4 and 8 rows, the join count after 8 and the edit count
    // after 10. Rows on either side of each step catch a count off by one: 8 rows make 2 add-apps
    // pages and 9 make 3. An empty list still has one page.
    const Case cases[] = {{0, 1, 1, 1}, {4, 1, 1, 1},  {5, 2, 1, 1}, {8, 2, 1, 1},
                          {9, 3, 2, 1}, {10, 3, 2, 1}, {11, 3, 2, 2}};
    for (const Case& c : cases) {
        std::vector<velmar_launcher::ui::PackageRow> packages(static_cast<std::size_t>(c.rows));
        std::vector<velmar_launcher::ui::NetworkRow> networks(static_cast<std::size_t>(c.rows));
        for (int i = 0; i < c.rows; ++i) networks[static_cast<std::size_t>(i)].ssid = QString::number(i);
        QStringList names;
        for (int i = 0; i < c.rows; ++i) names << QString::number(i);
        w.set_add_apps_rows(packages);
        w.set_wifi_panel_networks(networks);
        w.set_wifi_networks(names);
        EXPECT_EQ(w.get_add_apps_page_count(), c.add_apps) << c.rows;
        EXPECT_EQ(w.model()->get_wifi_join_page_count(), c.join) << c.rows;
        EXPECT_EQ(w.get_wifi_edit_page_count(), c.edit) << c.rows;
    }
}

TEST(Computed, TheBluetoothListsLengthsAndPages) {
    SessionScreen screen;
    auto* m = screen.window().model();
    EXPECT_EQ(m->get_bluetooth_devices_length(), 846.0f);
    EXPECT_EQ(m->get_bluetooth_list_height(), 1425.0f);
    EXPECT_EQ(m->get_bluetooth_available_rows_per_page(), 4);  // (1425 - 846) / 140
    // No device is available yet, and the count is still 1.
    EXPECT_EQ(m->get_bluetooth_list_page_count(), 1);
    m->set_bluetooth_devices(std::vector<velmar_launcher::ui::DeviceRow>(2));
    EXPECT_EQ(m->get_bluetooth_devices_length(), 1222.0f);
    // (1425 - 1222) / 140 is 1.45, cut down to one whole row.
    EXPECT_EQ(m->get_bluetooth_available_rows_per_page(), 1);
    m->set_bluetooth_available_devices(std::vector<velmar_launcher::ui::DeviceRow>(3));
    // Three devices at one row a page.
    EXPECT_EQ(m->get_bluetooth_list_page_count(), 3);
    // A longer upper list leaves no whole row: still one a page.
    m->set_bluetooth_devices(std::vector<velmar_launcher::ui::DeviceRow>(5));
    EXPECT_EQ(m->get_bluetooth_available_rows_per_page(), 1);
    m->set_bluetooth_message(q("Bluetooth is off."));
    // The message takes 108 from the list's height of 1425.
    EXPECT_EQ(m->get_bluetooth_list_height(), 1317.0f);
}

TEST(Computed, TheKeyboardShowsForAFocusedFieldAndOnTheTerminal) {
    SessionScreen screen;
    auto& w = screen.window();
    EXPECT_FALSE(w.get_text_input_active());
    w.set_current_page(q("terminal"));
    EXPECT_TRUE(w.get_text_input_active());
    EXPECT_TRUE(screen.exists("ScreenKeyboard"));
    w.set_current_page(q("home"));
    EXPECT_FALSE(screen.exists("ScreenKeyboard"));
    // A text field of the window takes the focus.
    QQmlComponent field(velmar_ui::toolkit::Host::instance()->engine());
    field.setData("import QtQuick\nTextInput { width: 200; height: 40 }", QUrl());
    auto* input = qobject_cast<QQuickItem*>(field.create());
    ASSERT_NE(input, nullptr);
    // The field must be in the window's scene before it can take the active focus.
    input->setParentItem(w.root());
    input->forceActiveFocus();
    EXPECT_TRUE(w.get_text_input_active());
    EXPECT_TRUE(screen.exists("ScreenKeyboard"));
    input->setFocus(false);
    // create() hands the object to the caller, and setParentItem sets only the visual parent, so
    // the test deletes it itself. The flag is read once more with the field gone.
    delete input;
    EXPECT_FALSE(w.get_text_input_active());
}

TEST(Computed, TheTypingAreasFollowTheEntryThatIsOpen) {
    using velmar_ui::frame::Rect;
    SessionScreen screen;
    auto& w = screen.window();
    // Rectangles are x, y, width, height. This one is there without any keyboard and stays first
    // in each full list below.
    EXPECT_EQ(w.typing_areas(), (std::vector<Rect>{{64, 40, 240, 80}}));
    // The search field takes the focus as its page opens: the keyboard
    // comes with it.
    w.set_current_page(q("search"));
    // The order counts: the fixed area, the keyboard, then the entry box. The keyboard reaches the
    // bottom edge, 1041 + 639 = 1680.
    EXPECT_EQ(w.typing_areas(), (std::vector<Rect>{{64, 40, 240, 80}, {0, 1041, 1264, 639}, {64, 300, 1136, 96}}));
    w.set_current_page(q("wifi-login"));
    w.set_wifi_login_hidden(true);
    EXPECT_EQ(w.typing_areas().back(), (Rect{64, 380, 1136, 232}));
    w.set_current_page(q("library"));
    // The cloud folder's entry brings the keyboard, but no entry box of its
    // own.
    w.set_cloud_folder_entry_open(true);
    EXPECT_EQ(w.typing_areas(), (std::vector<Rect>{{64, 40, 240, 80}, {0, 1041, 1264, 639}}));
    w.set_collection_entry_open(true);
    EXPECT_EQ(w.typing_areas().back(), (Rect{232, 440, 800, 96}));
    // The collection entry is still open, so its box stays in the list and the terminal's comes
    // after it. That one ends at 280 + 756 = 1036, just above the keyboard at 1041.
    w.set_current_page(q("terminal"));
    EXPECT_EQ(w.typing_areas(),
              (std::vector<Rect>{{64, 40, 240, 80}, {0, 1041, 1264, 639}, {232, 440, 800, 96}, {20, 280, 1224, 756}}));
}

// The advance of `text` at `px` pixels per em from hb-shape's advances in
// font units.
double harfbuzz_width(const std::string& font_file, const std::string& text, int px) {
    // Gives only the validity check and the units per em; the advances come from hb-shape, so the
    // expected width does not rest on Qt's own text layout.
    const QRawFont raw(QString::fromStdString(font_file), px);
    EXPECT_TRUE(raw.isValid()) << font_file;
    // The UTF-8 locale lets the tool read labels with letters beyond ASCII. Without glyph names
    // and clusters the output is down to numbers, which keeps the search for advances simple.
    const auto out = orvell_testing::run("export LC_ALL=C.UTF-8; hb-shape --no-glyph-names --no-clusters " +
                                         orvell_testing::sh(font_file) + " " + orvell_testing::sh(text));
    EXPECT_TRUE(out) << "hb-shape failed on " << text;
    // EXPECT_TRUE only records the failure and goes on, so the function has to leave before the
    // missing output is read.
    if (!out) return -1;
    long units = 0;
    // An advance follows a plus sign and may be negative. "[43+1250|68+561]" adds up to 1811
    // units; at 36 pixels and 1000 units per em that is 65.2 pixels.
    static const std::regex advance(R"(\+(-?\d+))");
    for (auto it = std::sregex_iterator(out->begin(), out->end(), advance); it != std::sregex_iterator(); ++it) {
        units += std::stol((*it)[1]);
    }
    return units * static_cast<double>(px) / raw.unitsPerEm();
}

TEST(Computed, ButtonWidthsAreTheirMeasuredLabelsAndNinetySevenMore) {
    // The tool is an outside program, so a machine without it skips the test and does not fail it.
    if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    const std::string italic = velmar_ui::toolkit::fonts::default_dir() + "/NotoSerif-Italic.ttf";
    SessionScreen screen;
    auto& w = screen.window();
    // The library's, as the root measures them for its header's toggles.
    const auto root = [&](const char* name) { return w.root()->property(name).toDouble(); };
    for (const char* label : {"Name", "Recently added", "Auteur \u00e9l\u00e9gant \u2014 \u201cZo\u00eb\u201d"}) {
        {
            // The batch lasts until the closing brace. The sort button's width must already be
            // right inside it, while the root's library values are read only after it has ended.
            auto batch = w.batch();  // read back inside the write's batch, as the logic does
            w.set_apps_sort_label(q(label));
            w.set_library_sort_label(q(label));
            w.set_library_filter_label(q(label));
            const double sort = harfbuzz_width(italic, std::string("Sort: ") + label, 36) + 97;
            EXPECT_NEAR(w.get_sort_button_width(), sort, 1.0) << label;
        }
        const double sort = harfbuzz_width(italic, std::string("Sort: ") + label, 36) + 97;
        const double filter = harfbuzz_width(italic, std::string("Filter: ") + label, 36) + 97;
        EXPECT_NEAR(root("library_sort_button_width"), sort, 1.0) << label;
        EXPECT_NEAR(root("library_filter_button_width"), filter, 1.0) << label;
        // The filter button starts at 67 and the sort button follows it after a gap of 9.
        EXPECT_NEAR(root("library_sort_button_x"), filter + 67 + 9, 1.0) << label;
    }
    w.set_library_filter_label({});
    // With no filter label the sort button moves to the filter's place, with neither width nor gap
    // left over.
    EXPECT_EQ(root("library_sort_button_x"), 67.0);
}

TEST(Computed, TheAppsTabsStartFromTheFirstStopAndSkipEmptyCategories) {
    if (!orvell_testing::have("hb-shape")) GTEST_SKIP() << "hb-shape (libharfbuzz-bin) is not installed";
    const std::string bold = velmar_ui::toolkit::fonts::default_dir() + "/NotoSans-Bold.ttf";
    SessionScreen screen;
    auto* m = screen.window().model();
    const double all = harfbuzz_width(bold, "All", 32) + 42, reading = harfbuzz_width(bold, "Reading", 32) + 42,
                 tools = harfbuzz_width(bold, "Tools", 32) + 42, games = harfbuzz_width(bold, "Games", 32) + 42;
    // Compares five edges for four tabs: tab i runs from edge i to edge i + 1. The ASSERT leaves
    // only this lambda, not the test. The later edges are sums of up to four measured widths,
    // hence the tolerance of 1.5.
    const auto expect = [&](std::vector<double> want) {
        const QVariantList edges = m->get_apps_tab_edges();
        ASSERT_EQ(edges.size(), 5);
        for (int i = 0; i < 5; ++i) EXPECT_NEAR(edges[i].toDouble(), want[static_cast<std::size_t>(i)], 1.5) << i;
    };
    expect({80, 80 + all, 80 + all + reading, 80 + all + reading + tools, 80 + all + reading + tools + games});
    // Choices go by position. The empty third one gives its tab no width, so edges 2 and 3
    // coincide and Games starts where Reading ends.
    screen.window().set_apps_category_choices({q("All"), q("Reading"), QString(), q("Games")});
    expect({80, 80 + all, 80 + all + reading, 80 + all + reading, 80 + all + reading + games});
}

}  // namespace
