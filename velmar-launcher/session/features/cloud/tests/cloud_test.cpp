// The cloud folder page over the real rclone: an account of rclone's local
// type (which reaches only folders inside the Books folder: the test's
// "cloud" is one there), and a WebDAV and an SFTP account served by rclone
// itself on 127.0.0.1.
#include "features/cloud/cloud.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <thread>

#include "calibre_library.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "web_standins.h"

namespace {

namespace fs = std::filesystem;
namespace rc = velmar_launcher::features::cloud;
using namespace std::chrono_literals;
using velmar_launcher::features::Navigation;

class CloudPage : public testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("rclone")) GTEST_SKIP() << "rclone is not installed";
        fs::create_directories(root / "books");
        fs::create_directories(root / "bin");
        fs::create_directories(remote / "shelf");
        orvell_testing::put(sys / "class/net/wlan0/carrier", "1\n");
        fs::create_symlink(*orvell_testing::run("command -v rclone | tr -d '\\n'"), root / "bin/rclone");
        cloud = std::make_shared<rc::State>(rc::load(root));
        rc::show(*cloud, view);
    }
    void act(std::string_view word) { rc::act(*cloud, nav, view, word, sys); }
    void import(const std::string& conf) {
        orvell_testing::put(root / "books/rclone.conf", conf);
        act("import");
    }
    // Polls like the loop until the sync ended (rclone runs at the lowest
    // priority, in the idle input/output class: a busy machine slows it).
    void settle(std::chrono::seconds limit = 60s) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (cloud->running() && std::chrono::steady_clock::now() < until) {
            rc::poll(*cloud, view, false, sys);
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(cloud->running()) << "rclone never finished";
        rc::poll(*cloud, view, false, sys);
    }
    std::string settings() const { return orvell_testing::slurp(root / "data/cloud/settings.conf"); }

    orvell_testing::TempDir d;
    fs::path root = d / "root", remote = root / "books/remote", sys = d / "sys";
    Navigation nav{"settings", "wifi"};
    rc::View view;
    std::shared_ptr<rc::State> cloud;
};

// What the page shows of the library's record, under the window's names:
// the job's flag and its opposite, the account and folder rows' words.
TEST(CloudView, TheStateShownUnderTheWindowsRows) {
    orvell_testing::TempDir d;
    auto cloud = rc::load(d / "root");
    rc::View view;
    view.cloud_folder_entry_open = true;  // the entry's rows are left alone
    rc::show(cloud, view);
    EXPECT_FALSE(view.cloud_available);
    EXPECT_FALSE(view.cloud_syncing);
    EXPECT_TRUE(view.cloud_idle);
    EXPECT_EQ(view.cloud_account_text, "Not connected");
    EXPECT_EQ(view.cloud_folder_text, "Account root");
    EXPECT_EQ(view.cloud_hint, "Copy rclone.conf into the Books folder, then Import accounts.");
    EXPECT_TRUE(view.cloud_folder_entry_open);
    cloud.accounts = {{"drive", "Google Drive"}};
    cloud.remote = "drive";
    cloud.folder = "Work";
    cloud.enabled = true;
    cloud.status = "Cloud books are up to date.";
    rc::show(cloud, view);
    EXPECT_EQ(view.cloud_account_text, "drive \u00B7 Google Drive");
    EXPECT_EQ(view.cloud_folder_text, "Work");
    EXPECT_TRUE(view.cloud_auto_sync);
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
}

TEST_F(CloudPage, OpensOnlyWithRcloneAndRefusesTheSwitchUntilSetUp) {
    EXPECT_TRUE(view.cloud_available);
    EXPECT_EQ(view.cloud_account_text, "Not connected");
    act("toggle-nothing");  // a word of no action only shows the page
    EXPECT_EQ(nav.current_page, "settings");

    act("on");  // the switch, flipped by the page
    EXPECT_EQ(view.cloud_status_text, "Import an account and choose its folder first.");
    EXPECT_FALSE(view.cloud_auto_sync);
    EXPECT_FALSE(fs::exists(root / "data/cloud/settings.conf"));

    act("open");
    EXPECT_EQ(nav.current_page, "cloud");
    EXPECT_EQ(nav.open_panel, "");

    fs::remove(root / "bin/rclone");
    EXPECT_FALSE(rc::rclone_installed(root));
    nav = {"settings", ""};
    act("open");
    EXPECT_EQ(nav.current_page, "settings");
    EXPECT_FALSE(view.cloud_available);  // shown all the same
}

