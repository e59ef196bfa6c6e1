#include "features/updates/packages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "machinery/system_root.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "update_tree.h"

namespace {

namespace fs = std::filesystem;
namespace pk = velmar_launcher::features::updates;
namespace jb = velmar_launcher::machinery;
using namespace std::chrono_literals;
using orvell_testing::put;
using orvell_testing::slurp;
using velmar_launcher::features::Navigation;

const orvell_platform::DeviceProfile* profile(orvell_platform::RemarkableGeneration g) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == g) return e.profile;
    return nullptr;
}

class Packages : public testing::Test {
protected:
    void SetUp() override {
        if (!fixtures::have_tools()) GTEST_SKIP() << "minisign, tar, bsdtar or sha256sum missing";
        tree = std::make_unique<update_tree::Tree>(d.path);
        ASSERT_EQ(tree->path.resolves("systemctl"), tree->path.folder / "systemctl");
        ASSERT_EQ(tree->path.resolves("systemd-run"), tree->path.folder / "systemd-run");
        p = pk::Packages::load(tree->root, "0.9 · Build 9", view,
                               profile(orvell_platform::RemarkableGeneration::Remarkable2));
    }
    fs::path updates(const std::string& name) { return tree->root / "books/Updates" / name; }
    // Polls until no job is in flight; what the last poll returned.
    bool settle() {
        bool installed = false;
        orvell_testing::within(
            orvell_testing::kGuard, [&] { return !p->job_in_flight(); },
            [&] {
                installed = p->poll(nav, view, false) || installed;
                std::this_thread::sleep_for(5ms);
            });
        EXPECT_FALSE(p->job_in_flight()) << "a job never ended";
        return installed;
    }
    std::vector<std::string> actions() {
        std::vector<std::string> a;
        for (const auto& r : view.add_apps_rows) a.push_back(r.action + " " + r.name);
        return a;
    }

    orvell_testing::TempDir d;
    std::unique_ptr<update_tree::Tree> tree;
    std::shared_ptr<pk::Packages> p;
    Navigation nav{"addapps", ""};
    pk::View view;
};

TEST_F(Packages, TheFolderIsScannedByItsRules) {
    tree->package(updates("b.orvell"), "bee", 7);
    tree->package(updates("a.orvell"), "ant", 7);
    tree->package(updates("new.orvell"), "zebra", 9);
    tree->package(updates("sys.orvell"), "orvell", 8, "runtime");
    tree->package(d / "elsewhere.orvell", "link", 20);
    fs::create_symlink(d / "elsewhere.orvell", updates("link.orvell"));
    fs::copy_file(updates("a.orvell"), updates("UPPER.ORVELL"));
    fs::copy_file(updates("a.orvell"), updates("noextension"));
    fs::create_directories(updates("folder.orvell"));
    put(updates("garbage.orvell"), "not a package");
    put(tree->root / "packages/result", std::string(300, 'r'));

    pk::open_add_apps(*p, nav, view);
    EXPECT_EQ(nav.current_page, "addapps");
    std::vector<std::string> ids;
    for (const auto& e : p->packages) ids.push_back(e.facts.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"zebra", "orvell", "ant", "bee"}));
    EXPECT_EQ(actions(), (std::vector<std::string>{"Verify Test zebra", "Verify Test ant", "Verify Test bee"}));
    EXPECT_EQ(view.add_apps_rows[0],
              (pk::AddAppsRow{"Verify", "A package made by the tests", "Test zebra", "1.0.9 \u00B7 Build 9"}));
    EXPECT_EQ(view.add_apps_summary, "App packages");
    EXPECT_EQ(view.update_message, std::string(240, 'r'));
    EXPECT_EQ(view.update_title, "Orvell 1.0.8");
    EXPECT_EQ(view.update_detail, "Check now to verify this package");
    EXPECT_EQ(view.update_current_version, "0.9 · Build 9");

    // At most 128 directory entries are looked at.
    for (const auto& e : fs::directory_iterator(tree->root / "books/Updates")) fs::remove_all(e.path());
    const fs::path one = tree->package(d / "one.orvell", "many", 1);
    for (int i = 0; i < 200; ++i) fs::copy_file(one, updates("p" + std::to_string(i) + ".orvell"));
    p->scan(view);
    EXPECT_EQ(p->packages.size(), 128u);

    for (const auto& e : fs::directory_iterator(tree->root / "books/Updates")) fs::remove_all(e.path());
    p->scan(view);
    EXPECT_EQ(view.add_apps_summary, "No app packages found");
    EXPECT_EQ(view.update_title, "No update package found");
    EXPECT_EQ(view.update_detail, "Copy a reMarkable package to Books/Updates");
}

