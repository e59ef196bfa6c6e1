// The page hosts: where each page's back control leads (tapped on its
// header), its inputs following the window, the links tied both ways, the
// values a host derives, and its callbacks reaching the window's.
#include <QMetaObject>
#include <QQuickItem>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;

QString q(const char* s) { return QString::fromUtf8(s); }

// One screen serves all the cases, so each case starts by going home and opens its page from
// there. A back control that merely returned to the page before would give "home" each time and
// fail.
TEST(PageHosts, EachBackControlLeadsWhereItsPageBelongs) {
    struct Case {
        const char* key;
        const char* page;
        const char* back;
    };
    const Case cases[] = {
        {"time-set", "SetTimePage", "time"},          {"update", "UpdatePage", "settings"},
        {"addapps", "AddAppsPage", "update"},         {"bluetooth", "BluetoothPage", "settings"},
        {"appearance", "AppearancePage", "settings"}, {"device", "DeviceInfoPage", "settings"},
        {"return", "ReturnPage", "device"},           {"search", "SearchPage", "about"},
    };
    SessionScreen screen;
    auto& w = screen.window();
    // The search page's target is this window property, so it has to be set before the table
    // reaches "search".
    w.set_search_return_page(q("about"));
    for (const Case& c : cases) {
        // Add apps goes back to the update page whatever opened it.
        w.set_current_page(q("home"));
        w.set_current_page(q(c.key));
        // Stops here if the page did not open, since the tap below is a bare point on the screen
        // and would land on whatever else is there.
        ASSERT_TRUE(screen.exists(c.page)) << c.key;
        screen.tap(91, 203);  // the header's back chevron
        EXPECT_EQ(w.get_current_page(), q(c.back)) << c.key;
    }
    // With no page to return to, the search page's back opens that: none.
    w.set_search_return_page({});
    w.set_current_page(q("search"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), QString());
}

// Window properties are written after the page exists, so the checks show that the page follows
// changes and does not just copy values when made. In the other direction the page's signals are
// raised by name, with no tap, and must arrive at the callbacks registered on the window.
TEST(PageHosts, InputsFollowTheWindowAndCallbacksReachIt) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<std::pair<QString, int>> steps;
    // Row 0 is a valid row, so -1 stands for no call yet.
    int applied = 0, installs = -1, checks = 0;
    w.on_set_time_step([&](QString unit, int value) { steps.emplace_back(unit, value); });
    w.on_set_time_apply([&] { ++applied; });
    w.on_add_apps_install([&](int row) { installs = row; });
    w.on_update_check([&] { ++checks; });

    w.set_current_page(q("time-set"));
    QQuickItem* page = screen.item("SetTimePage");
    ASSERT_NE(page, nullptr);
    w.set_set_time_pending(true);
    w.set_time_hour_text(q("07"));
    EXPECT_TRUE(page->property("set_time_pending").toBool());
    EXPECT_EQ(page->property("time_hour_text").toString(), q("07"));
    // Invoked from the page's own thread, this runs to its end before returning, so the results
    // can be read straight away without pumping events.
    QMetaObject::invokeMethod(page, "set_time_step", Q_ARG(QString, q("hour")), Q_ARG(int, -1));
    QMetaObject::invokeMethod(page, "set_time_apply");
    EXPECT_EQ(steps, (std::vector<std::pair<QString, int>>{{q("hour"), -1}}));
    EXPECT_EQ(applied, 1);

    w.set_current_page(q("update"));
    // Each page is looked up anew after the switch; the pointer to the page before must not be
    // used past it.
    page = screen.item("UpdatePage");
    ASSERT_NE(page, nullptr);
    w.set_update_actions({q("Check"), q("Install")});
    EXPECT_EQ(page->property("update_actions").toStringList(), (QStringList{q("Check"), q("Install")}));
    // Nothing in this test sets the label, so this is the text the page has without being told.
    EXPECT_EQ(page->property("update_progress_label").toString(), q("UPDATE ORVELL"));
    QMetaObject::invokeMethod(page, "update_check");
    EXPECT_EQ(checks, 1);

    w.set_current_page(q("addapps"));
    page = screen.item("AddAppsPage");
    ASSERT_NE(page, nullptr);
    QMetaObject::invokeMethod(page, "add_apps_install", Q_ARG(int, 3));
    EXPECT_EQ(installs, 3);
}

