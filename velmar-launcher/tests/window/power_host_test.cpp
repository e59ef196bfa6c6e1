// The power, appearance and Add apps pages in the session window: taps at
// window points reach the window's callbacks with what the pages report,
// the open list and the pane are the window's both ways, and the Add apps
// list reports indices in the whole list.
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;
using velmar_launcher::ui::PackageRow;

QString q(const char* s) { return QString::fromUtf8(s); }

void settle(SessionScreen& screen) {
    screen.process();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PowerHost, ASleepTimerPickReachesTheWindowAndTheListIsTheWindows) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_sleep_after_choices(QStringList{q("5 minutes"), q("10 minutes"), q("15 minutes"), q("30 minutes"),
                                          q("1 hour"), q("Never")});
    w.set_sleep_after_text(q("30 minutes"));
    w.set_sleep_after_index(3);
    w.set_session_started(true);
    std::vector<QString> chosen;
    int restarts = 0, stock = 0;
    w.on_sleep_after_chosen([&](QString c) { chosen.push_back(c); });
    w.on_restart_requested([&] { ++restarts; });
    w.on_restart_into_stock_requested([&] { ++stock; });
    w.set_current_page(q("power"));
    ASSERT_TRUE(screen.exists("PowerPage"));

    screen.tap(300, 750);
    settle(screen);
    EXPECT_EQ(w.get_power_open_choice(), q("sleep"));
    screen.tap(1000, 762 + 2 * 94 + 47);
    settle(screen);
    EXPECT_EQ(chosen, (std::vector<QString>{q("15 minutes")}));
    EXPECT_EQ(w.get_power_open_choice(), q(""));

    // The session closing the list closes it on the glass.
    screen.tap(600, 1080);
    settle(screen);
    EXPECT_EQ(w.get_power_open_choice(), q("restart"));
    w.set_power_open_choice(q(""));
    settle(screen);
    EXPECT_FALSE(screen.exists("RestartChoices"));
    screen.tap(600, 1080);
    settle(screen);
    screen.tap(600, 1146 + 94 + 47);
    EXPECT_EQ(stock, 1);
    EXPECT_EQ(restarts, 0);

    // The pane turned by the footer is the window's, and outlives the page.
    screen.tap(1170, 1370);
    settle(screen);
    EXPECT_EQ(screen.model().get_power_page(), 1);
    w.set_current_page(q("settings"));
    settle(screen);
    w.set_current_page(q("power"));
    settle(screen);
    EXPECT_TRUE(screen.exists("PowerKeyPane"));
}

TEST(PowerHost, TheSwitchesReportToTheirOwnersAndShowWhatTheOwnersWrite) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<bool> percents;
    int pin_taps = 0;
    w.on_show_battery_percentage_toggled([&](bool on) { percents.push_back(on); });
    w.on_pin_switch_toggled([&] { ++pin_taps; });
    w.set_current_page(q("power"));
    screen.tap(100, 950);
    settle(screen);
    // The report carries the value; the row is the preferences' to write.
    EXPECT_EQ(percents, (std::vector<bool>{true}));
    EXPECT_FALSE(screen.model().get_show_battery_percentage());
    EXPECT_TRUE(screen.item("BatteryPercentRow")->property("checked").toBool());
    w.set_show_battery_percentage(true);
    w.set_show_battery_percentage(false);
    settle(screen);
    EXPECT_FALSE(screen.item("BatteryPercentRow")->property("checked").toBool());
    w.set_power_page(1);
    settle(screen);
    // The PIN switch is a request: the lock decides and writes the row.
    screen.tap(100, 750);
    settle(screen);
    EXPECT_EQ(pin_taps, 1);
    EXPECT_FALSE(screen.model().get_pin_enabled());
    w.set_pin_enabled(true);
    settle(screen);
    EXPECT_TRUE(screen.item("PinSwitchRow")->property("checked").toBool());
    w.set_pin_enabled(false);
    settle(screen);
    EXPECT_FALSE(screen.item("PinSwitchRow")->property("checked").toBool());
}