TEST_F(Packages, AnAppIsVerifiedThenInstalledFromAPrivateCopy) {
    const fs::path file = tree->package(updates("app.orvell"), "notes", 5);
    pk::open_add_apps(*p, nav, view);
    pk::add_apps_row_chosen(*p, view, -2);
    EXPECT_EQ(actions(), std::vector<std::string>{"Working Test notes"});
    EXPECT_EQ(view.add_apps_notes, std::vector<std::string>{"Checking the signature and package files."});
    EXPECT_FALSE(settle());
    EXPECT_EQ(view.add_apps_message, "Verified. Choose Install when ready.");
    EXPECT_EQ(actions(), std::vector<std::string>{"Install Test notes"});

    pk::add_apps_row_chosen(*p, view, 0);
    EXPECT_EQ(view.update_progress_label, "INSTALLING ORVELL");
    EXPECT_EQ(view.update_actions, std::vector<std::string>{"Installing. Please wait."});
    EXPECT_TRUE(settle()) << "the core hears of the new app once";
    EXPECT_FALSE(p->poll(nav, view, false));
    EXPECT_EQ(view.add_apps_message, "App installed. Open it from My Apps.");
    EXPECT_EQ(slurp(d / "applied.orvell"), slurp(file)) << "the checked copy's bytes were applied";

    const auto units = tree->path.runs("systemd-run");
    ASSERT_EQ(units.size(), 1u);
    const auto& u = units[0];
    ASSERT_EQ(u.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(u.begin(), u.begin() + 5),
              (std::vector<std::string>{"--unit=orvell-package-apply", "--property=Type=oneshot",
                                        "--property=TimeoutStartSec=600", "--property=TimeoutStopSec=120", "/bin/sh"}));
    EXPECT_EQ(u[5], (tree->root / "startup/package-apply.sh").string());
    EXPECT_EQ(fs::path(u[6]).parent_path().parent_path(), tree->root / "run") << u[6];
    EXPECT_NE(u[6], file.string()) << "never the shared file";
    EXPECT_FALSE(fs::exists(u[6])) << "the private copy goes once the job ends";
    EXPECT_EQ(fs::path(u[6]).parent_path().filename(), "package-" + u[7]);
    EXPECT_EQ(slurp(tree->root / ("run/package-result-" + u[7])), "success\n") << "the result file stays";
    EXPECT_EQ(tree->path.runs("systemctl").front(),
              (std::vector<std::string>{"reset-failed", "orvell-package-apply.service"}));
}

TEST_F(Packages, APackageSwappedAfterItWasVerifiedIsNotInstalled) {
    const fs::path file = tree->package(updates("app.orvell"), "notes", 5);
    pk::open_add_apps(*p, nav, view);
    pk::add_apps_row_chosen(*p, view, 0);
    settle();
    ASSERT_EQ(actions(), std::vector<std::string>{"Install Test notes"});
    // Someone with the shared folder puts another (well signed) build there.
    tree->package(file, "notes", 6);
    pk::add_apps_row_chosen(*p, view, 0);
    EXPECT_FALSE(settle());
    EXPECT_EQ(view.add_apps_message, "The package changed after it was verified. Verify it again.");
    EXPECT_TRUE(tree->path.runs("systemd-run").empty());
    EXPECT_FALSE(fs::exists(d / "applied.orvell"));
    // And one signed by a stranger fails the check made in the same job.
    tree->package(file, "notes", 5, "app", false);
    pk::add_apps_row_chosen(*p, view, 0);
    settle();
    EXPECT_EQ(view.add_apps_message, "Package signature is not trusted");
    EXPECT_TRUE(tree->path.runs("systemd-run").empty());
}

TEST_F(Packages, ACheckThatFailsSaysWhyAndLeavingCancelsIt) {
    tree->package(updates("bad.orvell"), "bad", 3, "app", false);
    pk::open_add_apps(*p, nav, view);
    pk::add_apps_row_chosen(*p, view, 0);
    settle();
    EXPECT_EQ(view.add_apps_message, "Package signature is not trusted");
    EXPECT_EQ(view.update_message, view.add_apps_message);

    orvell_testing::ScopedEnv slow("WORKER_DELAY", "300");
    pk::add_apps_row_chosen(*p, view, 0);
    p->poll(nav, view, false);
    ASSERT_TRUE(p->package_job);
    nav.current_page = "home";
    const auto started = std::chrono::steady_clock::now();
    settle();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(view.add_apps_message, "Verification cancelled.");
}