TEST_F(CloudPage, ImportsChoosesAFolderAndSyncsALocalAccount) {
    import("[mine]\ntype = local\n\n[second]\ntype = local\n");
    EXPECT_EQ(view.cloud_status_text, "Accounts imported. You can remove rclone.conf from the Books folder now.");
    // The card copy is left to the user.
    EXPECT_EQ(orvell_testing::slurp(root / "books/rclone.conf"), "[mine]\ntype = local\n\n[second]\ntype = local\n");
    EXPECT_EQ(view.cloud_account_text, "mine \u00B7 Local folder");
    act("account");
    EXPECT_EQ(view.cloud_account_text, "second \u00B7 Local folder");
    act("account");
    EXPECT_EQ(view.cloud_account_text, "mine \u00B7 Local folder");

    // The folder entry: trimmed when kept; a refusal keeps the stored one.
    const std::pair<std::string, std::string> entries[] = {
        {"  remote/shelf  ", ""},
        {"/etc", "Use a folder relative to your account, without .. or a leading slash."},
        {"remote/../..", "Use a folder relative to your account, without .. or a leading slash."},
    };
    for (const auto& [typed, refusal] : entries) {
        act("folder");
        ASSERT_TRUE(view.cloud_folder_entry_open);
        rc::folder_done(*cloud, view, typed);
        EXPECT_FALSE(view.cloud_folder_entry_open);
        EXPECT_EQ(view.cloud_folder_entry_text, "");
        EXPECT_EQ(view.cloud_folder_text, "remote/shelf") << typed;
        if (!refusal.empty()) {
            EXPECT_EQ(view.cloud_status_text, refusal);
        }
    }
    EXPECT_EQ(settings(), "remote=mine\nfolder=remote/shelf\nenabled=no\n");
    act("folder");
    EXPECT_EQ(view.cloud_folder_entry_text, "remote/shelf");
    rc::folder_cancel(*cloud, view);
    EXPECT_FALSE(view.cloud_folder_entry_open);

    act("on");
    EXPECT_TRUE(view.cloud_auto_sync);
    EXPECT_EQ(settings(), "remote=mine\nfolder=remote/shelf\nenabled=yes\n");

    orvell_testing::put(remote / "shelf/A Book.epub", "a book from the cloud");
    act("sync");
    EXPECT_TRUE(view.cloud_syncing);
    EXPECT_EQ(view.cloud_status_text, "Syncing cloud books\u2026");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    EXPECT_FALSE(view.cloud_syncing);
    EXPECT_EQ(orvell_testing::slurp(root / "books/Cloud-mine/A Book.epub"), "a book from the cloud");

    // The exported notes go up beside the books.
    orvell_testing::put(root / "notes/Reading.md", "# Notes\n");
    act("notes");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Exported notes uploaded to Orvell notes in your cloud folder.");
    EXPECT_EQ(orvell_testing::slurp(remote / "shelf/Orvell notes/Reading.md"), "# Notes\n");

    act("off");
    EXPECT_EQ(settings(), "remote=mine\nfolder=remote/shelf\nenabled=no\n");
}

