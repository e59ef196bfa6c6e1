// The power snapshot over a copied device tree, and the SSH count and the
// process scan against the kernel's own /proc.
#include <gtest/gtest.h>

#include <signal.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "powerd_fixture.h"

namespace {

using powerd_test::Tree;

power_snapshot sample(const Tree&, int64_t now = 1000) {
    power_snapshot s;
    sample_power(&powerd.paths, &powerd.cfg, &s, &powerd.cache, now);
    return s;
}

TEST(Snapshot, SuppliesByTypeFirstInByteOrderAndRescans) {
    Tree tree;
    tree.supply("zbat", {{"type", "Battery"}, {"capacity", "40"}});
    tree.supply("bat2", {{"type", "Battery"}, {"capacity", "55"}, {"status", " Not charging \n"}});
    tree.supply("ac", {{"type", "Mains"}, {"online", "1"}});
    auto s = sample(tree);
    EXPECT_STREQ(s.battery_name, "bat2");
    EXPECT_EQ(s.battery_source, SRC_TYPE);
    EXPECT_EQ(s.capacity, 55);
    EXPECT_EQ(s.status, CS_NOT_CHARGING);
    EXPECT_EQ(s.mains_online, 1);
    EXPECT_TRUE(snapshot_on_power(&s));
    EXPECT_STREQ(s.usb_name, "usb");  // the configured fallback
    EXPECT_EQ(s.usb_source, SRC_NAME);
    EXPECT_EQ(s.usb_online, -1);
    EXPECT_EQ(s.current_now, -1);
    EXPECT_EQ(powerd.cache.scans, 1);
    tree.supply("abat", {{"type", "Battery"}, {"capacity", "10"}});
    EXPECT_STREQ(sample(tree, 30000).battery_name, "bat2");  // cached within 60 s
    EXPECT_STREQ(sample(tree, 61000).battery_name, "abat");
    tree.put("/sys/class/power_supply/abat/type", "Mains\n");  // stops reporting its type
    EXPECT_STREQ(sample(tree, 62000).battery_name, "bat2");
    EXPECT_EQ(powerd.cache.scans, 3);
}

TEST(Snapshot, HookFile) {
    Tree tree;
    struct Case {
        const char* what;
        std::string text;  // empty optional: no file
        bool file;
        int active, allows;
    } cases[] = {
        {"no file", "", false, 0, 0},
        {"empty file", "", true, 1, 0},
        {"live pid with the word", std::to_string(getpid()) + " transparent-idle\n", true, 1, 1},
        {"word glued to the digits", std::to_string(getpid()) + "transparent-idle", true, 1, 0},
        {"live pid alone", std::to_string(getpid()), true, 1, 0},
        {"dead pid", "999999999 transparent-idle", true, 0, 0},
        {"not a number", "x", true, 1, 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(tree.at("/run/velmar-nosuspend"));
        if (c.file) tree.put("/run/velmar-nosuspend", c.text);
        int allows = -1;
        EXPECT_EQ(hook_active(&powerd.paths, &allows), c.active);
        EXPECT_EQ(allows, c.allows);
    }
}

TEST(Snapshot, TcpTableLinesCountOnlyEstablishedOnThePort) {
    Tree tree;
    std::string header =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    tree.put("/proc/net/tcp",
             header +
                 "   0: 0100007F:0016 0100007F:A000 01 00000000:00000000 00:00000000 00000000 0 0 1\n"
                 "   1: 00000000:0016 00000000:0000 0A 00000000:00000000 00:00000000 00000000 0 0 2\n"
                 "   2: 0100007F:1F90 0100007F:A001 01 00000000:00000000 00:00000000 00000000 0 0 3\n" +
                 std::string(700, ' ') + "0: 0:0016 0:0 01\n");
    tree.put("/proc/net/tcp6", header +
                                   "   0: 00000000000000000000000001000000:0016 00000000000000000000000001000000:B000 "
                                   "01 00000000:00000000 00:00000000 00000000 0 0 4\n");
    EXPECT_EQ(count_ssh(&powerd.paths, 22), 2);
    EXPECT_EQ(count_ssh(&powerd.paths, 8080), 1);
    powerd.cfg.ssh_inhibits = 0;
    EXPECT_EQ(sample(tree).ssh_sessions, 0);
}

// The socket inodes the processes hold ("socket:[N]" among their files).
std::set<std::string> sockets_of(std::initializer_list<pid_t> pids) {
    std::set<std::string> out;
    for (pid_t pid : pids) {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
            const auto target = std::filesystem::read_symlink(e.path(), ec).string();
            if (!ec && target.starts_with("socket:[") && target.ends_with("]"))
                out.insert(target.substr(8, target.size() - 9));
        }
    }
    return out;
}

// The kernel's table at abs, its header and the lines of the given sockets
// only (by the inode, the tenth field).
std::string own_lines(const std::string& abs, const std::set<std::string>& inodes) {
    std::istringstream in(orvell_testing::slurp(abs));
    std::string line, out;
    for (bool first = true; std::getline(in, line); first = false) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 10 && fields >> field; ++i) {
        }
        if (first || inodes.contains(field)) out += line + "\n";
    }
    return out;
}

