// The developer access and terminal pages in a wired session, touched where
// a user touches: keys made by ssh-keygen go through the page's two taps
// into the authorized keys a real sshd reads, and a real bash runs on the
// terminal's pseudo-terminal, typed on the on-screen keyboard.
// Before any Qt header (see session_state.h).
#include "session_fixture.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QQuickItem>

#include "loop.h"
#include "modules/developer_wire.h"
#include "orvell_platform_linux/child.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace dev = velmar_launcher::developer;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_testing::sh;

std::string q(const QString& s) { return s.toStdString(); }

QQuickItem* find_item(QQuickItem* under, const QString& name) {
    if (!under) return nullptr;
    for (QQuickItem* child : under->childItems()) {
        if (child->objectName() == name) return child;
        if (QQuickItem* found = find_item(child, name)) return found;
    }
    return nullptr;
}
QQuickItem* item(ss::Session& s, const char* name) { return find_item(s.win().root(), QString::fromUtf8(name)); }
std::string text_of(ss::Session& s, const char* name, const char* property = "text") {
    QQuickItem* it = item(s, name);
    return it ? it->property(property).toString().toStdString() : std::string("<absent>");
}

// A tap at a window point, as the dispatch hands one to the window.
void tap(session_test::SessionFixture& f, double x, double y) {
    auto& host = f.session().platform->host();
    host.pointer_move(QPointF(x, y));
    host.pointer_press(QPointF(x, y));
    host.pointer_release(QPointF(x, y));
    f.settle();
}

std::uint16_t spare_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(fd);
    return ntohs(a.sin_port);
}

constexpr double kImportRow = 856, kRemovalRow = 960;