TEST_F(CloudPage, ARunningSyncHoldsTheAccountAndStopsForTheHold) {
    import("[mine]\ntype = local\n\n[second]\ntype = local\n");
    act("folder");
    rc::folder_done(*cloud, view, "remote/shelf");
    // Large enough that rclone's bandwidth limit keeps it busy for seconds.
    orvell_testing::put(remote / "shelf/big.epub", std::string(24u << 20, 'x'));
    act("sync");
    ASSERT_TRUE(cloud->running());
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        return web_standins::process_mentions(root.string());
    })) << "rclone never started";

    act("account");
    EXPECT_EQ(view.cloud_account_text, "mine \u00B7 Local folder");
    act("folder");
    EXPECT_FALSE(view.cloud_folder_entry_open);
    act("stop");
    EXPECT_FALSE(cloud->running());
    EXPECT_EQ(view.cloud_status_text, "Cloud sync stopped. Downloaded books remain available.");
    // Killed with its group; on a busy machine it can take a moment to be gone.
    EXPECT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        return !web_standins::process_mentions(root.string());
    })) << "rclone is left";

    act("sync");
    ASSERT_TRUE(cloud->running());
    view.cloud_status_text.clear();
    // The core holds background work back (a sleep is coming): the next
    // poll stops rclone, whatever its own timer says.
    rc::poll(*cloud, view, true, sys);
    EXPECT_FALSE(cloud->running());
    EXPECT_EQ(view.cloud_status_text, "Cloud sync stopped. Downloaded books remain available.");
    // Killed with its group; on a busy machine it can take a moment to be gone.
    EXPECT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        return !web_standins::process_mentions(root.string());
    })) << "rclone is left";

    // And the stop before a sleep forgets Wi-Fi, so the first poll with a
    // carrier after the wake syncs on its own when the switch is on.
    act("on");
    rc::stop(*cloud);
    fs::remove(remote / "shelf/big.epub");
    orvell_testing::put(remote / "shelf/small.epub", "small");
    cloud->next_poll = {};
    rc::poll(*cloud, view, false, sys);
    EXPECT_TRUE(cloud->running());
    settle();
    EXPECT_EQ(orvell_testing::slurp(root / "books/Cloud-mine/small.epub"), "small");
}

// Every regular file under the Books folder, hidden ones too, with its
// size; the test's "cloud" (the folder "remote") left out.
std::map<std::string, std::uintmax_t> files_under(const fs::path& books) {
    std::map<std::string, std::uintmax_t> found;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(books, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(books).string();
        if (it->is_regular_file(ec) && !name.starts_with("remote/")) found[name] = it->file_size(ec);
    }
    return found;
}

// A book still arriving sits in the hidden stage, never under its name in
// the library, and a stop (SIGKILL) leaves no byte of it anywhere.
TEST_F(CloudPage, AFileReachesTheLibraryOnlyWhole) {
    import("[mine]\ntype = local\n");
    act("folder");
    rc::folder_done(*cloud, view, "remote/shelf");
    const std::string book(8u << 20, 'b');  // some seconds at rclone's 2 MB/s
    orvell_testing::put(remote / "shelf/Arriving.epub", book);
    orvell_testing::put(remote / "shelf/Small.epub", "small");
    act("sync");
    ASSERT_TRUE(cloud->running());
    const fs::path books = fs::canonical(root / "books");
    // Wait until rclone has written part of the large book.
    bool partly = false;
    orvell_testing::within(orvell_testing::kGuard, [&] {
        for (const auto& [name, size] : files_under(books))
            if (name.starts_with(".Cloud-mine.incoming/Arriving") && size > 0 && size < book.size()) partly = true;
        return partly || !cloud->running();
    });
    ASSERT_TRUE(partly) << "rclone finished before it was seen writing";
    EXPECT_FALSE(fs::exists(books / "Cloud-mine/Arriving.epub")) << "a half-written book in the library";
    act("stop");
    EXPECT_EQ(view.cloud_status_text, "Cloud sync stopped. Downloaded books remain available.");
    for (const auto& [name, size] : files_under(books)) {
        EXPECT_EQ(name.find("Arriving"), std::string::npos) << name << " (" << size << " bytes) left behind";
    }

    // The next sync brings the book whole, and the stage is gone.
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    EXPECT_EQ(orvell_testing::slurp(books / "Cloud-mine/Arriving.epub"), book);
    EXPECT_EQ(orvell_testing::slurp(books / "Cloud-mine/Small.epub"), "small");
    EXPECT_FALSE(fs::exists(books / ".Cloud-mine.incoming"));

    // What the account no longer holds leaves the library; a book changed
    // on the account replaces the old one whole.
    fs::remove(remote / "shelf/Small.epub");
    orvell_testing::put(remote / "shelf/Arriving.epub", "second edition");
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    // (rclone.conf is the user's, left where they put it.)
    EXPECT_EQ(files_under(books),
              (std::map<std::string, std::uintmax_t>{{"Cloud-mine/Arriving.epub", 14}, {"rclone.conf", 20}}));

    // A stage a killed session left is gone when the next one starts.
    orvell_testing::put(books / ".Cloud-mine.incoming/Half.epub", "half");
    cloud = std::make_shared<rc::State>(rc::load(root));
    EXPECT_FALSE(fs::exists(books / ".Cloud-mine.incoming"));
}

