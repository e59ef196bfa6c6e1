#include "features/developer/ssh_access.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace {

using namespace velmar_launcher::developer;
using orvell_testing::sh;

// A key line made from 32 bytes of key, as ssh-keygen writes one.
const std::string kKeyA = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIGr9JzCY0Ppw6oGoYyw6TTIM/hSXLW9qgvDhRZy6L6MK";
const std::string kKeyB = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIB4uVs5ncrvIW6GHGBUz35h7C7xHRp1JbCRXbrdqgrv2";

struct Page {
    orvell_testing::TempDir dir;
    KeyPaths paths;
    Surroundings around;
    DeveloperWindow w;

    Page() {
        paths.public_key = dir / "books/ssh-key.pub";
        paths.managed_record = dir / "preferences/ssh-managed-key";
        paths.authorized_keys = dir / "home/.ssh/authorized_keys";
        paths.install_root = true;
        around.proc = dir / "proc";
        around.sys = dir / "sys";
        around.usb_interface = "usb0";
        around.address_of = [](std::string_view iface) -> std::optional<std::string> {
            if (iface == "usb0") return "10.11.99.1";
            return std::nullopt;
        };
    }
    std::string act(std::string_view action) {
        developer_page(action, w, paths, around);
        return w.developer_message;
    }
    // The two taps of an import.
    std::string import() {
        act("import");
        return act("confirm-import");
    }
};

TEST(DeveloperKey, AcceptingAPublicKey) {
    EXPECT_EQ(parse_public_key("\n  " + kKeyA + " me@laptop extra\n\n"), kKeyA);
    EXPECT_EQ(parse_public_key(kKeyA + "\n" + kKeyB).error(), "Use a file containing one Ed25519 public key.");
    EXPECT_EQ(
        parse_public_key("-----BEGIN OPENSSH PRIVATE KEY-----\nb3Blbn\n-----END OPENSSH PRIVATE KEY-----").error(),
        "Use a file containing one Ed25519 public key.");
    EXPECT_EQ(parse_public_key("ssh-rsa AAAAB3NzaC1yc2E me").error(),
              "Use an Ed25519 public key (.pub), never a private key.");
    EXPECT_EQ(parse_public_key(kKeyA.substr(0, kKeyA.size() - 1)).error(), "The public key is incomplete or invalid.");
    EXPECT_EQ(parse_public_key(kKeyA + "A").error(), "The public key is incomplete or invalid.");
    for (const auto& [at, c] : {std::pair{20, '*'}, std::pair{67, '='}, std::pair{66, '='}}) {
        std::string bad = kKeyA;
        bad[std::size_t(at) + kKeyA.find(' ') + 1] = c;
        EXPECT_EQ(parse_public_key(bad).error(), "Invalid public-key encoding.") << bad;
    }
    // An RSA blob dressed as an Ed25519 line.
    EXPECT_EQ(
        parse_public_key("ssh-ed25519 AAAAB3NzaC1yc2EAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA").error(),
        "Invalid Ed25519 public key.");
    EXPECT_TRUE(same_key(kKeyA + " comment\r", kKeyA));
    EXPECT_FALSE(same_key(kKeyB, kKeyA));
}

TEST(DeveloperKey, KeyFilesAndSaving) {
    orvell_testing::TempDir dir;
    EXPECT_EQ(read_key_file(dir / "none"), "");
    dir.file("big", std::string(65536, 'a'));
    EXPECT_EQ(read_key_file(dir / "big").error(), "Key file must be a regular file smaller than 64 KiB.");
    dir.file("ok", std::string(65535, 'a'));
    EXPECT_TRUE(read_key_file(dir / "ok"));
    std::filesystem::create_symlink(dir / "ok", dir / "link");
    EXPECT_EQ(read_key_file(dir / "link").error(), "Key file must be a regular file smaller than 64 KiB.");
    EXPECT_EQ(save_keys(dir / "link", "x"), "Key file must be a regular file smaller than 64 KiB.");

    auto target = dir / "ssh/authorized_keys";
    // A temporary left behind by an interrupted save does not block this one.
    orvell_testing::put(dir / "ssh/authorized_keys.orvell-new", "half written");
    EXPECT_FALSE(save_keys(target, "line\n"));
    EXPECT_EQ(orvell_testing::slurp(target), "line\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ssh/authorized_keys.orvell-new"));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A leftover that is a link is removed as a name; its target is untouched.
    dir.file("victim", "keep");
    std::filesystem::create_symlink(dir / "victim", dir / "ssh/authorized_keys.orvell-new");
    EXPECT_FALSE(save_keys(target, "again\n"));
    EXPECT_EQ(orvell_testing::slurp(dir / "victim"), "keep");
    std::filesystem::create_directories(dir / "real");
    std::filesystem::create_directory_symlink(dir / "real", dir / "linked");
    EXPECT_EQ(save_keys(dir / "linked/authorized_keys", "x"), "Refusing a linked key directory.");
    EXPECT_EQ(save_keys("authorized_keys", "x"), "Missing key directory");
}

