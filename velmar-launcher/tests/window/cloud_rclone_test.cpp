// The cloud folder page in the session window with the session's cloud
// feature behind it and Debian's rclone: two accounts of rclone's local type
// made by `rclone config create`, their rclone.conf put where the page's
// hint says, then taps on "Import accounts" and twice on "Account".
#include <chrono>
#include <filesystem>
#include <string>

#include <QQuickItem>
#include <QStringList>

#include <gtest/gtest.h>

#include "features/cloud/cloud.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "screen.h"

namespace {

namespace fs = std::filesystem;
namespace rc = velmar_launcher::features::cloud;
using session_test::SessionScreen;

QString q(const char* s) { return QString::fromUtf8(s); }

QString value(SessionScreen& screen, const char* row) { return screen.item(row)->property("value").toString(); }
QString status(SessionScreen& screen) {
    return screen.item("CloudStatusNote")->property("paragraphs").toStringList().value(0);
}

TEST(CloudRclone, ImportAndAccountTapsShowTheModulesAnswers) {
    if (!orvell_testing::have("rclone")) GTEST_SKIP() << "rclone is not installed";
    orvell_testing::TempDir d;
    const fs::path root = d / "root", sys = d / "sys";
    fs::create_directories(root / "books");
    fs::create_directories(root / "bin");
    orvell_testing::put(sys / "class/net/wlan0/carrier", "0\n");
    fs::create_symlink(*orvell_testing::run("command -v rclone | tr -d '\\n'"), root / "bin/rclone");

    SessionScreen screen;
    auto& w = screen.window();
    auto cloud = rc::Feature::wire(
        w, root, [] { return std::chrono::steady_clock::now(); }, sys);
    ASSERT_TRUE(cloud);
    w.set_current_page(q("settings"));
    w.invoke_cloud_action(q("open"));
    ASSERT_EQ(w.get_current_page(), q("cloud"));
    EXPECT_EQ(value(screen, "CloudAccountRow"), q("Not connected"));
    // The hint names the Books folder: rclone writes its accounts there.
    const QString hint = screen.item("CloudHintNote")->property("paragraphs").toStringList().value(1);
    ASSERT_TRUE(hint.contains(q("Books folder"))) << hint.toStdString();
    const fs::path conf = root / "books/rclone.conf";
    for (const char* name : {"first", "second"}) {
        const std::string made =
            "rclone config create --config '" + conf.string() + "' " + name + " local >/dev/null 2>&1 && echo ok";
        ASSERT_EQ(orvell_testing::run(made).value_or(""), "ok\n") << name;
    }
    ASSERT_TRUE(fs::exists(conf));

    screen.tap(936, 973);  // "Import accounts"
    EXPECT_EQ(status(screen), q("Accounts imported. You can remove rclone.conf from the Books folder now."));
    EXPECT_TRUE(fs::exists(conf));  // the user's to remove
    EXPECT_TRUE(value(screen, "CloudAccountRow").startsWith(q("first \u00B7 ")))
        << value(screen, "CloudAccountRow").toStdString();
    EXPECT_EQ(value(screen, "CloudFolderRow"), q("Account root"));
    EXPECT_FALSE(status(screen).isEmpty());

    screen.tap(400, 360);  // "Account": the second
    EXPECT_TRUE(value(screen, "CloudAccountRow").startsWith(q("second \u00B7 ")));
    EXPECT_EQ(value(screen, "CloudFolderRow"), q("Account root"));
    screen.tap(400, 360);  // and round to the first
    EXPECT_TRUE(value(screen, "CloudAccountRow").startsWith(q("first \u00B7 ")));

    // The switch: the row ends showing the feature's answer, whatever it is.
    screen.tap(600, 590);
    EXPECT_EQ(screen.item("CloudAutoSyncRow")->property("checked").toBool(), w.model()->get_cloud_auto_sync());
    EXPECT_EQ(w.model()->get_cloud_auto_sync(), cloud->state().enabled);
}

}  // namespace
