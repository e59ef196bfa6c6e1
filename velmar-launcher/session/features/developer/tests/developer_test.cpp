// The developer page's words as the feature answers them: the library's
// answer under the window's rows, the page it names, and the help's notice.
#include "features/developer/developer.h"

#include <gtest/gtest.h>

#include "orvell_testing/files.h"

namespace {

namespace fd = velmar_launcher::features::developer;
namespace dev = velmar_launcher::developer;
using velmar_launcher::features::Navigation;

const std::string kKey = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGr9JzCY0Ppw6oGoYyw6TTIM/hSXLW9qgvDhRZy6L6MK";

struct Page {
    orvell_testing::TempDir dir;
    std::optional<dev::KeyPaths> paths = dev::KeyPaths{};
    dev::Surroundings around;
    dev::DeveloperWindow answer;
    fd::View view;
    Navigation nav{"transfer", ""};

    Page() {
        paths->public_key = dir / "books/ssh-key.pub";
        paths->managed_record = dir / "preferences/ssh-managed-key";
        paths->authorized_keys = dir / "home/.ssh/authorized_keys";
        paths->install_root = true;
        around.proc = dir / "proc";
        around.sys = dir / "sys";
        around.usb_interface = "usb0";
        dir.file("home/.ssh/authorized_keys", "");
        dir.file("proc/net/tcp", "  sl  local_address rem_address   st\n");
    }
    std::optional<fd::Notice> act(const std::string& word) { return fd::act(answer, view, nav, word, paths, around); }
};

TEST(DeveloperFeature, EachWordShowsTheAnswerUnderTheWindowsRowsOnTheDeveloperPage) {
    Page p;
    EXPECT_FALSE(p.act("open"));
    EXPECT_EQ(p.nav.current_page, "developer");
    EXPECT_EQ(p.view.ssh_status, "Not listening on port 22");
    EXPECT_EQ(p.view.ssh_key_text, "No key imported through Orvell");
    EXPECT_FALSE(p.view.ssh_key_present);
    EXPECT_EQ(p.view.ssh_help_text, p.answer.developer_instructions);
    EXPECT_EQ(p.view.ssh_address, "Connect USB or Wi-Fi to see the address.");  // no link up

    // An import waits for its second tap: the fingerprint is on the page.
    p.dir.file("books/ssh-key.pub", kKey + " me@laptop\n");
    EXPECT_FALSE(p.act("import"));
    EXPECT_TRUE(p.view.ssh_import_fingerprint.starts_with("SHA256:")) << p.view.ssh_import_fingerprint;
    EXPECT_EQ(p.view.ssh_message, p.answer.developer_message);
    EXPECT_FALSE(p.act("confirm-import"));
    EXPECT_TRUE(p.view.ssh_key_present);
    EXPECT_EQ(p.view.ssh_import_fingerprint, "");
    EXPECT_EQ(p.view.ssh_key_text, "Ed25519 key ending " + kKey.substr(kKey.size() - 12));
}

TEST(DeveloperFeature, HelpGivesTheNoticeAndLeavesThePageToIt) {
    Page p;
    p.act("open");
    p.nav = {"developer", ""};
    const auto notice = p.act("help");
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "Set up SSH");
    EXPECT_EQ(notice->detail, p.view.ssh_help_text);
    EXPECT_EQ(notice->return_page, "developer");
    EXPECT_EQ(p.nav.current_page, "developer");  // the notice names its page itself
    // The next word names the developer page again, and no notice.
    EXPECT_FALSE(p.act("refresh"));
    EXPECT_EQ(p.nav.current_page, "developer");
}

TEST(DeveloperFeature, WithoutADevicesKeyFilesEveryWordSaysSo) {
    Page p;
    p.paths.reset();
    for (const char* word : {"open", "import", "help"}) {
        p.nav = {"transfer", ""};
        EXPECT_FALSE(p.act(word)) << word;
        EXPECT_EQ(p.view.ssh_message, "SSH setup needs a supported device.") << word;
        EXPECT_EQ(p.nav.current_page, "developer") << word;
    }
}

}  // namespace