// The Books folder on a small card of its own (a tmpfs in a private mount
// namespace): a sync keeps the card's last 16 MiB free.
TEST_F(CloudPage, TheCardKeepsItsFloor) {
    // A chroot's root is no mount point of its own: it cannot be made private.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no private mount namespace here";
    const fs::path books = root / "books";
    if (::mount("tmpfs", books.c_str(), "tmpfs", 0, "size=40m") != 0) GTEST_SKIP() << "no tmpfs here";
    struct Unmount {
        fs::path at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{books};
    fs::create_directories(remote / "shelf");  // the card's own folder, on the small card
    const auto free_bytes = [&] {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(books.c_str(), &st), 0);
        return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
    };
    constexpr std::uint64_t kFloor = 16u << 20;
    cloud = std::make_shared<rc::State>(rc::load(root));
    import("[mine]\ntype = local\n");
    act("folder");
    rc::folder_done(*cloud, view, "remote/shelf");
    const std::string sentence =
        "The card is nearly full, so the cloud sync stopped. Free some space, then sync again.";

    // A book of 14 MiB on the card's own folder leaves 26 MiB free, a
    // second copy of it would leave 12: rclone stops itself at the floor.
    orvell_testing::put(remote / "shelf/Large.epub", std::string(14u << 20, 'l'));
    ASSERT_GT(free_bytes(), kFloor);
    act("sync");
    ASSERT_EQ(view.cloud_status_text, "Syncing cloud books\u2026");
    settle();
    EXPECT_EQ(view.cloud_status_text, sentence);
    EXPECT_GE(free_bytes(), kFloor);
    EXPECT_EQ(files_under(books).count("Cloud-mine/Large.epub"), 0u);
    EXPECT_FALSE(fs::exists(books / ".Cloud-mine.incoming"));

    // With the card already at its floor, nothing starts.
    fs::remove(remote / "shelf/Large.epub");
    orvell_testing::put(remote / "shelf/Tiny.epub", "tiny");
    {
        const int fd = ::open((books / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free_bytes() - kFloor + 4096)), 0);
        ::close(fd);
    }
    act("sync");
    EXPECT_FALSE(cloud->running());
    EXPECT_EQ(view.cloud_status_text, sentence);
    EXPECT_FALSE(fs::exists(books / "Cloud-mine/Tiny.epub"));

    // Room again: the small book comes.
    fs::remove(books / "filler");
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    EXPECT_EQ(orvell_testing::slurp(books / "Cloud-mine/Tiny.epub"), "tiny");
}

TEST_F(CloudPage, SyncsAWebDavAccountServedOnLoopback) {
    const std::uint16_t port = calibre_library::spare_port();
    orvell_platform_linux::child::Command plan;
    plan.argv = {(root / "bin/rclone").string(),     "serve", "webdav", remote.string(), "--addr",
                 "127.0.0.1:" + std::to_string(port)};
    plan.out = plan.err = orvell_platform_linux::child::Stream::Null;
    auto server = orvell_platform_linux::child::start(plan);
    ASSERT_TRUE(server) << server.error().text();
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    bool up = false;
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] { return up = orvell_testing::run("curl -s -o /dev/null " + orvell_testing::sh(url + "/")).has_value(); },
        50ms);
    ASSERT_TRUE(up) << "rclone's WebDAV server never answered";

    import("[dav]\ntype = webdav\nurl = " + url + "\nvendor = other\n");
    EXPECT_EQ(view.cloud_account_text, "dav \u00B7 WebDAV / Nextcloud");
    act("folder");
    rc::folder_done(*cloud, view, "shelf");
    orvell_testing::put(remote / "shelf/Over Dav.epub", "served over WebDAV");
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    EXPECT_EQ(orvell_testing::slurp(root / "books/Cloud-dav/Over Dav.epub"), "served over WebDAV");

    // Without Wi-Fi nothing starts.
    orvell_testing::put(sys / "class/net/wlan0/carrier", "0\n");
    act("sync");
    EXPECT_FALSE(cloud->running());
    EXPECT_EQ(view.cloud_status_text, "Connect to Wi-Fi to sync your cloud folder.");
}