TEST_F(Packages, InstallsWaitForVerificationAndTheSessionsOtherWork) {
    tree->package(updates("sys.orvell"), "orvell", 12, "runtime");
    nav.current_page = "update";
    pk::update_opened(*p, nav, view);
    pk::update_install(*p, view);
    EXPECT_FALSE(p->job_in_flight()) << "not verified yet";

    pk::update_check(*p, view);
    ASSERT_TRUE(p->package_job);
    EXPECT_FALSE(p->installing);
    settle();
    EXPECT_EQ(view.update_message, "") << "a verified runtime says nothing";
    EXPECT_EQ(view.update_detail, "Signature and files verified");
    EXPECT_EQ(view.update_version_note,
              "Installing restarts Orvell and closes active transfers. Your books and settings are kept.");
    EXPECT_TRUE(view.update_already_installed);

    p->poll(nav, view, true);  // the session is busy elsewhere
    pk::update_install(*p, view);
    EXPECT_FALSE(p->job_in_flight());
    EXPECT_EQ(view.update_message, "Wait for the current operation to finish, then try again.");
    EXPECT_EQ(view.add_apps_message, view.update_message);

    // A result file that says something else is a failure.
    p->poll(nav, view, false);
    orvell_testing::ScopedEnv failed("APPLY_RESULT", "rolled back");
    pk::update_install(*p, view);
    settle();
    EXPECT_EQ(view.update_message, "Installation failed. Check Software update before trying again.");
}

TEST_F(Packages, AUnitThatStopsWithoutAResultIsReported) {
    tree->package(updates("app.orvell"), "notes", 5);
    pk::open_add_apps(*p, nav, view);
    pk::add_apps_row_chosen(*p, view, 0);
    settle();
    standins::script(tree->root / "startup/package-apply.sh", "exit 1");
    orvell_testing::ScopedEnv inactive("UNIT_STATE", "failed");
    pk::add_apps_row_chosen(*p, view, 0);
    settle();
    EXPECT_EQ(view.add_apps_message, "Installation stopped. Restart the device if recovery is needed.");
}

TEST_F(Packages, InstalledBuildsAndTheCheckOrder) {
    tree->package(updates("a.orvell"), "orvell", 12, "runtime");
    tree->package(updates("b.orvell"), "orvell", 11, "runtime");
    tree->package(updates("app.orvell"), "notes", 5);
    tree->installed("orvell", 12, "runtime");
    tree->installed("notes", 6);
    pk::update_opened(*p, nav, view);
    EXPECT_EQ(view.update_detail, "This build is already installed");
    EXPECT_EQ(actions(), std::vector<std::string>{"Installed Test notes"});
    pk::add_apps_row_chosen(*p, view, 0);
    EXPECT_EQ(view.add_apps_message, "This app is already installed.");
    EXPECT_EQ(view.update_message, "This build is already installed.");
    EXPECT_FALSE(p->job_in_flight());

    // Both runtime builds are installed (11 is older): without an update
    // address nothing starts, with one the listing is checked.
    pk::update_check(*p, view);
    EXPECT_FALSE(p->job_in_flight());
    put(tree->root / "preferences/ota-url", "https://updates.invalid/listing.json\n");
    pk::update_check(*p, view);
    ASSERT_TRUE(p->update_job);
    EXPECT_EQ(view.update_progress_label, "CHECKING FOR UPDATES");
    settle();
    EXPECT_FALSE(view.update_message.empty());

    fs::remove(tree->root / "packages/installed/runtime-orvell.json");
    tree->installed("orvell", 12, "runtime");
    tree->installed("orvell", 11, "runtime");
    pk::update_check(*p, view);
    ASSERT_TRUE(p->package_job) << "the first runtime build not installed is checked";
    EXPECT_EQ(p->packages[p->package_index].facts.build, 12u);
    settle();
}

