#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <thread>

#include "lib.h"
#include "netns.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

extern char** environ;

namespace {

// Only a guard, far inside the minute (or the never) a wait would last if
// the limit or the stop it is ended by were missed: a loaded machine may
// take seconds over what a quiet one takes.
constexpr auto kGuard = std::chrono::seconds(30);

using namespace velmar_ravidura;
namespace fs = std::filesystem;
using orvell_testing::TempDir;

const std::vector<std::string> kRequired = {"--books", "b", "--index", "i", "--data", "d", "--state", "s",
                                            "--drive", "v", "--name",  "n", "--bind",  "10.0.0.2"};

std::expected<DaemonConfig, std::string> parse(std::vector<std::string> extra, bool with_required = true) {
    std::vector<std::string> args = with_required ? kRequired : std::vector<std::string>{};
    args.insert(args.end(), extra.begin(), extra.end());
    return parse_args(args);
}

TEST(Options, ErrorsAndLimits) {
    struct Case {
        std::vector<std::string> args;
        bool with_required;
        std::string error;
    } cases[] = {
        {{}, false, "--books is required"},
        {{"--books"}, false, "--books needs a value after it"},
        {{"--books", "b", "--index", "i", "--data", "d", "--state", "s", "--drive", "v", "--name", "n"}, false,
         "--bind is required"},
        {{"--packet", "4096x"}, true, "--packet \"4096x\": invalid digit found in string"},
        {{"--retry", "-5"}, true, "--retry \"-5\": invalid digit found in string"},
        {{"--retry", "+"}, true, "--retry \"+\": invalid digit found in string"},
        {{"--discovery", ""}, true, "--discovery \"\": cannot parse integer from empty string"},
        {{"--packet", "4294967296"}, true, "--packet \"4294967296\": number too large to fit in target type"},
        {{"--retry", "18446744073709551616"}, true, "--retry \"18446744073709551616\": number too large to fit in target type"},
        {{"--bind", "192.168.1.300"}, true, "--bind \"192.168.1.300\" is not an IPv4 address: invalid IPv4 address syntax"},
        {{"--foo"}, true, "\"--foo\" is not an option this daemon takes"},
        {{"--books=x"}, false, "\"--books=x\" is not an option this daemon takes"},
        {{"--bo", "x"}, false, "\"--bo\" is not an option this daemon takes"},
    };
    for (const auto& c : cases) {
        auto r = parse(c.args, c.with_required);
        ASSERT_FALSE(r) << c.error;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(parse({"-h"}).error(), std::string(USAGE));
    EXPECT_EQ(USAGE.size(), 593u);

    auto c = parse({"--packet", "100", "--discovery", "0", "--retry", "+5", "--name", "-later", "--once"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->packet, 512u);
    EXPECT_EQ(c->discovery, 1u);
    EXPECT_EQ(c->retry, 5u);
    EXPECT_EQ(c->name, "-later");
    EXPECT_TRUE(c->once);
    EXPECT_TRUE(c->conf.empty());
    EXPECT_EQ(c->bind, (std::array<std::uint8_t, 4>{10, 0, 0, 2}));
    EXPECT_EQ(parse({"--packet", "70000"})->packet, 65536u);
}

TEST(Settings, ReadFromTheFileAndKeptPrivate) {
    TempDir dir;
    DaemonConfig c;
    EXPECT_EQ(load_settings(c).password, "");  // no file given: nothing read
    c.conf = dir / "calibre.conf";
    EXPECT_TRUE(orvell_testing::said([&] { EXPECT_EQ(load_settings(c).password, ""); }).empty());
    orvell_testing::put(c.conf, "password = first\n# password = comment\ncolour = red\npassword=second secret\n"
                                "read-column = #read\nthe-secret-without-equals\n");
    ::chmod(c.conf.c_str(), 0644);
    DaemonSettings s;
    const auto lines = orvell_testing::captured([&] { s = load_settings(c); });
    EXPECT_EQ(s.password, "second secret");
    EXPECT_EQ(s.read_column, "#read");
    EXPECT_EQ(s.read_date_column, "");
    EXPECT_NE(lines.find("velmar-calibred: colour= is not a key this build knows - ignored"), std::string::npos);
    EXPECT_NE(lines.find("it is now readable by its owner only"), std::string::npos);
    EXPECT_EQ(lines.find("secret"), std::string::npos) << lines;
    struct stat st {};
    ASSERT_EQ(::stat(c.conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(State, WrittenWholeIntoAFolderMadeForIt) {
    TempDir dir;
    DaemonConfig c;
    c.state = dir / "run/x/calibre.txt";
    (void)orvell_testing::said([&] { write_state(c, "Looking for calibre on this network."); });
    EXPECT_EQ(orvell_testing::slurp(c.state), "Looking for calibre on this network.\n");
    EXPECT_FALSE(fs::exists(dir / "run/x/calibre.state.new"));
    c.retry = 1;
    c.once = true;
    EXPECT_FALSE(wait_before_retry(c));
}

// A calibre that answers on the loopback device: an answer on a port of its
// own choosing, and the TCP service it names.
struct FakeCalibre {
    orvell_platform::UniqueFd udp, tcp;
    std::uint16_t udp_port = 0, tcp_port = 0;

    FakeCalibre() {
        udp.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        // Broadcasts are not addressed to 127.0.0.1: hear the device instead.
        if (::setsockopt(udp.get(), SOL_SOCKET, SO_BINDTODEVICE, "lo", 3) != 0) return;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t len = sizeof a;
        EXPECT_EQ(::bind(udp.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::getsockname(udp.get(), reinterpret_cast<sockaddr*>(&a), &len);
        udp_port = ntohs(a.sin_port);
        tcp.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        a.sin_port = 0;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(tcp.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(tcp.get(), 1), 0);
        len = sizeof a;
        ::getsockname(tcp.get(), reinterpret_cast<sockaddr*>(&a), &len);
        tcp_port = ntohs(a.sin_port);
    }
};

TEST(Discovery, FirstGoodAnswerWinsAndOthersAreIgnored) {
    FakeCalibre calibre;
    if (calibre.udp_port == 0) GTEST_SKIP() << "cannot listen on the loopback device alone";
    DaemonConfig c;
    c.bind = {127, 0, 0, 1};
    c.discovery = 3;
    std::string probe;
    std::thread answer([&] {
        char buf[64];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(calibre.udp.get(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0) probe.assign(buf, static_cast<std::size_t>(n));
        for (const std::string& reply : std::vector<std::string>{"not calibre", "calibre wireless device client (on pc);8080,0",
                                        "calibre wireless device client (on pc);8080," + std::to_string(calibre.tcp_port)}) {
            ::sendto(calibre.udp.get(), reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    });
    std::optional<Found> found;
    const std::uint16_t ports[] = {calibre.udp_port};
    const auto lines = orvell_testing::said([&] { found = discover_on(c, ports); });
    answer.join();
    EXPECT_EQ(probe, "hello");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->reply.port, calibre.tcp_port);
    EXPECT_EQ(lines, std::vector<std::string>{"velmar-calibred: calibre answered from 127.0.0.1:" +
                                              std::to_string(calibre.tcp_port) + " (host \"pc\")"});
}

TEST(Discovery, NoAnswerOrAStopEndsTheWait) {
    FakeCalibre silent;
    if (silent.udp_port == 0) GTEST_SKIP() << "cannot listen on the loopback device alone";
    DaemonConfig c;
    c.bind = {127, 0, 0, 1};
    c.discovery = 1;
    const std::uint16_t ports[] = {silent.udp_port};
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(discover_on(c, ports));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));

    c.discovery = 30;
    std::thread stopper([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        STOP_REQUESTED.store(true);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(discover_on(c, ports));
    stopper.join();
    STOP_REQUESTED.store(false);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);

    c.bind = {192, 0, 2, 1};  // on no interface of this machine
    const auto lines = orvell_testing::said([&] { EXPECT_FALSE(discover_on(c, ports)); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-calibred: cannot open a socket on 192.0.2.1: ")) << lines[0];
    EXPECT_TRUE(lines[0].ends_with(". Is Wi-Fi still up?"));
}

// The program itself, as the wrapper starts it, in a namespace of its own
// where possible (it broadcasts on calibre's ports).
struct Program {
    TempDir dir;
    pid_t pid = -1;

    void start(std::vector<std::string> extra) {
        std::vector<std::string> argv = velmar_ravidura::testing::namespace_words();
        for (std::string a : {std::string(VELMAR_RAVIDURA_PROGRAM), std::string("--books"), (dir / "books").string(),
                              std::string("--index"), (dir / "index.tab").string(), std::string("--data"),
                              (dir / "data").string(), std::string("--state"), (dir / "run/calibre.txt").string(),
                              std::string("--drive"), (dir / "drive.json").string(), std::string("--name"),
                              (dir / "name").string(), std::string("--bind"), std::string("127.0.0.1"),
                              std::string("--discovery"), std::string("1")})
            argv.push_back(a);
        argv.insert(argv.end(), extra.begin(), extra.end());
        std::vector<char*> raw;
        for (auto& a : argv) raw.push_back(a.data());
        raw.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 2, (dir / "log").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::posix_spawnp(&pid, raw[0], &fa, nullptr, raw.data(), environ), 0);
        posix_spawn_file_actions_destroy(&fa);
    }

    int wait() {
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::vector<std::string> lines() { return orvell_testing::stamped(orvell_testing::slurp(dir / "log")); }
};

TEST(Program, OneCycleWithoutCalibre) {
    Program p;
    p.start({"--once"});
    EXPECT_EQ(p.wait(), 0);
    EXPECT_EQ(p.lines(), (std::vector<std::string>{
                             "velmar-calibred: Looking for calibre on this network.",
                             "velmar-calibred: No calibre is answering. In calibre, open Connect/share and press Start "
                             "wireless device connection.",
                             "velmar-calibred: stopping."}));
    EXPECT_FALSE(fs::exists(p.dir / "run/calibre.txt"));
    EXPECT_TRUE(fs::is_directory(p.dir / "books"));
}

TEST(Program, StopsPromptlyWhileWaitingToRetry) {
    Program p;
    p.start({"--retry", "60"});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (orvell_testing::slurp(p.dir / "run/calibre.txt").find("No calibre") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_NE(orvell_testing::slurp(p.dir / "run/calibre.txt").find("No calibre"), std::string::npos);
    const auto start = std::chrono::steady_clock::now();
    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
    EXPECT_FALSE(fs::exists(p.dir / "run/calibre.txt"));
    EXPECT_EQ(p.lines().back(), "velmar-calibred: stopping.");
}

TEST(Program, RefusesBadOptionsAndAMissingBooksPlace) {
    Program p;
    orvell_testing::put(p.dir / "books", "a file, not a folder");
    p.start({"--once"});
    EXPECT_EQ(p.wait(), 1);
    const auto lines = p.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("velmar-calibred: there is nowhere to put books: " + (p.dir / "books").string() + ": "));
    EXPECT_FALSE(fs::exists(p.dir / "run/calibre.txt"));
}

}  // namespace