TEST(DeveloperPageInSession, KeysFromSshKeygenTakeTwoTapsAndOnlyEd25519PublicKeysGetIn) {
    if (!orvell_testing::have("ssh-keygen")) GTEST_SKIP() << "openssh-client is not installed";
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    orvell_testing::TempDir dir;
    dev::KeyPaths paths;
    paths.public_key = dir / "books/ssh-key.pub";
    paths.managed_record = dir / "preferences/ssh-managed-key";
    paths.authorized_keys = dir / "home/.ssh/authorized_keys";
    paths.install_root = true;
    dev::Surroundings around;
    around.proc = dir / "proc";
    around.sys = dir / "sys";
    around.usb_interface = "usb0";
    // The session's own handler is replaced by one over the scratch files:
    // this machine's own authorized keys are never touched.
    auto page = velmar_launcher::remarkable::developer::wire(w, paths, around);
    const std::string d = sh(dir.path.string());
    ASSERT_TRUE(orvell_testing::run("cd " + d + " && ssh-keygen -q -t ed25519 -N '' -C me@laptop -f user && "
                                    "ssh-keygen -q -t rsa -b 2048 -N '' -f rsa"));
    fs::create_directories(dir / "home/.ssh");
    dir.file("home/.ssh/authorized_keys", "");
    dir.file("proc/net/tcp", "  sl  local_address rem_address   st\n");

    // The word the transfer page's row sends shows the page.
    w.invoke_developer_action(QStringLiteral("open"));
    f.settle();
    EXPECT_EQ(q(w.model()->get_current_page()), "developer");
    EXPECT_EQ(text_of(s, "DeveloperServiceRow", "value"), "Not listening on port 22");
    EXPECT_EQ(text_of(s, "DeveloperAddress"), "Connect USB or Wi-Fi to see the address.");
    EXPECT_EQ(text_of(s, "DeveloperKeyLine"), "No key imported through Orvell");

    // Refused, each with its sentence, and nothing authorized.
    std::string big(70 * 1024, 'A');
    const struct {
        std::string content;
        const char* message;
    } refused[] = {
        {orvell_testing::slurp(dir / "rsa.pub"), "Use an Ed25519 public key (.pub), never a private key."},
        {orvell_testing::slurp(dir / "user"), "Use a file containing one Ed25519 public key."},
        {big, "Key file must be a regular file smaller than 64 KiB."},
    };
    for (const auto& r : refused) {
        dir.file("books/ssh-key.pub", r.content);
        tap(f, 400, kImportRow);
        EXPECT_EQ(text_of(s, "DeveloperMessage"), r.message);
        EXPECT_EQ(text_of(s, "DeveloperImportRow", "title"), "Import public key") << "nothing waits";
        EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys), "");
    }

    // The Ed25519 key: the first tap only shows its fingerprint, the one
    // ssh-keygen -l prints on the computer.
    dir.file("books/ssh-key.pub", orvell_testing::slurp(dir / "user.pub"));
    tap(f, 400, kImportRow);
    auto listed = orvell_testing::run("ssh-keygen -l -f " + sh((dir / "user.pub").string()));
    ASSERT_TRUE(listed);
    const std::string print = listed->substr(listed->find(' ') + 1, listed->find(' ', listed->find(' ') + 1) -
                                                                          listed->find(' ') - 1);
    ASSERT_TRUE(print.starts_with("SHA256:")) << *listed;
    EXPECT_EQ(q(w.model()->get_ssh_import_fingerprint()), print);
    EXPECT_NE(text_of(s, "DeveloperMessage").find(print), std::string::npos) << text_of(s, "DeveloperMessage");
    EXPECT_EQ(text_of(s, "DeveloperImportRow", "title"), "Confirm import of this key");
    EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys), "") << "one tap authorizes nothing";
    // Cancelling drops the wait: the next tap starts over.
    tap(f, 400, 1064);
    EXPECT_EQ(text_of(s, "DeveloperImportRow", "title"), "Import public key");
    tap(f, 400, kImportRow);

    // A real sshd on a loopback port, if it can run here.
    std::optional<orvell_platform_linux::child::Child> server;
    std::uint16_t port = 0;
    const bool with_sshd = ::access("/usr/sbin/sshd", X_OK) == 0 && orvell_testing::have("ssh") && ::geteuid() == 0;
    if (with_sshd) {
        fs::create_directories("/run/sshd");
        ASSERT_TRUE(orvell_testing::run("cd " + d + " && ssh-keygen -q -t ed25519 -N '' -f host"));
        port = spare_port();
        dir.file("sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " +
                                    (dir / "host").string() + "\nAuthorizedKeysFile " +
                                    paths.authorized_keys.string() +
                                    "\nPasswordAuthentication no\nKbdInteractiveAuthentication no\nUsePAM no\n"
                                    "PermitRootLogin prohibit-password\nStrictModes no\nPidFile none\n");
        orvell_platform_linux::child::Command plan;
        plan.argv = {"/usr/sbin/sshd", "-D", "-e", "-f", (dir / "sshd_config").string()};
        plan.out = plan.err = orvell_platform_linux::child::Stream::Null;
        auto started = orvell_platform_linux::child::start(plan);
        ASSERT_TRUE(started) << started.error().text();
        server.emplace(std::move(*started));
        bool up = false;
        for (int i = 0; i < 100 && !up; ++i) {
            up = orvell_testing::run("ssh-keyscan -p " + std::to_string(port) + " 127.0.0.1 2>/dev/null | grep -q ed25519")
                     .has_value();
            if (!up) std::this_thread::sleep_for(100ms);
        }
        ASSERT_TRUE(up);
    }
    auto login = [&] {
        return orvell_testing::run("ssh -q -p " + std::to_string(port) + " -i " + sh((dir / "user").string()) +
                                   " -o BatchMode=yes -o IdentitiesOnly=yes -o StrictHostKeyChecking=no"
                                   " -o UserKnownHostsFile=/dev/null -o ConnectTimeout=10 root@127.0.0.1 echo in"
                                   " 2>/dev/null");
    };
    if (with_sshd) EXPECT_FALSE(login()) << "in before the second tap";

    tap(f, 400, kImportRow);
    EXPECT_EQ(text_of(s, "DeveloperMessage"), "Public key imported. Connect from the computer that owns its private key.");
    const std::string line = orvell_testing::slurp(dir / "user.pub");
    const std::string encoded = line.substr(12, 68);
    EXPECT_EQ(text_of(s, "DeveloperKeyLine"), "Ed25519 key ending " + encoded.substr(56));
    EXPECT_NE(orvell_testing::slurp(paths.authorized_keys).find(encoded), std::string::npos);
    if (with_sshd) EXPECT_EQ(login(), std::optional<std::string>("in\n"));

    // Removal: two taps on the same row.
    ASSERT_TRUE(item(s, "KeyRemovalRow"));
    tap(f, 400, kRemovalRow);
    EXPECT_NE(orvell_testing::slurp(paths.authorized_keys).find(encoded), std::string::npos);
    tap(f, 400, kRemovalRow);
    EXPECT_EQ(text_of(s, "DeveloperMessage"), "Imported key removed. Existing stock and installer keys were kept.");
    EXPECT_EQ(orvell_testing::slurp(paths.authorized_keys).find(encoded), std::string::npos);
    EXPECT_FALSE(item(s, "KeyRemovalRow"));
    if (with_sshd) EXPECT_FALSE(login()) << "in after the removal";
    server.reset();  // killed with its group and reaped
    if (!with_sshd) GTEST_SKIP() << "the page's work is checked; sshd needs root and openssh-server here";
}

