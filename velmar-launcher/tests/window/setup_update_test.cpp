// The update page in the session window over the software pages' feature
// and minisign-signed packages in Books/Updates (signed with keys made
// here; the verifier a stand-in that runs the package manager's own verify
// verb): the feature wired to the window's callbacks as the session wires
// it, a runtime package checked from the page's button through the
// verifying screen to "Install and restart", a tampered one (signed by a
// stranger) refused with its reason in the message box, and Add apps'
// pager turning the window's page.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "features/updates/updates.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "screen.h"
#include "update_tree.h"

namespace {

namespace fs = std::filesystem;
namespace up = velmar_launcher::features::updates;
using namespace std::chrono_literals;
using session_test::SessionScreen;

QString q(const char* s) { return QString::fromUtf8(s); }

const orvell_platform::DeviceProfile* rm2() {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == orvell_platform::RemarkableGeneration::Remarkable2) return e.profile;
    return nullptr;
}

class UpdateOverPackages : public testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::have_tools()) GTEST_SKIP() << "minisign, tar, bsdtar or sha256sum missing";
        tree = std::make_unique<update_tree::Tree>(d.path);
        w.set_runtime_version(q("0.9 · Build 9"));
        feature = up::Feature::wire(w, tree->root, rm2());
    }
    fs::path updates(const std::string& name) { return tree->root / "books/Updates" / name; }
    void open() { w.invoke_open_update(); }
    // Polls like the loop until no job is in flight.
    bool settle() {
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !feature->state().job_in_flight(); },
            [&] {
                feature->poll({w.get_current_page().toStdString(), w.get_open_panel().toStdString()}, false);
                std::this_thread::sleep_for(5ms);
            });
        return !feature->state().job_in_flight();
    }
    QString text(const char* name) {
        QQuickItem* it = screen.item(name);
        return it ? it->property("text").toString() : QStringLiteral("(none)");
    }

    orvell_testing::TempDir d;
    std::unique_ptr<update_tree::Tree> tree;
    SessionScreen screen;
    velmar_launcher::ui::MainWindow& w = screen.window();
    std::shared_ptr<up::Feature> feature;
};

TEST_F(UpdateOverPackages, ASignedRuntimeIsCheckedFromTheButtonToInstallAndRestart) {
    tree->package(updates("runtime.orvell"), "orvell", 12, "runtime");
    open();
    EXPECT_EQ(text("UpdateHeading"), q("UPDATE ORVELL"));
    EXPECT_EQ(text("UpdateDetail"), q("Check now to verify this package"));
    EXPECT_EQ(text("UpdateButton"), q("Check for updates"));
    screen.tap(632, 1208);
    // Verifying: no button, the bar, "Checking…", and back still there.
    EXPECT_FALSE(screen.exists("UpdateButton"));
    EXPECT_EQ(text("UpdateStatus"), q("Checking the signature and package files."));
    EXPECT_EQ(text("UpdateProgressText"), q("Checking…"));
    ASSERT_NE(screen.item("PageFrameHeader"), nullptr);
    EXPECT_TRUE(screen.item("PageFrameHeader")->isVisible());
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("UpdateButton"), q("Install and restart"));
    EXPECT_EQ(text("UpdateDetail"), q("Signature and files verified"));
    EXPECT_EQ(text("UpdateMessage"),
              q("Installing restarts Orvell and closes active transfers. Your books and settings are kept."));
}

TEST_F(UpdateOverPackages, ATamperedPackageIsRefusedWithItsReason) {
    tree->package(updates("runtime.orvell"), "orvell", 12, "runtime", false);
    open();
    screen.tap(632, 1208);
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("UpdateMessage"), q("Package signature is not trusted"));
    EXPECT_EQ(text("UpdateButton"), q("Check for updates"));
}

// The pager says which page it turned to and the window shows it; a job's
// answer written afterwards keeps that page, and opening the page again
// (the folder read again) starts at the first.
TEST_F(UpdateOverPackages, AddAppsPagesTurnOneWay) {
    for (int i = 0; i < 5; ++i)
        tree->package(updates("app" + std::to_string(i) + ".orvell"), "app" + std::to_string(i), 3);
    w.invoke_open_add_apps();
    ASSERT_TRUE(screen.exists("AddAppsPager"));
    EXPECT_TRUE(screen.item("AppPackageRow0")->isVisible());
    screen.tap(1193, 1326);  // the pager's down chevron
    EXPECT_EQ(w.model()->get_add_apps_page(), 1);
    EXPECT_FALSE(screen.item("AppPackageRow0")->isVisible());
    ASSERT_TRUE(screen.item("AppPackageRow4")->isVisible());

    screen.tap(300, 512 + 95);  // the fifth package, first on its page: verified
    EXPECT_TRUE(feature->state().job_in_flight());
    ASSERT_TRUE(settle());
    EXPECT_EQ(text("AddAppsMessage"), q("Verified. Choose Install when ready."));
    EXPECT_EQ(w.model()->get_add_apps_page(), 1);
    EXPECT_TRUE(screen.item("AppPackageRow4")->isVisible());

    w.invoke_open_update();
    w.invoke_open_add_apps();
    EXPECT_EQ(w.model()->get_add_apps_page(), 0);
    EXPECT_TRUE(screen.item("AppPackageRow0")->isVisible());
}

}  // namespace