// The count is the rows divided by four, rounded up, and never below one: 4 rows fill one page, 5
// need a second, 9 a third, and an empty list still has one page.
TEST(PageHosts, TheAddAppsPageCountsItsPagesOfFourRows) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("addapps"));
    QQuickItem* page = screen.item("AddAppsPage");
    ASSERT_NE(page, nullptr);
    for (auto [rows, pages] : {std::pair{0, 1}, {4, 1}, {5, 2}, {9, 3}}) {
        // Default rows are enough, as only their number matters here.
        w.set_add_apps_rows(std::vector<velmar_launcher::ui::PackageRow>(static_cast<std::size_t>(rows)));
        EXPECT_EQ(page->property("page_count").toInt(), pages) << rows;
    }
}

TEST(PageHosts, TheSearchQueryIsTheWindowsAndOutlivesThePage) {
    SessionScreen screen;
    auto& w = screen.window();
    // Written before the page is opened, so this covers the initial value; the write further down
    // covers a change while the page is open.
    w.set_search_query(q("tolstoy"));
    w.set_current_page(q("search"));
    QQuickItem* page = screen.item("SearchPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->property("search_query").toString(), q("tolstoy"));
    EXPECT_EQ(screen.item("SearchField")->property("text").toString(), q("tolstoy"));
    // The session's write shows in the field.
    w.set_search_query(q("anna"));
    EXPECT_EQ(page->property("search_query").toString(), q("anna"));
    EXPECT_EQ(screen.item("SearchField")->property("text").toString(), q("anna"));
    w.set_search_rows({velmar_launcher::ui::SearchRow{q("Anna Karenina"), q("Tolstoy"), 200, 0, false}});
    // Leaving and coming back shows that the query and the rows are held by the window. The page
    // is looked up again afterwards, as the earlier pointer may belong to a page that is gone.
    w.set_current_page(q("home"));
    w.set_current_page(q("search"));
    page = screen.item("SearchPage");
    EXPECT_EQ(page->property("search_query").toString(), q("anna"));
    EXPECT_EQ(page->property("search_rows").value<QObject*>()->property("count").toInt(), 1);
}

// Switch and list page are tied both ways: a request from the page changes the window's model, and
// a write to the model changes the page.
TEST(PageHosts, TheBluetoothPageShowsItsSwitchAndListPageAndDerivesItsLength) {
    SessionScreen screen;
    auto& w = screen.window();
    auto* m = w.model();
    std::vector<bool> switched;
    int chosen = -1;
    w.on_bluetooth_switch_tapped([&](bool on) { switched.push_back(on); });
    w.on_bluetooth_device_row_chosen([&](int row) { chosen = row; });
    w.set_current_page(q("bluetooth"));
    QQuickItem* page = screen.item("BluetoothPage");
    ASSERT_NE(page, nullptr);
    // The switch and the pager ask; the window holds what they asked for
    // and the page shows it, whoever writes it next.
    QMetaObject::invokeMethod(page, "bluetooth_switch_tapped", Q_ARG(bool, true));
    EXPECT_TRUE(m->get_bluetooth_on());
    EXPECT_TRUE(page->property("bluetooth_on").toBool());
    // The order matters: the model is written after the page has asked for a change. Had the page
    // assigned its own property, the QML binding would be broken and it would stay true here. The
    // list page below is checked the same way.
    m->set_bluetooth_on(false);
    EXPECT_FALSE(page->property("bluetooth_on").toBool());
    QMetaObject::invokeMethod(page, "bluetooth_list_paged", Q_ARG(int, 2));
    EXPECT_EQ(m->get_bluetooth_list_page(), 2);
    EXPECT_EQ(page->property("bluetooth_list_page").toInt(), 2);
    m->set_bluetooth_list_page(0);
    EXPECT_EQ(page->property("bluetooth_list_page").toInt(), 0);
    // Rows add 140 each: from 1 to 3 the length grows by 280, from 1082 to 1362. The empty list
    // does not follow that line, which would give 942; it is 846.
    for (auto [rows, length] : {std::pair{0, 846.0}, {1, 1082.0}, {3, 1362.0}}) {
        m->set_bluetooth_devices(std::vector<velmar_launcher::ui::DeviceRow>(static_cast<std::size_t>(rows)));
        EXPECT_EQ(page->property("bluetooth_devices_length").toDouble(), length) << rows;
    }
    QMetaObject::invokeMethod(page, "bluetooth_device_row_chosen", Q_ARG(int, 1));
    // One entry only: the page's request reached the callback, while the model's own write of
    // false did not.
    EXPECT_EQ(switched, (std::vector<bool>{true}));
    EXPECT_EQ(chosen, 1);
}

TEST(PageHosts, TheAppearanceAndDevicePagesReachTheirCallbacksAndPages) {
    SessionScreen screen;
    auto& w = screen.window();
    bool dark = false;
    // Slot and choice can both be 0, so the pair starts at -1 to tell a call from none.
    std::pair<int, int> card{-1, -1};
    int view = -1, again = 0, serial = 0, rotated = 0, returned = 0;
    w.on_dark_mode_chosen([&](bool on) { dark = on; });
    w.on_home_card_chosen([&](int slot, int choice) { card = {slot, choice}; });
    w.on_library_view_toggled([&](int v) { view = v; });
    w.on_setup_restart([&] { ++again; });
    w.on_device_serial_tapped([&] { ++serial; });
    w.on_auto_rotate_toggled([&](bool) { ++rotated; });
    int paged = -1;
    w.on_device_paged([&](int page) { paged = page; });
    w.on_open_return([&] { ++returned; });

    w.set_current_page(q("appearance"));
    QQuickItem* page = screen.item("AppearancePage");
    ASSERT_NE(page, nullptr);
    QMetaObject::invokeMethod(page, "dark_mode_toggled", Q_ARG(bool, true));
    QMetaObject::invokeMethod(page, "card_chosen", Q_ARG(int, 1), Q_ARG(int, 0));
    QMetaObject::invokeMethod(page, "library_view_chosen", Q_ARG(int, 1));
    QMetaObject::invokeMethod(page, "setup_again");
    EXPECT_TRUE(dark);
    EXPECT_EQ(card, (std::pair<int, int>{1, 0}));
    EXPECT_EQ(view, 1);
    EXPECT_EQ(again, 1);
    // No callback is registered for this one: the window itself changes page, and notes the
    // appearance page as the place to return to.
    QMetaObject::invokeMethod(page, "open_weather_setup");
    EXPECT_EQ(w.get_current_page(), q("weather-setup"));
    EXPECT_EQ(w.get_weather_return_page(), q("appearance"));

    w.set_current_page(q("device"));
    page = screen.item("DeviceInfoPage");
    ASSERT_NE(page, nullptr);
    // The panel shown is the window's; the footer asks for another.
    w.set_device_page(2);
    EXPECT_EQ(page->property("device_page").toInt(), 2);
    // The page asks for 1 while the window holds 2, so the callback must receive the number asked
    // for and not the one shown.
    QMetaObject::invokeMethod(page, "paged", Q_ARG(int, 1));
    EXPECT_EQ(paged, 1);
    QMetaObject::invokeMethod(page, "serial_tapped");
    // Choosing "auto" is what reaches the auto-rotate callback, which counts the call and ignores
    // its value.
    QMetaObject::invokeMethod(page, "orientation_chosen", Q_ARG(QString, q("auto")));
    QMetaObject::invokeMethod(page, "return_tapped");
    // One from each of the three calls above.
    EXPECT_EQ(serial + rotated + returned, 3);
}

}  // namespace