// A real established connection on loopback, counted from the kernel's own
// table: a child listens and socat connects and holds the line. The
// count is made on the kernel's lines of these two processes' sockets
// alone, so that another connection on the machine whose local port is the
// same (an outgoing one given it as its ephemeral port) is not counted.
TEST(Snapshot, SshCountSeesARealConnection) {
    if (!orvell_testing::have("socat")) GTEST_SKIP() << "socat is not installed";
    Tree tree;
    // The listener is a child of ours on a port the kernel gives it, so that
    // no other program on the machine can hold the port first. It says the
    // port through a pipe once it listens, and holds the one connection.
    int said[2];
    ASSERT_EQ(pipe(said), 0);
    pid_t server = fork();
    if (server == 0) {
        close(said[0]);
        int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&at), size) != 0 || listen(s, 1) != 0 ||
            getsockname(s, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            _exit(127);
        std::uint16_t own = ntohs(at.sin_port);
        if (write(said[1], &own, sizeof own) != sizeof own) _exit(127);
        close(said[1]);
        if (accept(s, nullptr, nullptr) < 0) _exit(127);
        for (;;) pause();
    }
    close(said[1]);
    std::uint16_t given = 0;
    const bool listening = read(said[0], &given, sizeof given) == sizeof given;
    close(said[0]);
    if (!listening) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        FAIL() << "the listener could not listen on loopback";
    }
    const int port = given;
    pid_t client = -1;
    int seen = 0;
    // Both ends of the connection, each once it is established.
    const auto established = [&] {
        int ends = 0;
        std::istringstream in(tree.read("/proc/net/tcp") + tree.read("/proc/net/tcp6"));
        std::string sl, local, remote, state;
        std::string rest;
        while (in >> sl >> local >> remote >> state) {
            std::getline(in, rest);
            if (state == "01") ++ends;
        }
        return ends;
    };
    // The client connects to the listening child and holds the line.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return established() >= 2; },
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (client < 0) {
                client = fork();
                if (client == 0) {
                    std::string conn = "TCP4:127.0.0.1:" + std::to_string(port) + ",retry=2400,interval=0.05";
                    execlp("socat", "socat", "-u", "EXEC:sleep 30", conn.c_str(), (char*)nullptr);
                    _exit(127);
                }
            }
            const auto inodes = sockets_of({server, client});
            tree.put("/proc/net/tcp", own_lines("/proc/net/tcp", inodes));
            tree.put("/proc/net/tcp6", own_lines("/proc/net/tcp6", inodes));
        });
    seen = count_ssh(&powerd.paths, port);
    // The client's end: its local port is an ephemeral one, its peer ours.
    std::optional<int> client_port;
    {
        std::istringstream in(tree.read("/proc/net/tcp"));
        std::string sl, local, remote, rest;
        std::getline(in, rest);  // the header
        while (in >> sl >> local >> remote) {
            std::getline(in, rest);
            if (remote.size() > 5 && std::stoi(remote.substr(remote.size() - 4), nullptr, 16) == port)
                client_port = std::stoi(local.substr(local.size() - 4), nullptr, 16);
        }
    }
    // The kernel's own view of the same connection: its established socket
    // whose local port is ours and whose peer is this client (the server's
    // end; the client's local port is the ephemeral one).
    std::optional<std::string> ss;
    if (orvell_testing::have("ss") && client_port)
        ss = orvell_testing::run("ss -Htn state established '( sport = :" + std::to_string(port) +
                                 " and dport = :" + std::to_string(*client_port) + " )' | wc -l");
    kill(client, SIGTERM);
    kill(server, SIGTERM);
    waitpid(client, nullptr, 0);
    waitpid(server, nullptr, 0);
    ASSERT_TRUE(client_port) << tree.read("/proc/net/tcp");
    // Both ends are in the table; only the server's is the port's.
    EXPECT_EQ(established(), 2);
    EXPECT_EQ(seen, 1);
    if (ss) {
        EXPECT_EQ(std::stoi(*ss), seen);
    }
}

