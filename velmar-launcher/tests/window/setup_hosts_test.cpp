// The setup, time, Wi-Fi, update and search pages in the session window:
// each host carries the window's values into its page, a tap reaches the
// window's callback (after the window holds what the tap changed, or with
// it), typing through the real keyboard layout lands in the window's texts
// or in the callbacks' values, and the back controls go where the session
// expects, the setup's back step included.
#include <string>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "screen.h"
#include "typist.h"

namespace {

using session_test::SessionScreen;
using session_test::Typist;

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(TimePages, TheFormatRowReportsItsNewStateAndZoneBackReachesTheSession) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<bool> heard;
    w.on_clock_24h_toggled([&](bool on) { heard.push_back(on); });
    int zone_backs = 0;
    w.on_close_time_zones([&] { ++zone_backs; });
    w.set_clock_24h(true);
    w.set_clock_time_text(q("14:05"));
    w.set_current_page(q("time"));
    ASSERT_TRUE(screen.exists("TimePage"));
    screen.tap(600, 640);
    screen.tap(600, 640);
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    // Back goes to the settings, also while a setup runs.
    w.set_setup_step(2);
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("settings"));
    w.set_current_page(q("time-zone"));
    screen.tap(90, 200);
    EXPECT_EQ(zone_backs, 1);
}

TEST(TimePages, SetTheTimeStepsAndShowsTheOutcome) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<std::pair<QString, int>> steps;
    int applied = 0;
    w.on_set_time_step([&](QString f, int n) { steps.emplace_back(f, n); });
    w.on_set_time_apply([&] { ++applied; });
    w.set_date_time_text(q("18 December 2026"));
    w.set_current_page(q("time-set"));
    QQuickItem* page = screen.item("SetTimePage");
    ASSERT_NE(page, nullptr);
    // The whole date shows, the longest month's name and the year too: a
    // date that fits keeps the row's size, a longer one is set smaller.
    QQuickItem* date = screen.item("SetTimeDate");
    ASSERT_NE(date, nullptr);
    QQuickItem* value = date->findChild<QQuickItem*>("PickerValue");
    ASSERT_NE(value, nullptr);
    for (const char* text : {"28 September 2026", "30 November 2030", "18 December 2026"}) {
        w.set_date_time_text(q(text));
        screen.render();
        EXPECT_FALSE(value->property("truncated").toBool()) << text;
        EXPECT_LE(value->property("contentWidth").toDouble(), 360.0) << text;
        EXPECT_EQ(value->property("text").toString(), q(text));
    }
    w.set_date_time_text(q("1 May 2026"));
    screen.render();
    EXPECT_FALSE(value->property("truncated").toBool());
    screen.tap(64 + 620, 336 + 52);   // date minus
    screen.tap(64 + 1080, 440 + 52);  // hour plus
    screen.tap(64 + 1080, 544 + 52);  // minute plus
    EXPECT_EQ(steps, (std::vector<std::pair<QString, int>>{{q("day"), -1}, {q("hour"), 1}, {q("minute"), 1}}));
    w.set_set_time_pending(true);
    QQuickItem* button = screen.item("SetTimeButton");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->property("text").toString(), q("Setting"));
    screen.tap(1080, 1460);
    EXPECT_EQ(applied, 1);
    w.set_set_time_pending(false);
    w.set_clock_message(q("The time is set."));
    QQuickItem* message = screen.item("SetTimeMessage");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->mapToScene(QPointF(0, 0)).y(), 840);
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("time"));
}

TEST(WifiHosts, TheSwitchAndBackFollowTheWindowAndTheSetup) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<bool> heard;
    w.on_wifi_toggled([&](bool on) { heard.push_back(on); });
    int setup_backs = 0;
    w.on_setup_back([&] { ++setup_backs; });
    w.set_current_page(q("wifi"));
    ASSERT_TRUE(screen.exists("WifiPage"));
    screen.tap(600, 440);
    EXPECT_EQ(heard, std::vector<bool>{true});
    // During the setup the back control steps the setup back.
    w.set_setup_step(3);
    screen.tap(90, 200);
    EXPECT_EQ(setup_backs, 1);
    EXPECT_EQ(w.get_current_page(), q("wifi"));
    w.set_setup_step(-1);
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("settings"));
}