TEST(AppearancePageInTheWindow, ChoicesReachTheWindowAndTheSleepPageKeepsItsPicture) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_home_layout_choices(QStringList{q("Standard"), q("Carousel"), q("Wide carousel")});
    w.set_home_layout_index(0);
    std::vector<QString> layouts;
    std::vector<bool> darks;
    std::vector<bool> pictures;
    w.on_home_layout_chosen([&](QString l) { layouts.push_back(l); });
    w.on_dark_mode_chosen([&](bool on) { darks.push_back(on); });
    w.on_sleep_images_toggled([&](bool images) { pictures.push_back(images); });
    w.set_current_page(q("appearance"));
    ASSERT_TRUE(screen.exists("AppearancePage"));
    screen.tap(300, 648);
    settle(screen);
    screen.tap(1000, 660 + 94 + 47);
    settle(screen);
    EXPECT_EQ(layouts, (std::vector<QString>{q("Carousel")}));
    screen.tap(300, 430);
    settle(screen);
    EXPECT_EQ(darks, (std::vector<bool>{true}));
    screen.tap(300, 430);
    settle(screen);

    screen.tap(300, 960);
    settle(screen);
    EXPECT_EQ(w.get_current_page(), q("sleep-appearance"));
    screen.tap(300, 640);
    settle(screen);
    screen.tap(1000, 660 + 94 + 47);
    settle(screen);
    EXPECT_EQ(pictures, (std::vector<bool>{true}));
    // The page shows the pick until the preferences answer; what they write
    // is shown (here they keep the cover).
    EXPECT_EQ(screen.item("PictureRow")->property("value").toString(), q("My images"));
    w.set_sleep_images(true);
    w.set_sleep_images(false);
    settle(screen);
    EXPECT_EQ(screen.item("PictureRow")->property("value").toString(), q("Cover"));
}

TEST(AddAppsPageInTheWindow, RowsFourAPageNotesWhileBusyAndWholeListIndices) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<PackageRow> rows;
    for (int i = 0; i < 6; ++i)
        rows.push_back(PackageRow{q(i == 0 ? "Installed" : "Verify"), q("A small app."), QString("App %1").arg(i),
                                  q("1.0 · Build 3")});
    w.set_add_apps_rows(rows);
    w.set_add_apps_summary(q("App packages"));
    std::vector<int> taps;
    w.on_add_apps_install([&](int row) { taps.push_back(row); });
    w.set_current_page(q("addapps"));
    settle(screen);
    ASSERT_TRUE(screen.exists("AddAppsPager"));
    EXPECT_TRUE(screen.item("AppPackageRow3")->isVisible());
    EXPECT_FALSE(screen.item("AppPackageRow4")->isVisible());
    screen.tap(300, 512 + 190 + 95);
    // Past the last page: the last page shows.
    w.set_add_apps_page(7);
    settle(screen);
    EXPECT_TRUE(screen.item("AppPackageRow5")->isVisible());
    EXPECT_EQ(screen.item("AppPackageRow5")->y(), 512 + 190);
    screen.tap(300, 512 + 190 + 95);
    EXPECT_EQ(taps, (std::vector<int>{1, 5}));

    w.set_add_apps_busy(true);
    w.set_add_apps_notes(QStringList{q("Checking the signature and package files.")});
    settle(screen);
    EXPECT_FALSE(screen.exists("AddAppsPager"));
    EXPECT_FALSE(screen.exists("AppPackageRow0"));
    ASSERT_TRUE(screen.exists("AddAppsNote"));
    EXPECT_EQ(screen.item("AddAppsNote")->property("text").toString(), q("Checking the signature and package files."));
    EXPECT_FALSE(screen.exists("AddAppsMessage"));
    w.set_add_apps_message(q("Wait for the current operation to finish, then try again."));
    settle(screen);
    EXPECT_TRUE(screen.exists("AddAppsMessage"));
}

}  // namespace