TEST(DeveloperKey, ImportShowsTheFingerprintFirstThenRemoves) {
    Page p;
    EXPECT_EQ(p.act("import"), "No public key found. Follow Set up SSH, then copy ssh-key.pub and try again.");
    p.dir.file("books/ssh-key.pub", kKeyA + " me@laptop\n");
    p.dir.file("home/.ssh/authorized_keys", "ssh-rsa AAAAB3Nza stock-key");  // no final line feed
    std::string first = p.act("import");
    EXPECT_NE(first.find(fingerprint(kKeyA)), std::string::npos) << first;
    EXPECT_EQ(p.w.developer_import_fingerprint, fingerprint(kKeyA));
    EXPECT_EQ(orvell_testing::slurp(p.paths.authorized_keys), "ssh-rsa AAAAB3Nza stock-key");
    // Another key put in its place between the taps is not imported.
    p.dir.file("books/ssh-key.pub", kKeyB + "\n");
    EXPECT_TRUE(p.act("confirm-import").starts_with("The key file is not the one whose fingerprint was shown."));
    EXPECT_EQ(orvell_testing::slurp(p.paths.authorized_keys), "ssh-rsa AAAAB3Nza stock-key");
    p.dir.file("books/ssh-key.pub", kKeyA + " me@laptop\n");
    EXPECT_EQ(p.import(), "Public key imported. Connect from the computer that owns its private key.");
    EXPECT_EQ(orvell_testing::slurp(p.paths.authorized_keys), "ssh-rsa AAAAB3Nza stock-key\n" + kKeyA + "\n");
    EXPECT_EQ(orvell_testing::slurp(p.paths.managed_record), kKeyA);
    EXPECT_FALSE(std::filesystem::exists(p.paths.public_key));  // the card copy is gone
    struct stat st {};
    ASSERT_EQ(::stat(p.paths.authorized_keys.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(p.w.developer_key, "Ed25519 key ending " + kKeyA.substr(kKeyA.size() - 12));
    EXPECT_TRUE(p.w.developer_key_imported);

    p.dir.file("books/ssh-key.pub", kKeyA);
    EXPECT_EQ(p.act("import"), "This key is already authorized. Existing access was not changed.");
    p.dir.file("books/ssh-key.pub", kKeyB);
    EXPECT_EQ(p.act("import"), "Remove the previously imported key before importing another.");

    // Removing keeps every other line (carriage returns dropped) and works
    // even when the imported key is the last one.
    p.dir.file("home/.ssh/authorized_keys", "# installer\r\n\r\n" + kKeyA + " me\r\n");
    EXPECT_EQ(p.act("remove"), "Imported key removed. Existing stock and installer keys were kept.");
    EXPECT_EQ(orvell_testing::slurp(p.paths.authorized_keys), "# installer\n\n");
    EXPECT_EQ(orvell_testing::slurp(p.paths.managed_record), "");
    EXPECT_EQ(p.w.developer_key, "No key imported through Orvell");
    EXPECT_FALSE(p.w.developer_key_imported);
    EXPECT_EQ(p.act("remove"), "Use a file containing one Ed25519 public key.");
}

TEST(DeveloperKey, PageTexts) {
    Page p;
    p.dir.file("proc/net/tcp", "  sl  local_address rem_address   st\n   0: 0100007F:0016 00000000:0000 0A 0\n");
    p.dir.file("sys/class/net/usb0/carrier", "1\n");
    p.dir.file("sys/class/net/wlan0/carrier", "1\n");
    p.act("refresh");
    EXPECT_EQ(p.w.developer_status, "Listening on port 22");
    EXPECT_EQ(p.w.developer_addresses, "ssh root@10.11.99.1");
    EXPECT_EQ(p.w.developer_message, "");
    EXPECT_EQ(p.w.current_page, "developer");
    EXPECT_TRUE(p.w.developer_instructions.ends_with("managed by stock Developer Mode. Orvell does not change them."));
    p.dir.file("proc/net/tcp", "   0: 0100007F:0016 00000000:0000 01 0\n");
    p.dir.file("sys/class/net/usb0/carrier", "0\n");
    p.paths.install_root = false;
    p.act("help");
    EXPECT_EQ(p.w.developer_status, "Not listening on port 22");
    EXPECT_EQ(p.w.developer_addresses, "Connect USB or Wi-Fi to see the address.");
    EXPECT_EQ(p.w.current_page, "device-notice");
    EXPECT_EQ(p.w.device_notice_title, "Set up SSH");
    EXPECT_EQ(p.w.device_notice_text, "developer");
    EXPECT_NE(p.w.device_notice_detail.find("the top level of USB storage using Connect to computer"),
              std::string::npos);
}

std::uint16_t spare_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Keys made by ssh-keygen go through the page into the authorized keys
// file of a real sshd on a spare loopback port.
TEST(DeveloperKey, RealSshdAcceptsImportedKeysOnly) {
    const char* sshd = "/usr/sbin/sshd";
    if (!orvell_testing::have("ssh-keygen") || !orvell_testing::have("ssh") || ::access(sshd, X_OK) != 0)
        GTEST_SKIP() << "openssh-server and openssh-client are not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "sshd's privilege separation needs root here";
    // The privilege separation folder the packaged service would make.
    std::filesystem::create_directories("/run/sshd");
    Page p;
    std::string d = sh(p.dir.path.string());
    ASSERT_TRUE(orvell_testing::run("cd " + d +
                                    " && ssh-keygen -q -t ed25519 -N '' -f host && ssh-keygen -q -t "
                                    "ed25519 -N '' -C me@laptop -f user && ssh-keygen -q -t rsa -b 2048 -N '' -f rsa"));
    std::filesystem::create_directories(p.dir / "home/.ssh");
    p.dir.file("home/.ssh/authorized_keys", "");
    std::uint16_t port = spare_port();
    p.dir.file("sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " +
                                  (p.dir / "host").string() + "\nAuthorizedKeysFile " +
                                  p.paths.authorized_keys.string() +
                                  "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                  "PermitRootLogin prohibit-password\nStrictModes no\nPidFile none\n");
    orvell_platform_linux::child::Command plan;
    plan.argv = {sshd, "-D", "-e", "-f", (p.dir / "sshd_config").string()};
    plan.out = plan.err = orvell_platform_linux::child::Stream::Null;
    auto server = orvell_platform_linux::child::start(plan);
    ASSERT_TRUE(server) << server.error().text();
    auto login = [&](const char* key) {
        return orvell_testing::run("ssh -q -p " + std::to_string(port) + " -i " + sh((p.dir / key).string()) +
                                   " -o BatchMode=yes -o IdentitiesOnly=yes -o StrictHostKeyChecking=no"
                                   " -o UserKnownHostsFile=/dev/null -o ConnectTimeout=10 root@127.0.0.1 echo in"
                                   " 2>/dev/null");
    };
    // The server is up once it refuses a key it does not know.
    bool up = false;
    orvell_testing::within(
        orvell_testing::kGuard,
        [&] {
            return up = orvell_testing::run("ssh-keyscan -p " + std::to_string(port) +
                                            " 127.0.0.1 2>/dev/null | grep -q ed25519")
                            .has_value();
        },
        std::chrono::milliseconds(100));
    ASSERT_TRUE(up);
    EXPECT_FALSE(login("user"));

    p.dir.file("books/ssh-key.pub", orvell_testing::slurp(p.dir / "rsa.pub"));
    EXPECT_EQ(p.import(), "Use an Ed25519 public key (.pub), never a private key.");
    EXPECT_FALSE(login("rsa"));

    p.dir.file("books/ssh-key.pub", orvell_testing::slurp(p.dir / "user.pub"));
    p.act("import");
    // The fingerprint shown is the one ssh-keygen prints.
    auto listed = orvell_testing::run("ssh-keygen -l -f " + sh((p.dir / "user.pub").string()));
    ASSERT_TRUE(listed);
    EXPECT_NE(listed->find(p.w.developer_import_fingerprint + " "), std::string::npos) << *listed;
    EXPECT_EQ(p.act("confirm-import"), "Public key imported. Connect from the computer that owns its private key.");
    EXPECT_EQ(login("user"), std::optional<std::string>("in\n"));

    EXPECT_EQ(p.act("remove"), "Imported key removed. Existing stock and installer keys were kept.");
    EXPECT_FALSE(login("user"));
}

}  // namespace