TEST(Snapshot, ProcessScanFindsAProgramByItsBaseName) {
    Tree tree;
    powerd.paths.p[PP_ROOT] = "";  // the real /proc
    // A name of its own, so that a daemon another test runs is not the one found.
    std::string name = "velmar-powerd-" + std::to_string(getpid());
    std::filesystem::path link = tree.dir.path / "bin" / name;
    std::filesystem::create_directories(link.parent_path());
    std::filesystem::create_symlink("/bin/sleep", link);
    pid_t child = fork();
    if (child == 0) {
        execl(link.c_str(), link.c_str(), "30", (char*)nullptr);
        _exit(127);
    }
    int found = -1;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return (found = find_process(&powerd.paths, name.c_str(), -1)) == child; },
        std::chrono::milliseconds(10));
    EXPECT_EQ(found, child);
    EXPECT_TRUE(process_is(&powerd.paths, child, name.c_str()));
    EXPECT_FALSE(process_is(&powerd.paths, getpid(), name.c_str()));
    EXPECT_EQ(find_process(&powerd.paths, name.c_str(), child), -1);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

TEST(Snapshot, RemarkableOneUsbController) {
    Tree tree;
    tree.put("/proc/device-tree/model", std::string("reMarkable 1.0\0", 15));
    tree.put("/sys/class/udc/ci_hdrc.0/state", "configured\n");
    auto s = sample(tree);
    EXPECT_EQ(s.usb_online, 1);
    EXPECT_EQ(s.usb_source, SRC_UDC);
    EXPECT_STREQ(s.usb_name, "ci_hdrc.0");
    EXPECT_TRUE(snapshot_on_power(&s));
    tree.put("/sys/class/udc/ci_hdrc.0/state", "not attached\n");
    tree.put("/sys/bus/platform/devices/ci_hdrc.0/power/runtime_status", "suspended\n");
    EXPECT_EQ(sample(tree, 2000).usb_online, 0);
    tree.put("/sys/class/udc/ci_hdrc.0/state", "weird\n");
    s = sample(tree, 3000);
    EXPECT_EQ(s.usb_online, -1);
    EXPECT_EQ(s.unknown_power, 1);
    report_supplies(&s);
    EXPECT_TRUE(tree.logged("powerd: usb: reading ci_hdrc.0 attachment and runtime power state"));
    EXPECT_TRUE(tree.logged("powerd: usb: controller state is unknown; automatic timers are held"));
}

TEST(Snapshot, SupplyReportsAreSaidOnce) {
    Tree tree;
    tree.supply("bat", {{"type", "Battery"}, {"capacity", "x"}});
    auto s = sample(tree);
    report_supplies(&s);
    report_supplies(&s);
    EXPECT_EQ(tree.count("battery: reading bat, the node whose type is Battery"), 1);
    EXPECT_EQ(tree.count("battery: bat has a capacity file that does not read as a number"), 1);
    EXPECT_EQ(tree.count("mains: no power supply reports type Mains, so falling back to the configured name ac"), 1);
    EXPECT_EQ(tree.count("mains: nothing here has a readable online file, so the mains state is UNKNOWN"), 1);
    tree.put("/sys/class/power_supply/bat/capacity", "50\n");
    tree.supply("ac", {{"online", "0"}});
    s = sample(tree, 2000);
    report_supplies(&s);
    EXPECT_TRUE(tree.logged("powerd: battery: bat reads 50% now, so the low-battery actions are live again"));
    EXPECT_TRUE(tree.logged("powerd: mains: ac reads online 0 now"));
}

}  // namespace
