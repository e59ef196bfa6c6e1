// The settings index in the session window: its entries follow the
// window's flags (the cloud folder's under both its names), a tap on an
// entry reaches the window's page-opening function with the entry's key,
// and its back control leads Home.
#include <QQuickItem>

#include <gtest/gtest.h>

#include "screen.h"

namespace {

using session_test::SessionScreen;

QString q(const char* s) { return QString::fromUtf8(s); }

TEST(SettingsPageInTheWindow, TheIndexFollowsTheWindowsFlagsAndProductName) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("settings"));
    QQuickItem* page = screen.item("SettingsPage");
    ASSERT_NE(page, nullptr);
    // The window's defaults: Bluetooth and the front light shown, no cloud.
    EXPECT_TRUE(page->property("show_bluetooth").toBool());
    EXPECT_TRUE(page->property("show_frontlight").toBool());
    EXPECT_FALSE(page->property("show_cloud").toBool());
    EXPECT_EQ(page->property("row_height").toDouble(), 104);

    // As the session starts: no Bluetooth, no front light.
    w.set_has_bluetooth(false);
    w.set_has_frontlight(false);
    w.set_product_name(q("Orvell"));
    EXPECT_FALSE(screen.exists("SettingsEntry:bluetooth"));
    EXPECT_FALSE(screen.exists("SettingsEntry:frontlight"));
    EXPECT_EQ(page->property("about_title").toString(), q("About Orvell"));
    // The cloud flag has one value under both its names.
    w.set_has_cloud(true);
    EXPECT_TRUE(screen.model().get_cloud_available());
    EXPECT_TRUE(page->property("show_cloud").toBool());
    EXPECT_EQ(page->property("row_height").toDouble(), 96);
    EXPECT_TRUE(screen.exists("SettingsEntry:cloud"));
    w.set_cloud_available(false);
    EXPECT_FALSE(screen.model().property("has_cloud").toBool());
    EXPECT_FALSE(screen.exists("SettingsEntry:cloud"));
}

TEST(SettingsPageInTheWindow, AnEntrysKeyGoesToThePageOpeningFunction) {
    SessionScreen screen;
    auto& w = screen.window();
    auto& m = screen.model();
    w.set_has_cloud(true);
    int updates = 0;
    std::vector<QString> cloud_words;
    w.on_open_update([&] { ++updates; });
    w.on_cloud_action([&](QString word) { cloud_words.push_back(word); });
    // Thirteen entries of 96 from y 290; each tapped on its title.
    const char* keys[] = {"time",   "language", "wifi",       "bluetooth",  "accounts", "transfer", "cloud",
                          "update", "power",    "frontlight", "appearance", "device",   "about"};
    for (int n = 0; n < 13; ++n) {
        const QString key = q(keys[n]);
        w.set_current_page(q("settings"));
        w.set_power_page(3);
        w.set_device_page(2);
        const int updates_before = updates;
        const std::size_t words_before = cloud_words.size();
        screen.tap(400, 290 + 96 * n + 40);
        if (key == q("update")) {
            // The session shows the update page when it has read its data.
            EXPECT_EQ(updates, updates_before + 1);
            EXPECT_EQ(w.get_current_page(), q("settings"));
        } else if (key == q("cloud")) {
            // The cloud module opens its page only while rclone is there.
            ASSERT_EQ(cloud_words.size(), words_before + 1);
            EXPECT_EQ(cloud_words.back(), q("open"));
            EXPECT_EQ(w.get_current_page(), q("settings"));
        } else {
            EXPECT_EQ(w.get_current_page(), key);
            EXPECT_EQ(updates, updates_before);
            EXPECT_EQ(cloud_words.size(), words_before);
        }
        // The power and device pages open at their first page.
        EXPECT_EQ(m.get_power_page(), key == q("power") ? 0 : 3) << keys[n];
        EXPECT_EQ(m.get_device_page(), key == q("device") ? 0 : 2) << keys[n];
    }
}

TEST(SettingsPageInTheWindow, BackLeadsHomeWhateverCameBefore) {
    SessionScreen screen;
    auto& w = screen.window();
    w.set_current_page(q("wifi"));
    w.set_current_page(q("settings"));
    screen.tap(91, 203);
    EXPECT_EQ(w.get_current_page(), q("home"));
    EXPECT_FALSE(screen.exists("SettingsPage"));
}

}  // namespace