TEST(WifiHosts, TheLoginPageCarriesWhatIsTypedAndItsBackIsAWayOut) {
    SessionScreen screen;
    auto& w = screen.window();
    Typist typist(screen);
    std::vector<QString> seen_at_edit;
    std::vector<std::pair<QString, QString>> joins;
    int backs = 0;
    w.on_wifi_password_edited([&](QString password) { seen_at_edit.push_back(password); });
    w.on_wifi_login_submitted([&](QString network, QString password) { joins.emplace_back(network, password); });
    w.on_wifi_login_back([&] { ++backs; });
    w.set_wifi_login_hidden(true);
    w.set_current_page(q("wifi-login"));
    ASSERT_TRUE(screen.exists("WifiLoginPage"));
    // The name field has the keyboard first.
    ASSERT_TRUE(typist.type("Cafe"));
    ASSERT_TRUE(typist.tap_action());
    EXPECT_EQ(joins, (std::vector<std::pair<QString, QString>>{{q("Cafe"), QString()}}));
    // A tap on the password field moves the keyboard there.
    screen.tap(600, 516 + 48);
    ASSERT_TRUE(typist.type("ab"));
    EXPECT_EQ(seen_at_edit, (std::vector<QString>{q("a"), q("ab")}));
    ASSERT_TRUE(typist.tap_action());
    EXPECT_EQ(joins.back(), (std::pair<QString, QString>{q("Cafe"), q("ab")}));
    // What was typed stays in the fields, the window's rows untouched.
    EXPECT_EQ(w.model()->get_wifi_login_network(), QString());
    EXPECT_EQ(w.model()->get_wifi_password(), QString());
    // The owner's texts reach the fields: a cleared password empties its
    // field.
    w.set_wifi_password(q("x"));
    w.set_wifi_password(QString());
    ASSERT_TRUE(typist.type("c"));
    EXPECT_EQ(seen_at_edit.back(), q("c"));
    screen.tap(90, 200);
    EXPECT_EQ(backs, 1);
}

TEST(UpdatePageInTheWindow, ItsButtonReachesTheCallbackOfTheSituationAndInstallingHidesBack) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<std::string> raised;
    w.on_update_check([&] { raised.push_back("check"); });
    w.on_update_apply([&] { raised.push_back("apply"); });
    w.on_update_install([&] { raised.push_back("install"); });
    w.set_current_page(q("update"));
    ASSERT_TRUE(screen.exists("UpdatePage"));
    screen.tap(632, 1208);
    w.set_update_can_install(true);
    screen.tap(632, 1208);
    w.set_update_already_installed(true);
    screen.tap(632, 1208);
    EXPECT_EQ(raised, (std::vector<std::string>{"check", "apply", "install"}));
    w.set_update_busy(true);
    w.set_update_progress_label(q("DOWNLOADING UPDATE"));
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("settings"));
    // Opened from Home (the status bar's sync button), back goes to Home.
    w.model()->set_update_return_page(q("home"));
    w.set_current_page(q("update"));
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("home"));
    w.set_current_page(q("update"));
    w.set_update_progress_label(q("INSTALLING ORVELL"));
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("update"));
}

TEST(SearchPageInTheWindow, EachKeyCarriesTheQueryAndBackOpensTheReturnPage) {
    SessionScreen screen;
    auto& w = screen.window();
    Typist typist(screen);
    std::vector<QString> edits, accepted;
    w.on_search_query_edited([&](QString query) { edits.push_back(query); });
    w.on_search_submitted([&](QString query) { accepted.push_back(query); });
    w.set_search_return_page(q("library"));
    w.set_current_page(q("search"));
    ASSERT_TRUE(screen.exists("SearchPage"));
    ASSERT_TRUE(typist.type("moby"));
    EXPECT_EQ(edits, (std::vector<QString>{q("m"), q("mo"), q("mob"), q("moby")}));
    EXPECT_EQ(w.model()->get_search_query(), QString());  // the page writes no row
    ASSERT_TRUE(typist.tap_action());
    EXPECT_EQ(accepted, std::vector<QString>{q("moby")});
    screen.tap(90, 200);
    EXPECT_EQ(w.get_current_page(), q("library"));
}

