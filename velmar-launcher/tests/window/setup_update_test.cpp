// The update page in the session window over the session's package module
// and minisign-signed packages in Books/Updates (signed with keys made
// here; the verifier a stand-in that runs the package manager's own verify
// verb): the module wired to the window's callbacks as the session wires
// it, a runtime package checked from the page's button through the
// verifying screen to "Install and restart", and a tampered one (signed
// by a stranger) refused with its reason in the message box.
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <QQuickItem>

#include <gtest/gtest.h>

#include "modules/packages.h"
#include "orvell_testing/files.h"
#include "screen.h"
#include "wiring/publish.h"
#include "update_tree.h"

namespace {

namespace fs = std::filesystem;
namespace pk = velmar_launcher::modules::packages;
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
        p = pk::Packages::wire(tree->root, "0.9 · Build 9", update, add_apps, rm2());
        w.on_update_check([this] { call([this] { pk::update_check(*p, update, add_apps); }); });
        w.on_update_install([this] { call([this] { pk::update_install(*p, update, add_apps); }); });
    }
    fs::path updates(const std::string& name) { return tree->root / "books/Updates" / name; }
    template <class F>
    void call(F f) {
        nav = {w.get_current_page().toStdString(), w.get_open_panel().toStdString()};
        f();
        publish();
    }
    void publish() {
        auto batch = w.batch();
        velmar_launcher::ui::publish(w, nav);
        velmar_launcher::ui::publish(w, update);
    }
    void open() {
        w.set_current_page(q("update"));
        call([this] { pk::update_opened(*p, nav, update, add_apps); });
    }
    bool settle() {
        for (int i = 0; i < 3000 && p->job_in_flight(); ++i) {
            nav = {w.get_current_page().toStdString(), w.get_open_panel().toStdString()};
            p->poll(nav, update, add_apps, false);
            publish();
            std::this_thread::sleep_for(5ms);
        }
        return !p->job_in_flight();
    }
    QString text(const char* name) {
        QQuickItem* it = screen.item(name);
        return it ? it->property("text").toString() : QStringLiteral("(none)");
    }

    orvell_testing::TempDir d;
    std::unique_ptr<update_tree::Tree> tree;
    std::shared_ptr<pk::Packages> p;
    SessionScreen screen;
    velmar_launcher::ui::MainWindow& w = screen.window();
    velmar_launcher::modules::Navigation nav{"update", ""};
    pk::UpdateView update;
    pk::AddAppsView add_apps;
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

}  // namespace