// The key number of the first cap on the shown keyboard that `pick` wants.
std::optional<int> cap(ss::Session& s, const std::function<bool(const velmar_ui::keyboard::Cap&)>& pick) {
    for (const auto& row : s.views.keyboard.keyboard_rows)
        for (std::size_t i = 0; i < row.keys.size(); ++i)
            if (pick(row.keys[i])) return static_cast<int>(row.first + i);
    return std::nullopt;
}
bool type(session_test::SessionFixture& f, std::string_view text) {
    namespace kb = velmar_ui::keyboard;
    auto& s = f.session();
    for (char c : text) {
        const auto find = [&] {
            return c == ' '    ? cap(s, [](const kb::Cap& k) { return k.kind == kb::Kind::Space; })
                   : c == '\n' ? cap(s, [](const kb::Cap& k) { return k.kind == kb::Kind::Action; })
                                : cap(s, [c](const kb::Cap& k) { return k.text == std::string(1, c); });
        };
        auto key = find();
        // Digits live on the other layer: switch, as a user does.
        for (int tries = 0; !key && tries < 2; ++tries) {
            auto layer = cap(s, [](const kb::Cap& k) { return k.kind == kb::Kind::Layer; });
            if (!layer) break;
            f.window().invoke_keyboard_key_tapped(*layer);
            f.settle();
            key = find();
        }
        if (!key) {
            ADD_FAILURE() << "no key for '" << c << "'";
            return false;
        }
        f.window().invoke_keyboard_key_tapped(*key);
    }
    f.settle();
    return true;
}
std::string screen_text(const ss::Terminal& t) {
    const auto sc = t.shell()->screen();
    std::string all;
    for (std::uint16_t r = 0; r < sc.rows; ++r) {
        std::string row = sc.row_text(r);
        row.erase(row.find_last_not_of(' ') + 1);
        all += row + "\n";
    }
    return all;
}
// Turns of the loop until `done` holds (five seconds at most).
bool turns_until(ss::Session& s, const std::function<bool()>& done) {
    for (int i = 0; i < 500; ++i) {
        ss::turn(s);
        if (done()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(TerminalPageInSession, ARealBashTypedOnTheKeyboardEndsWithTheNoticeAndATapStartsAnother) {
    if (::access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "bash is not installed";
    session_test::SessionFixture f;
    ASSERT_TRUE(f.ok());
    auto& s = f.session();
    const auto& w = f.window();
    w.set_current_page(QStringLiteral("terminal"));
    ss::turn(s);
    ASSERT_TRUE(s.modules.terminal && s.modules.terminal->has_shell());
    // bash in place of the profile's shell, with nothing of this machine's
    // start-up files.
    auto& t = *s.modules.terminal;
    t.start_command(s.views.terminal, "/bin/bash",
                    {"TERM=xterm", "HOME=" + f.root().string(), "PATH=/usr/bin:/bin"});
    ASSERT_TRUE(t.has_shell());
    ASSERT_TRUE(item(s, "TerminalFocus"));
    // The prompt is whatever the system's bash start-up sets.
    ASSERT_TRUE(turns_until(s, [&] { return screen_text(t).find_first_not_of('\n') != std::string::npos; }));

    ASSERT_TRUE(type(f, "seq 3\n"));
    EXPECT_TRUE(turns_until(s, [&] { return screen_text(t).find("seq 3\n1\n2\n3\n") != std::string::npos; }))
        << screen_text(t);

    ASSERT_TRUE(type(f, "exit\n"));
    EXPECT_TRUE(turns_until(s, [&] { return !t.has_shell(); }));
    f.settle();
    EXPECT_TRUE(w.get_terminal_open());
    EXPECT_EQ(text_of(s, "TerminalClosedText"), "The shell has closed. Tap to start another.");
    // A tap on the notice: the next turn starts a shell and the notice goes.
    tap(f, 600, 600);
    EXPECT_TRUE(turns_until(s, [&] { return t.has_shell(); }));
    f.settle();
    EXPECT_FALSE(w.get_terminal_open());
    EXPECT_FALSE(item(s, "TerminalClosedNotice"));
    // Control from the keyboard's own key: Ctrl, then d, on an empty line
    // ends that shell too.
    ASSERT_TRUE(turns_until(s, [&] { return screen_text(t).find_first_not_of('\n') != std::string::npos; }));
    auto ctrl = cap(s, [](const velmar_ui::keyboard::Cap& k) { return k.kind == velmar_ui::keyboard::Kind::Ctrl; });
    ASSERT_TRUE(ctrl);
    f.window().invoke_keyboard_key_tapped(*ctrl);
    ASSERT_TRUE(type(f, "d"));
    EXPECT_TRUE(turns_until(s, [&] { return !t.has_shell(); }));
    f.settle();
    EXPECT_TRUE(w.get_terminal_open());
}

}  // namespace
