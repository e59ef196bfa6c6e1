// The cloud folder, front-light and natural-light pages in the session
// window: the cloud folder's page shows its feature's rows and its words
// carry what was asked; the light pages' hosts bind the window's members
// under the names the pages were designed with, their switch states are the
// window's both ways and hold the new value when the callback leaves; back
// leads where each page says.
#include <string>
#include <vector>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(CloudFolderInTheWindow, TheFeaturesRowsShowAndEachWordCarriesWhatWasAsked) {
    SessionScreen screen;
    auto& w = screen.window();
    std::vector<std::string> heard;
    // Nothing answers: the window shows only what the logic wrote.
    w.on_cloud_action([&](QString word) { heard.push_back(word.toStdString()); });
    w.set_cloud_account(q("books · local"));
    w.set_cloud_folder(q("Account root"));
    w.set_cloud_hint(q("Copy rclone.conf into the Books folder, then Import accounts."));
    w.set_cloud_status(q("Import an account and choose its folder first."));
    w.set_current_page(q("cloud"));
    QQuickItem* page = screen.item("CloudFolderPage");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(screen.item("CloudAccountRow")->property("value").toString(), q("books · local"));
    EXPECT_EQ(screen.item("CloudFolderRow")->property("value").toString(), q("Account root"));
    EXPECT_EQ(screen.item("CloudStatusNote")->property("paragraphs").toStringList().at(0),
              q("Import an account and choose its folder first."));
    EXPECT_EQ(screen.item("CloudHintNote")->property("paragraphs").toStringList().at(1),
              q("Copy rclone.conf into the Books folder, then Import accounts."));
    screen.tap(600, 590);  // the switch row: "on" asked, and off again without an answer
    EXPECT_FALSE(screen.item("CloudAutoSyncRow")->property("checked").toBool());
    EXPECT_FALSE(screen.model().get_cloud_auto_sync());  // the page writes no row
    w.set_cloud_syncing(true);
    screen.tap(300, 970);
    w.set_cloud_syncing(false);
    screen.tap(300, 970);
    EXPECT_EQ(heard, (std::vector<std::string>{"on", "stop", "sync"}));
    // The feature switches automatic sync on: the row shows it, and a tap
    // asks for off.
    w.set_cloud_auto_sync(true);
    EXPECT_TRUE(screen.item("CloudAutoSyncRow")->property("checked").toBool());
    screen.tap(600, 590);
    EXPECT_EQ(heard.back(), "off");
    EXPECT_TRUE(screen.item("CloudAutoSyncRow")->property("checked").toBool());
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("settings"));
}

TEST(FrontlightPageInTheWindow, TheLightStatesAreTheWindowsAndEachReportWritesThemFirst) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    std::vector<std::string> heard;
    w.on_light_committed([&] {
        heard.push_back("changed " + std::to_string(m.property("frontlight_on").toBool()) + " " +
                        std::to_string(qRound(m.property("frontlight_brightness").toDouble() * 100)));
    });
    w.on_light_page_event([&](float b, float wm) {
        heard.push_back("preview " + std::to_string(qRound(b * 100)) + " " + std::to_string(qRound(wm * 100)));
    });
    w.on_natural_auto_toggled([&](bool on) {
        heard.push_back("auto " + std::to_string(on) + std::to_string(m.property("natural_light_on").toBool()));
    });
    m.setProperty("frontlight_has_warmth", true);
    m.setProperty("frontlight_warmth", 0.2);
    m.setProperty("natural_bedtime", q("23:30"));
    w.set_current_page(q("frontlight"));
    EXPECT_EQ(screen.item("FrontlightBedtime")->property("text").toString(), q("23:30"));
    screen.tap(600, 440);  // the light on
    ASSERT_NE(screen.item("BrightnessSlider"), nullptr);
    screen.tap(64 + 1136 - 50, 731);  // brightness one step up: 1%
    screen.tap(1150, 872);            // AUTO
    EXPECT_EQ(heard, (std::vector<std::string>{"changed 1 0", "changed 1 1", "auto 11"}));
    EXPECT_EQ(screen.item("BrightnessValue")->property("text").toString(), q("1%"));
    // A page made again shows the window's values.
    w.set_current_page(q("settings"));
    w.set_current_page(q("frontlight"));
    EXPECT_TRUE(screen.item("FrontlightRow")->property("checked").toBool());
    EXPECT_TRUE(screen.item("AutoSwitch")->property("on").toBool());
    EXPECT_EQ(screen.item("WarmthValue")->property("text").toString(), q("20%"));
    screen.tap(600, 1060);
    EXPECT_EQ(w.get_current_page(), q("natural"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("frontlight"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("settings"));
    (void)heard;
}

TEST(NaturalLightPageInTheWindow, TheTimesAndAutoShowAndAStepGoesOutUnchanged) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    std::vector<std::string> heard;
    w.on_natural_changed(
        [&](QString key, int delta) { heard.push_back(key.toStdString() + " " + std::to_string(delta)); });
    m.setProperty("natural_wake", q("06:45"));
    w.set_current_page(q("natural"));
    EXPECT_EQ(screen.item("NaturalWake")->property("value").toString(), q("06:45"));
    EXPECT_TRUE(screen.exists("NaturalOffNote"));
    m.setProperty("natural_light_on", true);
    EXPECT_FALSE(screen.exists("NaturalOffNote"));
    screen.tap(64 + 624, 390 + 52);
    screen.tap(64 + 1085, 494 + 52);
    EXPECT_EQ(heard, (std::vector<std::string>{"bedtime -1", "wake 1"}));
}

}  // namespace
