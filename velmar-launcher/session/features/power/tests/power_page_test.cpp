// The power page in the session window with the feature behind it: taps at
// window points reach the window's callbacks with what the page reports,
// the open list and the pane the page changed reach the window's rows
// through the feature, and what the window writes shows on the page.
#include "orvell_platform_linux/input.h"

#include "features/power/power.h"

#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

#include "orvell_testing/files.h"
#include "screen.h"

namespace {

namespace power = velmar_launcher::features::power;
using session_test::SessionScreen;

QString q(const char* s) { return QString::fromUtf8(s); }

void settle(SessionScreen& screen) {
    screen.process();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PowerPageInTheWindow, ASleepTimerPickReachesTheWindowAndTheListIsTheWindows) {
    orvell_testing::TempDir d;
    SessionScreen screen;
    auto& w = screen.window();
    const auto power = power::Feature::wire(w, d.path);
    w.set_sleep_after_choices(
        QStringList{q("5 minutes"), q("10 minutes"), q("15 minutes"), q("30 minutes"), q("1 hour"), q("Never")});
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

TEST(PowerPageInTheWindow, TheSwitchesReportToTheirOwnersAndShowWhatTheOwnersWrite) {
    orvell_testing::TempDir d;
    SessionScreen screen;
    auto& w = screen.window();
    const auto power = power::Feature::wire(w, d.path);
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

}  // namespace
