#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "calibre_kept_file.h"
#include "flapper.h"
#include "lib.h"
#include "netns.h"
#include "program.h"
#include "repeats.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"

namespace {

// Only a guard, far inside the minute (or the never) a wait would last if
// the limit or the stop it is ended by were missed: a loaded machine may
// take seconds over what a quiet one takes.
constexpr auto kGuard = std::chrono::seconds(30);

using namespace velmar_ravidura;
namespace fs = std::filesystem;
using orvell_testing::TempDir;
using velmar_ravidura::testing::Flapper;
using velmar_ravidura::testing::PrivateNetwork;
using velmar_ravidura::testing::Program;

const std::vector<std::string> kRequired = {"--books", "b",       "--index", "i",      "--data", "d",      "--state",
                                            "s",       "--drive", "v",       "--name", "n",      "--bind", "10.0.0.2"};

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
        {{"--books", "b", "--index", "i", "--data", "d", "--state", "s", "--drive", "v", "--name", "n"},
         false,
         "--bind is required"},
        {{"--packet", "4096x"}, true, "--packet \"4096x\": invalid digit found in string"},
        {{"--retry", "-5"}, true, "--retry \"-5\": invalid digit found in string"},
        {{"--retry", "+"}, true, "--retry \"+\": invalid digit found in string"},
        {{"--discovery", ""}, true, "--discovery \"\": cannot parse integer from empty string"},
        {{"--packet", "4294967296"}, true, "--packet \"4294967296\": number too large to fit in target type"},
        {{"--retry", "18446744073709551616"},
         true,
         "--retry \"18446744073709551616\": number too large to fit in target type"},
        {{"--bind", "192.168.1.300"},
         true,
         "--bind \"192.168.1.300\" is not an IPv4 address: invalid IPv4 address syntax"},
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
    orvell_testing::put(c.conf,
                        "password = first\n# password = comment\ncolour = red\npassword=second secret\n"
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

    // Read at every cycle, a file that has not changed is not read again:
    // the same settings, and its faults are not said again.
    EXPECT_EQ(orvell_testing::captured([&] { s = load_settings(c); }), "");
    EXPECT_EQ(s.password, "second secret");
    EXPECT_EQ(s.read_column, "#read");
    orvell_testing::put(c.conf, "password = third\n");
    EXPECT_EQ(load_settings(c).password, "third");

    // A file far larger than three keys is refused, not read into memory.
    orvell_testing::put(c.conf, "password = fourth\n" + std::string(1 << 20, '#'));
    const auto big = orvell_testing::captured([&] { s = load_settings(c); });
    EXPECT_EQ(s.password, "");
    EXPECT_NE(big.find("cannot read " + c.conf.string() + ": the file is larger than 64 KiB"), std::string::npos)
        << big;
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
        for (const std::string& reply : std::vector<std::string>{
                 "not calibre", "calibre wireless device client (on pc);8080,0",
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
    // The stop comes once the probe has gone out, while the answer is waited
    // for (the first wait's probe is taken first).
    for (char b[64]; ::recv(silent.udp.get(), b, sizeof b, MSG_DONTWAIT) >= 0;) {
    }
    std::thread stopper([&silent] {
        pollfd p{silent.udp.get(), POLLIN, 0};
        (void)::poll(&p, 1, 60'000);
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

// The program's own tests broadcast on calibre's ports: in a namespace of
// their own where the test may make one.
TEST(Program, OneCycleWithoutCalibre) {
    Program p;
    p.start({"--once", "--discovery", "1"}, velmar_ravidura::testing::namespace_words());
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
    p.start({"--retry", "60", "--discovery", "1"}, velmar_ravidura::testing::namespace_words());
    ASSERT_TRUE(
        p.wait_for_state("No calibre is answering. In calibre, open Connect/share and press Start wireless "
                         "device connection."))
        << p.tail();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(p.stop(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kGuard);
    EXPECT_FALSE(fs::exists(p.dir / "run/calibre.txt"));
    EXPECT_EQ(p.lines().back(), "velmar-calibred: stopping.");
}

TEST(Program, RefusesBadOptionsAndAMissingBooksPlace) {
    Program p;
    orvell_testing::put(p.dir / "books", "a file, not a folder");
    p.start({"--once"}, velmar_ravidura::testing::namespace_words());
    EXPECT_EQ(p.wait(), 1);
    const auto lines = p.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].starts_with("velmar-calibred: there is nowhere to put books: " + (p.dir / "books").string() + ": "));
    EXPECT_FALSE(fs::exists(p.dir / "run/calibre.txt"));
}

TEST(BackOff, DoublesFromASecondToAMinuteAndStartsOver) {
    BackOff b;
    std::vector<long> pauses;
    for (int i = 0; i < 9; ++i) pauses.push_back(static_cast<long>(b.next().count()));
    EXPECT_EQ(pauses, (std::vector<long>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    b.reset();
    EXPECT_EQ(b.next().count(), 1);
    EXPECT_EQ(b.next().count(), 2);
}

// What the daemon did to its files while a test watched: renames into the
// state folder, opens of the books index (every walk of the books reads it).
struct Watch {
    orvell_platform::UniqueFd fd{::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
    int state_dir = -1, index = -1;
    int state_writes = 0, index_reads = 0;

    Watch(const fs::path& state, const fs::path& index_file) {
        fs::create_directories(state.parent_path());
        state_dir = ::inotify_add_watch(fd.get(), state.parent_path().c_str(), IN_MOVED_TO);
        index = ::inotify_add_watch(fd.get(), index_file.c_str(), IN_OPEN);
        EXPECT_GE(state_dir, 0);
        EXPECT_GE(index, 0);
    }
    void take() {
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        while ((n = ::read(fd.get(), buf, sizeof buf)) > 0) {
            for (char* at = buf; at < buf + n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(at);
                if (e->wd == state_dir && (e->mask & IN_MOVED_TO)) ++state_writes;
                if (e->wd == index && (e->mask & IN_OPEN)) ++index_reads;
                at += sizeof(inotify_event) + e->len;
            }
        }
    }
};

std::string closed_line(std::uint16_t port, int seconds) {
    return "velmar-calibred: the connection to calibre at 127.0.0.1:" + std::to_string(port) +
           " ended before its first exchange, so the next try waits " + std::to_string(seconds) + " s";
}

// The daemon against a calibre that lets it in and out again, both in a
// network of the test's own, with a book and the books index on the card.
struct Flapped {
    PrivateNetwork net;
    std::optional<Flapper> calibre;
    Program p;
    std::optional<Watch> watch;

    // False, with the reason in net.why_not, where no network of its own
    // can be made.
    bool start(Flapper::Ends ends) {
        if (!net) return false;
        calibre.emplace(ends);
        orvell_testing::put(p.dir / "books/Dune.epub", "a book");
        orvell_testing::put(p.dir / "index.tab",
                            (p.dir / "books/Dune.epub").string() + "\t\t\t\t\t\tDune\tFrank Herbert\t\n");
        watch.emplace(p.state(), p.dir / "index.tab");
        auto inside = net.visit();
        calibre->open();
        p.start({});
        return true;
    }

    // The kernel's arrival times of the first five hellos: never closer
    // than the pause the daemon made before asking again. The kernel stamps
    // them by the wall clock, which time keeping may slew by up to 500 ppm
    // against the clock the daemon waits by: `at_least` allows for that.
    static double at_least(double seconds) { return seconds * (1 - 0.001); }
    std::vector<double> five_hellos() {
        std::vector<double> hellos = calibre->hellos(5);
        hellos.resize(std::min<std::size_t>(hellos.size(), 5));
        return hellos;
    }
};

// A calibre that answers the discovery and closes every connection at once
// used to be asked again at once: 858 cycles a second, the state file
// written twice and the books walked each time, megabytes of log. Now each
// try waits twice as long as the one before, nothing on the card changes,
// and the one line that comes back every cycle is written once a minute.
TEST(Flapping, ACalibreThatClosesAtOnceIsAskedAgainLessAndLessOften) {
    Flapped f;
    if (!f.start(Flapper::Ends::AtOnce)) GTEST_SKIP() << f.net.why_not;
    Program& p = f.p;
    const std::uint16_t port = f.calibre->tcp_port;
    // Five connections closed at once: pauses of 1, 2, 4 and 8 s between
    // them, then one of 16 s begins.
    const std::vector<double> hellos = f.five_hellos();
    ASSERT_EQ(hellos.size(), 5u) << p.tail();
    for (std::size_t i = 1; i < 5; ++i)
        ASSERT_GE(hellos[i] - hellos[i - 1], Flapped::at_least(1 << (i - 1))) << "pause " << i;
    ASSERT_TRUE(p.wait_for_text(closed_line(port, 16))) << p.tail();
    EXPECT_EQ(f.calibre->connections(), 5u);
    f.watch->take();
    EXPECT_EQ(f.watch->state_writes, 1);  // "Looking for calibre", once
    EXPECT_EQ(f.watch->index_reads, 0);   // calibre never asked about a book
    EXPECT_EQ(orvell_testing::slurp(p.state()), "Looking for calibre on this network.\n");

    EXPECT_EQ(p.stop(), 0);
    auto lines = p.lines();
    const std::string answered =
        "velmar-calibred: calibre answered from 127.0.0.1:" + std::to_string(port) + " (host \"flapper\")";
    ASSERT_EQ(lines.size(), 9u) << p.tail();
    // The answer line held back four times, its count written at the stop.
    EXPECT_TRUE(lines[7].starts_with(answered + " (4 more times in the last ")) << lines[7];
    lines[7] = "counted";
    EXPECT_EQ(lines, (std::vector<std::string>{"velmar-calibred: Looking for calibre on this network.", answered,
                                               closed_line(port, 1), closed_line(port, 2), closed_line(port, 4),
                                               closed_line(port, 8), closed_line(port, 16), "counted",
                                               "velmar-calibred: stopping."}))
        << p.tail();
    EXPECT_FALSE(fs::exists(p.state()));
}

// A peer that lets its first message be answered and then closes gets no
// back-off (that session got through), but no peer makes the daemon connect
// more than once a second.
TEST(Flapping, APeerThatClosesAfterOneAnswerIsAskedOnceASecondAtMost) {
    Flapped f;
    if (!f.start(Flapper::Ends::AfterOneAnswer)) GTEST_SKIP() << f.net.why_not;
    Program& p = f.p;
    Watch& watch = *f.watch;
    const std::vector<double> hellos = f.five_hellos();
    ASSERT_EQ(hellos.size(), 5u) << p.tail();
    for (std::size_t i = 1; i < 5; ++i) ASSERT_GE(hellos[i] - hellos[i - 1], Flapped::at_least(1)) << "pause " << i;
    EXPECT_EQ(p.stop(), 0);
    watch.take();
    EXPECT_EQ(watch.index_reads, 0);
    // Each cycle says "looking" and "connected", each a state write and a
    // line, and calibre's answer: three lines a cycle, once a second at most
    // (and the stop's own lines, which may cut a cycle short).
    const int cycles = static_cast<int>(f.calibre->hellos(0).size());
    EXPECT_GE(orvell_testing::count(p.log(), "velmar-calibred: Connected to calibre on flapper."), 4) << p.tail();
    EXPECT_LE(watch.state_writes, 2 * cycles + 1);
    EXPECT_LE(static_cast<int>(p.lines().size()), 3 * cycles + 3) << p.tail();
}

}  // namespace

namespace {

// A calibre that lets the daemon in and then says 20 messages of 1,000,000
// bytes and 2,000 short ones that differ each time, on every connection:
// the log keeps the first ten a minute, each shortened to 80 characters,
// and one line with the count of those left out; the daemon keeps serving
// calibre (it connects again).
TEST(Flapping, AChattyCalibreCannotFloodTheLog) {
    Flapped f;
    if (!f.start(Flapper::Ends::Chatty)) GTEST_SKIP() << f.net.why_not;
    Program& p = f.p;
    ASSERT_TRUE(f.calibre->wait_connections(2)) << p.tail();
    EXPECT_EQ(p.stop(), 0);
    const auto lines = p.lines();
    std::size_t said = 0, left_out = 0;
    const std::string kind = "velmar-calibred: calibre says: ";
    for (const std::string& l : lines) {
        if (l.starts_with(kind + "\"")) {
            ++said;
            EXPECT_LE(l.size(), 160u) << l.substr(0, 200);
        } else if (l.starts_with(kind)) {
            // A count, written when a session got through and at the stop.
            EXPECT_NE(l.find(" more lines left out in the last "), std::string::npos) << l;
            left_out += std::stoul(l.substr(kind.size()));
        }
    }
    EXPECT_EQ(said, Repeats::KIND_LINES) << "ten a minute, whatever the sessions" << p.tail();
    // The first session's 2,020 messages were all read before the second
    // began; of the second, as many as the daemon read before its stop.
    EXPECT_GE(left_out, Flapper::kLongMessages + Flapper::kShortMessages - Repeats::KIND_LINES) << p.tail();
    EXPECT_LT(p.log().size(), 16u * 1024) << p.tail();
    EXPECT_NE(p.log().find("calibre says: \"" + std::string(80, 'a') + "...\""), std::string::npos) << p.tail();
}

}  // namespace

namespace {

// calibre's side of one exchange on a connection the daemon made: a
// message, and the daemon's whole answers as they come.
struct CalibreEnd {
    int fd;
    std::string pending;

    bool say(CalibreOpcode op, const Json& args) {
        const std::string frame = proto::encode(op, args);
        return ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
    }
    bool send_bytes(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    // The next answer, or nothing when the connection ended or the guard passed.
    std::optional<CalibreMessage> answer() {
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            auto taken = proto::take_message(pending);
            if (auto* m = std::get_if<CalibreMessage>(&taken)) return std::move(*m);
            if (std::holds_alternative<proto::ProtoError>(taken)) return std::nullopt;
            if (std::chrono::steady_clock::now() >= guard) return std::nullopt;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) return std::nullopt;
            pending.append(buf, static_cast<std::size_t>(n));
        }
    }
    // Whether the daemon has closed the connection (waiting up to `ms`).
    bool closed(int ms) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return false;
        char c;
        return ::recv(fd, &c, 1, MSG_DONTWAIT) <= 0;
    }
};

}  // namespace

// A calibre that sends a book at one byte a second: the daemon ends the
// transfer when 30 s have not brought 16 KiB, removes the book's temporary
// file and closes the connection. On its next connection the same calibre
// sends another book at full speed, which arrives whole and which calibre
// then finds in the device's book list.
TEST(SlowBook, ABookSentAByteASecondIsGivenUpAndTheNextArrives) {
    PrivateNetwork net;
    if (!net) GTEST_SKIP() << net.why_not;
    const std::string honest = std::string(200000, 'h');
    struct Seen {
        std::size_t dripped = 0;
        bool drip_closed = false;
        bool honest_listed = false;
        double honest_seconds = 0;
    } seen;
    Flapper calibre([&](int fd, std::size_t index) {
        CalibreEnd c{fd, {}};
        if (index > 1 || !c.say(CalibreOpcode::GET_INITIALIZATION_INFO, Json::object()) || !c.answer()) return;
        if (index == 0) {
            if (!c.say(CalibreOpcode::SEND_BOOK, {{"lpath", "Fiction/Slow.epub"}, {"length", 100000}})) return;
            auto ok = c.answer();
            if (!ok || ok->opcode != CalibreOpcode::OK) return;
            // A guard only: the daemon ends it long before.
            for (int i = 0; i < 300 && !seen.drip_closed; ++i) {
                if (!c.send_bytes("s")) {
                    seen.drip_closed = true;
                    break;
                }
                ++seen.dripped;
                seen.drip_closed = c.closed(1000);
            }
            return;
        }
        const auto began = std::chrono::steady_clock::now();
        if (!c.say(CalibreOpcode::SEND_BOOK,
                   {{"lpath", "Fiction/Honest.epub"}, {"length", honest.size()}, {"thisBook", 0}, {"totalBooks", 1}}))
            return;
        auto ok = c.answer();
        if (!ok || ok->opcode != CalibreOpcode::OK || !c.send_bytes(honest)) return;
        // calibre asks for the list again, as it does after sending.
        if (!c.say(CalibreOpcode::GET_BOOK_COUNT, Json::object())) return;
        auto count = c.answer();
        if (!count) return;
        const auto books = proto::int_arg(count->arguments, "count").value_or(0);
        for (std::int64_t i = 0; i < books; ++i) {
            auto book = c.answer();
            if (!book) return;
            if (proto::text_arg(book->arguments, "lpath") == "Fiction/Honest.epub") seen.honest_listed = true;
        }
        seen.honest_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    });
    Program p;
    fs::create_directories(p.dir / "books");
    {
        auto inside = net.visit();
        calibre.open();
        p.start({});
    }
    ASSERT_TRUE(calibre.wait_connections(2, std::chrono::seconds(150))) << p.tail();
    EXPECT_EQ(p.stop(), 0);
    EXPECT_TRUE(seen.drip_closed) << "the daemon let the trickle go on; " << seen.dripped << " bytes";
    std::cerr << "the trickle ended after " << seen.dripped << " bytes; the next book took " << seen.honest_seconds
              << " s to be listed\n";
    const std::string given_up =
        "velmar-calibred: SEND_BOOK could not be answered: calibre sent \"Fiction/Slow.epub\" "
        "too slowly (";
    EXPECT_EQ(orvell_testing::count(p.log(), given_up), 1) << p.tail();
    EXPECT_TRUE(seen.honest_listed) << p.tail();
    EXPECT_EQ(orvell_testing::slurp(p.dir / "books/Fiction/Honest.epub"), honest);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(p.dir / "books/Fiction")) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Honest.epub"}) << "the slow book's temporary file is gone";
}

namespace {

// Everything under a folder, as paths relative to it.
std::vector<std::string> files_in(const fs::path& root) {
    std::vector<std::string> out;
    for (auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_directory()) out.push_back(fs::relative(e.path(), root).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// A daemon killed (SIGKILL, a power cut) while a book arrives has no chance
// to remove the book's temporary file, which used to stay on the card for
// good. The next start removes it, and only it: files of the user's that
// merely look alike, and anything in a hidden folder, stay.
TEST(KilledTransfer, TheNextStartRemovesTheUnfinishedBook) {
    PrivateNetwork net;
    if (!net) GTEST_SKIP() << net.why_not;
    const std::string half(150'000, 'k');
    std::mutex mutex;
    std::condition_variable sent;
    bool half_sent = false;
    Flapper calibre([&](int fd, std::size_t index) {
        CalibreEnd c{fd, {}};
        if (index > 0 || !c.say(CalibreOpcode::GET_INITIALIZATION_INFO, Json::object()) || !c.answer()) return;
        if (!c.say(CalibreOpcode::SEND_BOOK,
                   {{"lpath", "Fiction/Killed.epub"}, {"length", 2 * half.size()}, {"thisBook", 0}, {"totalBooks", 1}}))
            return;
        auto ok = c.answer();
        if (!ok || ok->opcode != CalibreOpcode::OK || !c.send_bytes(half)) return;
        {
            std::lock_guard lock(mutex);
            half_sent = true;
        }
        sent.notify_all();
        (void)c.closed(60'000);  // until the daemon is gone
    });
    Program p;
    const fs::path books = p.dir / "books";
    // The user's own files, named close to the daemon's temporaries.
    for (const char* name :
         {"notes.part", "Fiction/a.ABC123.part", "Fiction/a.abc12.part", ".hidden/b.abc123.part", "Fiction/Old.epub",
          "Dune.sequel.part", "notes.backup.part", "Saga/Volume.second.part", "Film 2.part01.part",
          "Fiction/.velmar-calibred-incoming.short", "Fiction/.velmar-calibred-incoming.ABCDEFGHIJKL",
          ".hidden/.velmar-calibred-incoming.abcdefabcdef"})
        orvell_testing::put(books / name, "mine");
    {
        auto inside = net.visit();
        calibre.open();
        p.start({});
    }
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(sent.wait_for(lock, std::chrono::seconds(120), [&] { return half_sent; })) << p.tail();
    }
    // The half on the card: the bytes calibre sent are in the temporary.
    auto temporaries = [&] {
        std::vector<std::string> out;
        for (const auto& f : files_in(books / "Fiction"))
            if (velmar_ravidura::library::is_temporary_name(f)) out.push_back(f);
        return out;
    };
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(temporaries().size() == 1 && fs::file_size(books / "Fiction" / temporaries().front()) == half.size()) &&
           std::chrono::steady_clock::now() < guard) {
        pollfd none{-1, 0, 0};
        (void)::poll(&none, 0, 20);
    }
    ASSERT_EQ(temporaries().size(), 1u) << p.tail();
    p.running->signal_group(SIGKILL);
    (void)p.wait();
    calibre.close();
    ASSERT_EQ(temporaries().size(), 1u) << "the kill left the temporary";

    Program again;
    fs::remove_all(again.dir / "books");
    fs::rename(books, again.dir / "books");
    again.start({"--once"}, velmar_ravidura::testing::namespace_words());
    EXPECT_EQ(again.wait(), 0) << again.tail();
    EXPECT_EQ(files_in(again.dir / "books"),
              (std::vector<std::string>{".hidden/.velmar-calibred-incoming.abcdefabcdef", ".hidden/b.abc123.part",
                                        ".velmar-calibre-books.sqlite", "Dune.sequel.part",
                                        "Fiction/.velmar-calibred-incoming.ABCDEFGHIJKL",
                                        "Fiction/.velmar-calibred-incoming.short", "Fiction/Old.epub",
                                        "Fiction/a.ABC123.part", "Fiction/a.abc12.part", "Film 2.part01.part",
                                        "Saga/Volume.second.part", "notes.backup.part", "notes.part"}));
    const auto lines = again.lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "velmar-calibred: removed 1 unfinished book file(s) that a stopped transfer left in " +
                            (again.dir / "books").string()),
              lines.end())
        << again.tail();
}

// The daemon as calibre meets it, on a card where a database with the
// daemon's mark was planted at the store's name: a view of a query that
// never ends made the daemon's first look at the books never return, and
// triggers that never end made its first book's record never end (calibre
// heard nothing). The planted file is set aside, said once, and calibre
// lists the card, sends a book and finds it listed under the uuid it sent.
TEST(PlantedStore, CalibreListsTheCardAndTheBookItSendsIsKeptWithItsRecord) {
    PrivateNetwork net;
    if (!net) GTEST_SKIP() << net.why_not;
    for (const auto planted : {calibre_kept::Planted::EndlessView, calibre_kept::Planted::EndlessTriggers}) {
        SCOPED_TRACE(calibre_kept::planted_name(planted));
        const std::string book(5000, 'e');
        struct Seen {
            std::optional<std::int64_t> count_before;
            std::optional<CalibreOpcode> sent;
            std::string uuid_listed;
        } seen;
        Flapper calibre([&](int fd, std::size_t index) {
            CalibreEnd c{fd, {}};
            if (index > 0 || !c.say(CalibreOpcode::GET_INITIALIZATION_INFO, Json::object()) || !c.answer()) return;
            const auto listed = [&](std::function<void(const Json&)> each) -> std::optional<std::int64_t> {
                if (!c.say(CalibreOpcode::GET_BOOK_COUNT, Json::object())) return std::nullopt;
                auto count = c.answer();
                if (!count) return std::nullopt;
                const auto n = proto::int_arg(count->arguments, "count").value_or(0);
                for (std::int64_t i = 0; i < n; ++i) {
                    auto b = c.answer();
                    if (!b) return std::nullopt;
                    each(b->arguments);
                }
                return n;
            };
            seen.count_before = listed([](const Json&) {});
            if (!seen.count_before) return;
            const Json metadata = {{"uuid", "u-sent"}, {"title", "Sent"}, {"authors", {"Calibre"}}};
            if (!c.say(CalibreOpcode::SEND_BOOK, {{"lpath", "Sent.epub"},
                                                  {"length", book.size()},
                                                  {"thisBook", 0},
                                                  {"totalBooks", 1},
                                                  {"metadata", metadata}}))
                return;
            auto ok = c.answer();
            if (!ok) return;
            seen.sent = ok->opcode;
            if (ok->opcode != CalibreOpcode::OK || !c.send_bytes(book)) return;
            (void)listed([&](const Json& b) {
                if (proto::text_arg(b, "lpath") == "Sent.epub") seen.uuid_listed = proto::text_arg(b, "uuid");
            });
        });
        Program p;
        const fs::path books = p.dir / "books";
        calibre_kept::plant(books, planted, {"Old.epub", 3, "Planted"});
        orvell_testing::put(books / "Old.epub", "old");
        {
            auto inside = net.visit();
            calibre.open();
            p.start({"--once"});
        }
        EXPECT_EQ(p.wait(), 0) << p.tail();
        calibre.close();
        EXPECT_EQ(seen.count_before, 1) << p.tail();
        EXPECT_EQ(seen.sent, CalibreOpcode::OK) << p.tail();
        EXPECT_EQ(seen.uuid_listed, "u-sent") << p.tail();
        EXPECT_EQ(orvell_testing::slurp(books / "Sent.epub"), book);
        const fs::path db = calibre_kept::database_in(books);
        EXPECT_EQ(orvell_testing::count(p.log(), db.string() + " is not this daemon's database of calibre's books"), 1)
            << p.tail();
        EXPECT_TRUE(fs::exists(books / ".velmar-calibre-books.sqlite.unreadable"));
    }
}