// An SFTP account beside a WebDAV one, as `rclone config create` writes
// them (the password obscured as rclone keeps it), against rclone's own
// SFTP server: both are imported, the SFTP one is chosen with the Account
// row, and its books sync and exported notes upload as the WebDAV ones do.
TEST_F(CloudPage, SyncsAnSftpAccountServedOnLoopback) {
    const std::uint16_t port = calibre_library::spare_port();
    orvell_platform_linux::child::Command plan;
    plan.argv = {(root / "bin/rclone").string(), "serve", "sftp", remote.string(), "--addr",
                 "127.0.0.1:" + std::to_string(port), "--user", "reader", "--pass", "secret", "--authorized-keys",
                 "/dev/null", "--cache-dir", (d / "serve-cache").string(),
                 // The server lists its folder afresh each time: the test
                 // changes it behind the server's back.
                 "--dir-cache-time", "0s"};
    plan.out = plan.err = orvell_platform_linux::child::Stream::Null;
    auto server = orvell_platform_linux::child::start(plan);
    ASSERT_TRUE(server) << server.error().text();
    const std::string probe =
        "bash -c " + orvell_testing::sh("exec 3<>/dev/tcp/127.0.0.1/" + std::to_string(port)) + " 2>/dev/null";
    bool up = false;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return up = orvell_testing::run(probe).has_value(); }, 50ms);
    ASSERT_TRUE(up) << "rclone's SFTP server never answered";

    const fs::path conf = root / "books/rclone.conf";
    const std::string config = "rclone --config " + orvell_testing::sh(conf.string()) + " config create ";
    ASSERT_TRUE(orvell_testing::run(config + "dav webdav url=http://127.0.0.1:9 vendor=other --non-interactive "
                                             ">/dev/null 2>&1"));
    ASSERT_TRUE(orvell_testing::run(config + "shelf sftp host=127.0.0.1 port=" + std::to_string(port) +
                                    " user=reader pass=secret --non-interactive >/dev/null 2>&1"));
    ASSERT_EQ(orvell_testing::slurp(conf).find("secret"), std::string::npos) << "rclone kept the password plain";
    act("import");
    EXPECT_EQ(view.cloud_status_text, "Accounts imported. You can remove rclone.conf from the Books folder now.");
    EXPECT_EQ(view.cloud_account_text, "dav \u00B7 WebDAV / Nextcloud");
    act("account");
    EXPECT_EQ(view.cloud_account_text, "shelf \u00B7 Cloud storage");
    EXPECT_NE(settings().find("remote=shelf\n"), std::string::npos) << settings();

    act("folder");
    rc::folder_done(*cloud, view, "shelf");
    orvell_testing::put(remote / "shelf/Over Sftp.epub", "served over SFTP");
    orvell_testing::put(remote / "shelf/deeper/Second.epub", "a folder down");
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    EXPECT_EQ(orvell_testing::slurp(root / "books/Cloud-shelf/Over Sftp.epub"), "served over SFTP");
    EXPECT_EQ(orvell_testing::slurp(root / "books/Cloud-shelf/deeper/Second.epub"), "a folder down");

    // A book gone from the server leaves the library at the next sync.
    fs::remove(remote / "shelf/Over Sftp.epub");
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Cloud books are up to date.");
    EXPECT_FALSE(fs::exists(root / "books/Cloud-shelf/Over Sftp.epub"));
    EXPECT_TRUE(fs::exists(root / "books/Cloud-shelf/deeper/Second.epub"));

    // Exported notes go up to "Orvell notes" in the account's folder.
    orvell_testing::put(root / "notes/Hill.md", "# Juniper Hill\n");
    act("notes");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Exported notes uploaded to Orvell notes in your cloud folder.");
    EXPECT_EQ(orvell_testing::slurp(remote / "shelf/Orvell notes/Hill.md"), "# Juniper Hill\n");

    // A wrong password is a failed sync, said so.
    orvell_testing::put(root / "books/rclone.conf", "");
    ASSERT_TRUE(orvell_testing::run(config + "shelf sftp host=127.0.0.1 port=" + std::to_string(port) +
                                    " user=reader pass=wrong --non-interactive >/dev/null 2>&1"));
    act("import");
    act("folder");
    rc::folder_done(*cloud, view, "shelf");
    act("sync");
    settle();
    EXPECT_EQ(view.cloud_status_text, "Sync did not finish. Check Wi-Fi, the folder and account access, then retry.");
}

}  // namespace