TEST(SetupHosts, TheLayoutRowsMarkTheWindowsIndexAndReportTheirLabel) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<QString> chosen;
    w.on_home_layout_chosen([&](QString l) { chosen.push_back(l); });
    w.set_home_layout_choices({q("Standard"), q("Carousel"), q("Wide carousel")});
    w.set_home_layout_index(1);
    w.set_current_page(q("setup-layout"));
    QQuickItem* row = screen.item("HomeLayoutRow1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->property("value").toString(), q("Chosen"));
    EXPECT_EQ(screen.item("HomeLayoutRow0")->property("value").toString(), QString());
    screen.tap(600, 640 + 2 * 104 + 50);
    EXPECT_EQ(chosen, std::vector<QString>{q("Wide carousel")});
}

}  // namespace

// ---- the zone list over the session's clock code and Debian's tzdata ----

#include <cstdio>
#include <ctime>

#include "features/clock/clock.h"
#include "velmar_ui/device/clock.h"

namespace {

// What the system's own tzdata says of a zone's offset now ("+05:45").
std::string system_offset(const char* zone) {
    const std::string cmd = std::string("TZ=") + zone + " date +%:z";
    std::FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return {};
    char buf[32] = {};
    const bool read = std::fgets(buf, sizeof buf, f) != nullptr;
    ::pclose(f);
    std::string out = read ? buf : "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// The zone list as the session opens it on the zone in use, published.
QQuickItem* open_zone_list(SessionScreen& screen, velmar_ui::clock::Page& page, const char* zone) {
    auto& w = screen.window();
    page.zone = zone;
    page.show_chosen();
    velmar_launcher::ui::ClockView shown;
    velmar_launcher::features::clock::show(page, static_cast<std::int64_t>(std::time(nullptr)), std::nullopt, shown);
    shown.apply(w);
    w.set_current_page(q("time-zone"));
    return screen.item("TimeZonePage");
}

// The row of the shown page whose name is `name`; null when none.
QQuickItem* zone_row(SessionScreen& screen, const QString& name) {
    for (int i = 0; i < 9; ++i) {
        QQuickItem* row = screen.item("ZoneRow" + std::to_string(i));
        if (!row) break;
        auto* title = row->findChild<QQuickItem*>(QStringLiteral("ZoneName"));
        if (title && title->property("text").toString() == name) return row;
    }
    return nullptr;
}

TEST(ZoneListOverTzdata, TheZoneInUseIsOnScreenTickedWithTheSystemsOffset) {
    if (system_offset("Asia/Kathmandu").empty()) GTEST_SKIP() << "no tzdata here";
    SessionScreen screen;
    velmar_ui::clock::Page page;
    ASSERT_NE(open_zone_list(screen, page, "Asia/Kathmandu"), nullptr);
    EXPECT_EQ(screen.item("TimeZonePage")->property("title").toString(), q("Asia"));
    QQuickItem* row = zone_row(screen, q("Kathmandu"));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<QQuickItem*>(QStringLiteral("ZoneCheck")), nullptr);
    const QString detail = row->findChild<QQuickItem*>(QStringLiteral("ZoneDetail"))->property("text").toString();
    // The system says "+05:45"; the clock code writes hours without their
    // leading zero, and a minus only west of Greenwich.
    const std::string want = system_offset("Asia/Kathmandu");
    ASSERT_EQ(want.size(), 6u) << want;
    const QString hours = QString::number(std::stoi(want.substr(1, 2)));
    const QString clock = hours + ":" + QString::fromStdString(want.substr(4, 2));
    EXPECT_TRUE(detail.contains(clock)) << detail.toStdString() << " against " << want;
    EXPECT_EQ(detail.contains('-'), want[0] == '-') << detail.toStdString() << " against " << want;
    // Asia's zones run to several pages: the bar shows.
    EXPECT_TRUE(screen.exists("ZonePaging"));
}

TEST(ZoneListOverTzdata, AZoneWithTwoSlashesListsUnderItsAreaWithItsUnderscoresAsSpaces) {
    SessionScreen screen;
    velmar_ui::clock::Page page;
    ASSERT_NE(open_zone_list(screen, page, "America/Argentina/Buenos_Aires"), nullptr);
    EXPECT_EQ(screen.item("TimeZonePage")->property("title").toString(), q("America"));
    QQuickItem* row = zone_row(screen, q("Argentina/Buenos Aires"));
    ASSERT_NE(row, nullptr);
    EXPECT_NE(row->findChild<QQuickItem*>(QStringLiteral("ZoneCheck")), nullptr);
}

}  // namespace