TEST_F(Packages, TheDownloadAndItsProgressOnThePage) {
    p->offer = pk::UpdateOffer{10485761, 30, "https://example.invalid/p", "3.0"};
    p->show(view);
    EXPECT_EQ(view.update_title, "Orvell 3.0 \u00B7 Build 30");
    EXPECT_EQ(view.update_detail, "11 MB download \u00B7 signature checked before installation");
    EXPECT_TRUE(view.update_can_install);

    auto [tx, rx] = velmar_launcher::machinery::channel<pk::UpdateJobMessage>();
    p->update_job = std::move(rx);
    p->update_total = 1000;
    nav.current_page = "update";
    tx.send(pk::Progress{123});
    p->poll(nav, view, false);
    EXPECT_EQ(view.update_progress_label, "DOWNLOADING UPDATE");
    EXPECT_EQ(view.update_progress_text, "12%");
    EXPECT_FLOAT_EQ(view.update_progress, 0.123f);
    EXPECT_EQ(view.update_actions, std::vector<std::string>{"Downloading Orvell over your network."});
    EXPECT_FALSE(view.update_can_install);
    tx.send(pk::Verifying{});
    p->poll(nav, view, false);
    EXPECT_EQ(view.update_progress_label, "CHECKING UPDATE");
    nav.current_page = "library";
    p->poll(nav, view, false);
    EXPECT_TRUE(p->cancel->load()) << "leaving both pages cancels a download";
    { auto gone = std::move(tx); }
    p->poll(nav, view, false);
    EXPECT_EQ(view.update_message, "Update connection stopped. Try again.");
}

TEST_F(Packages, TheReadyMarkerIsWrittenOnce) {
    ASSERT_TRUE(pk::mark_package_ready(tree->root));
    EXPECT_EQ(slurp(tree->root / "run/package-ready"), std::to_string(::getpid()));
    put(tree->root / "run/package-ready", "1");
    ASSERT_TRUE(pk::mark_package_ready(tree->root));
    EXPECT_EQ(slurp(tree->root / "run/package-ready"), "1");
}

TEST(ApplyUnit, ThePaperPuresFinishPropertyOnlyForARootSystemdReadsAsWritten) {
    const auto pure = profile(orvell_platform::RemarkableGeneration::PaperPure);
    auto args = velmar_launcher::machinery::apply_unit_arguments(
        "/home/root/orvell-dev", "/home/root/orvell-dev/run/p/package.orvell", "1-2", pure);
    ASSERT_TRUE(args);
    EXPECT_EQ((*args)[4], "--property=ExecStopPost=/bin/sh /home/root/orvell-dev/startup/package-finish.sh");
    for (const char* root : {"/home/root/my tree", "/home/root/it's", "/home/root/%h", "/home/root/a\\b",
                             "/home/root/\"q\"", "/home/root/tab\there"}) {
        auto refused = velmar_launcher::machinery::apply_unit_arguments(root, "/x", "1-2", pure);
        ASSERT_FALSE(refused) << root;
        EXPECT_EQ(refused.error().message, "Invalid installation path.");
    }
    auto rm2 = velmar_launcher::machinery::apply_unit_arguments(
        "/home/root/my tree", "/x", "1-2", profile(orvell_platform::RemarkableGeneration::Remarkable2));
    ASSERT_TRUE(rm2) << "no unit property holds the root there";
    EXPECT_EQ(rm2->size(), 8u);
}

TEST(Serial, OnlyAWellFormedNumberIsKeptAndOnlyTheFirst) {
    for (auto [text, ok] : {std::pair{"RM110-313-12345", true},
                            {"RM1234567890123", true},
                            {"RM12345", false},
                            {"RM110-313-1234A", false},
                            {"RM110-313-123-", false},
                            {"XX110-313-12345", false},
                            {"RM11 313 12345", false}}) {
        EXPECT_EQ(velmar_launcher::machinery::valid_serial(text), ok) << text;
    }
    EXPECT_FALSE(velmar_launcher::machinery::valid_serial("RM" + std::string(63, '1')));
    EXPECT_TRUE(velmar_launcher::machinery::valid_serial("RM" + std::string(62, '1')));

    orvell_testing::TempDir d;
    velmar_launcher::machinery::testing::set_system_root(d.path);
    velmar_launcher::machinery::SerialCell cell;
    velmar_launcher::machinery::run_serial_job(cell);
    EXPECT_EQ(cell.get(), std::nullopt) << "no csl";
    standins::script(d / "usr/bin/csl", "[ \"$1 $2\" = 'serialnumbers device' ] && echo '  RM110-313-12345  '");
    velmar_launcher::machinery::run_serial_job(cell);
    EXPECT_EQ(cell.get(), "RM110-313-12345");
    standins::script(d / "usr/bin/csl", "echo RM999-999-99999");
    velmar_launcher::machinery::run_serial_job(cell);
    EXPECT_EQ(cell.get(), "RM110-313-12345") << "set once";
    velmar_launcher::machinery::SerialCell other;
    standins::script(d / "usr/bin/csl", "echo RM12345");
    velmar_launcher::machinery::run_serial_job(other);
    EXPECT_EQ(other.get(), std::nullopt);
    velmar_launcher::machinery::testing::set_system_root({});
}

}  // namespace
