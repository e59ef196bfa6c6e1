// The power-request socket against real datagram senders: the listener's
// table of requests, its one pending request, its 15 seconds (on a clock of
// the test's own), its 16 datagrams a poll, a second listener, a stale
// socket, and who may write to it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>

#include "machinery/request_socket.h"
#include "orvell_platform_linux/input.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace pr = velmar_launcher::machinery;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pr::Pending;

sockaddr_un address_of(const fs::path& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
}

// A sender: bound to a path of its own unless told otherwise.
struct Client {
    Client(const fs::path& server, std::optional<fs::path> own) : server(server) {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (own) {
            const sockaddr_un me = address_of(*own);
            ::bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof me);
        }
    }
    ~Client() { ::close(fd); }
    bool send(std::string_view text) const {
        const sockaddr_un to = address_of(server);
        return ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
               static_cast<ssize_t>(text.size());
    }
    // The next answer, or none within the time.
    std::optional<std::string> answer(int ms = 200) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return std::nullopt;
        char buf[64];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0) return std::nullopt;
        return std::string(buf, static_cast<std::size_t>(n));
    }
    std::vector<std::string> answers() const {
        std::vector<std::string> all;
        while (auto a = answer(50)) all.push_back(*a);
        return all;
    }
    fs::path server;
    int fd = -1;
};

// The listener under a clock the test moves.
class Listener : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(root / "run");
        auto l = pr::PowerRequests::listen(root, [this] { return now; });
        ASSERT_TRUE(l) << l.error().text();
        listener.emplace(std::move(*l));
    }
    Client client(const std::string& name = "client") const { return Client(socket, d / name); }

    orvell_testing::TempDir d;
    fs::path root = d / "root";
    fs::path socket = root / "run/power.sock";
    Clock::time_point now = Clock::now();
    std::optional<pr::PowerRequests> listener;
};

TEST(PowerRequestText, OnlyTheFourFormsInPlainDigits) {
    using R = pr::Request;
    struct Case {
        std::string text;
        std::optional<R> request;
    };
    for (const Case& c : std::vector<Case>{
             {"sleep", R{Pending::Sleep, std::nullopt, false}},
             {"off", R{Pending::PowerOff, std::nullopt, false}},
             {"sleep 1", R{Pending::Sleep, 1, false}},
             {"sleep 86400", R{Pending::Sleep, 86400, false}},
             {"sleep 007", std::nullopt},
             {"sleep-off 07", std::nullopt},
             {"sleep-off 60", R{Pending::Sleep, 60, true}},
             {"sleep 86401", std::nullopt},
             {"sleep 0", std::nullopt},
             {"sleep +5", std::nullopt},
             {"sleep 5 ", std::nullopt},
             {"sleep  5", std::nullopt},
             {"sleep -5", std::nullopt},
             {"sleep 12345678901", std::nullopt},
             {"sleep 4294967301", std::nullopt},  // 5 past 32 bits
             {"sleep ", std::nullopt},
             {"sleep-off", std::nullopt},
             {"sleep-off ", std::nullopt},
             {"sleep-off 0", std::nullopt},
             {"sleep-off off", std::nullopt},
             {"off\n", std::nullopt},
             {"sleep\n", std::nullopt},
             {"Off", std::nullopt},
             {"off 5", std::nullopt},
             {std::string("off\0", 4), std::nullopt},
             {"", std::nullopt},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pr::parse_request(c.text), c.request);
    }
}

TEST_F(Listener, EachTextIsTakenOrAnsweredErrorByteForByte) {
    struct Case {
        std::string text;
        Pending pending;
    };
    for (const Case& c :
         std::vector<Case>{{"sleep", Pending::Sleep},
                           {"off", Pending::PowerOff},
                           {"sleep 86400", Pending::Sleep},
                           {"sleep-off 60", Pending::Sleep},
                           {"sleep 86401", Pending::None},
                           {"off\n", Pending::None},
                           {"sleep-off 0", Pending::None},
                           {std::string(300, 's'), Pending::None},
                           // Its first 128 bytes would read "sleep 7".
                           {"sleep " + std::string(121, '0') + "7" + std::string(200, 'x'), Pending::None},
                           {"sleep 7" + std::string(122, ' '), Pending::None}}) {
        SCOPED_TRACE(c.text.substr(0, 20));
        Client who = client();
        ASSERT_TRUE(who.send(c.text));
        EXPECT_EQ(listener->poll(), c.pending);
        if (c.pending == Pending::None) {
            EXPECT_EQ(who.answer(), "error");
        } else {
            EXPECT_EQ(who.answer(20), std::nullopt) << "answered before it was carried out";
            listener->answer(true);
            EXPECT_EQ(who.answer(), "ok");
        }
        EXPECT_EQ(listener->poll(), Pending::None);
        fs::remove(d / "client");
    }
    // What a sleep-off request carries for the suspend.
    Client who = client();
    who.send("sleep-off 60");
    listener->poll();
    ASSERT_TRUE(listener->pending());
    EXPECT_EQ(listener->pending()->request.seconds, 60u);
    EXPECT_TRUE(listener->pending()->request.power_off_after);
}

TEST_F(Listener, OneRequestAtATimeTheSecondIsRefusedAtOnce) {
    Client first = client("first"), second = client("second");
    first.send("sleep");
    EXPECT_EQ(listener->poll(), Pending::Sleep);
    second.send("off");
    EXPECT_EQ(listener->poll(), Pending::Sleep) << "the first keeps its place";
    EXPECT_EQ(second.answer(), "error");
    EXPECT_EQ(first.answer(20), std::nullopt);
    listener->answer(false);
    EXPECT_EQ(first.answer(), "error");
    // Answering with nothing pending sends nothing.
    listener->answer(true);
    EXPECT_EQ(first.answer(20), std::nullopt);
}

TEST_F(Listener, ARequestNobodyServesRunsOutAfterFifteenSeconds) {
    Client who = client();
    who.send("sleep 30");
    ASSERT_EQ(listener->poll(), Pending::Sleep);
    EXPECT_EQ(listener->deadline_ms(), 15000);
    now += 7500ms + 400us;
    EXPECT_EQ(listener->deadline_ms(), 7499) << "the fraction of a millisecond is dropped";
    now += 7499ms + 600us;
    EXPECT_EQ(listener->deadline_ms(), 0);
    EXPECT_EQ(listener->poll(), Pending::Sleep) << "exactly 15 seconds is not yet too late";
    EXPECT_EQ(who.answer(20), std::nullopt);
    now += 1ms;
    EXPECT_EQ(listener->poll(), Pending::None);
    EXPECT_EQ(who.answer(), "error");
    EXPECT_EQ(listener->deadline_ms(), -1);
}

// The kernel queues ten datagrams for a socket unless told otherwise; the
// seventeen are queued in a network namespace of their own, where the
// queue is made longer before the listener's socket exists.
TEST(PowerSocket, SeventeenDatagramsAreTakenOverTwoPolls) {
    orvell_testing::TempDir d;
    fs::create_directories(d / "run");
    const pid_t child = ::fork();
    if (child == 0) {
        if (::unshare(CLONE_NEWNET) != 0) ::_exit(77);
        if (std::FILE* f = std::fopen("/proc/sys/net/unix/max_dgram_qlen", "w")) {
            std::fputs("64", f);
            if (std::fclose(f) != 0) ::_exit(77);
        } else {
            ::_exit(77);
        }
        auto listener = pr::PowerRequests::listen(d.path);
        if (!listener) ::_exit(2);
        Client who(d / "run/power.sock", d / "client");
        for (int i = 0; i < 17; ++i)
            if (!who.send("sleep")) ::_exit(3);
        if (listener->poll() != Pending::Sleep) ::_exit(4);
        if (who.answers() != std::vector<std::string>(15, "error")) ::_exit(5);  // the 17th still queued
        if (listener->poll() != Pending::Sleep) ::_exit(6);
        if (who.answers() != std::vector<std::string>(1, "error")) ::_exit(7);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no network namespace of our own here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << WEXITSTATUS(status) << " failed";
}

TEST_F(Listener, AnUnboundSenderIsNeverTakenNorAnswered) {
    Client unbound(socket, std::nullopt);
    unbound.send("off");
    EXPECT_EQ(listener->poll(), Pending::None);
    unbound.send("nonsense");
    EXPECT_EQ(listener->poll(), Pending::None);
    EXPECT_EQ(unbound.answer(20), std::nullopt);
    // A named sender after it is served as usual.
    Client named = client();
    named.send("off");
    EXPECT_EQ(listener->poll(), Pending::PowerOff);
}

TEST_F(Listener, ASecondListenerFailsAndAStaleSocketIsReplaced) {
    auto second = pr::PowerRequests::listen(root);
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text(), "Power request listener already active");
    EXPECT_TRUE(fs::exists(socket)) << "the first one's socket stays";
    Client who = client();
    who.send("off");
    EXPECT_EQ(listener->poll(), Pending::PowerOff);

    // Ending the listener answers what it held and takes its socket along.
    listener.reset();
    EXPECT_EQ(who.answer(), "error");
    EXPECT_FALSE(fs::exists(socket));

    // A session that died leaves its socket file: nobody answers on it.
    {
        const int dead = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        const sockaddr_un a = address_of(socket);
        ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ::close(dead);
    }
    ASSERT_TRUE(fs::exists(socket));
    auto fresh = pr::PowerRequests::listen(root);
    ASSERT_TRUE(fresh) << fresh.error().text();
    fs::remove(d / "client");
    Client again = client();
    again.send("sleep");
    EXPECT_EQ(fresh->poll(), Pending::Sleep);
}

// Whatever else stands at the socket's path is looked at without following
// it and replaced: a link to another program's live socket, a folder with
// files in it, a pipe. The thing a link pointed at is left alone.
TEST(PowerSocket, WhatIsNoSocketOfOursIsReplaced) {
    orvell_testing::TempDir d;
    const fs::path sock = d / "root/run/power.sock";
    fs::create_directories(d / "root/run");
    fs::create_directories(d / "elsewhere");
    const int other = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_un a = address_of(d / "elsewhere/live.sock");
    ASSERT_EQ(::bind(other, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    struct Case {
        std::string what;
        std::function<void()> make;
    };
    const std::vector<Case> cases = {
        {"a link to a live socket", [&] { fs::create_symlink(d / "elsewhere/live.sock", sock); }},
        {"a folder with a file", [&] { d.file("root/run/power.sock/x", "x"); }},
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(sock.c_str(), 0600), 0); }},
        {"a plain file", [&] { d.file("root/run/power.sock", "x"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        auto l = pr::PowerRequests::listen(d / "root");
        ASSERT_TRUE(l) << l.error().text();
        struct stat st {};
        ASSERT_EQ(::lstat(sock.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        Client who(sock, d / "client");
        who.send("off");
        EXPECT_EQ(l->poll(), Pending::PowerOff);
        l->answer(true);
        EXPECT_EQ(who.answer(), "ok");
        fs::remove(d / "client");
    }
    EXPECT_TRUE(fs::exists(d / "elsewhere/live.sock"));
    ::close(other);
}

// Anyone who can write to the socket can switch the tablet off, so it is
// its owner's alone, whatever the umask.
TEST(PowerSocket, IsItsOwnersAloneWhateverTheUmask) {
    orvell_testing::TempDir d;
    fs::create_directories(d / "run");
    const mode_t old = ::umask(0);
    auto listener = pr::PowerRequests::listen(d.path);
    ::umask(old);
    ASSERT_TRUE(listener) << listener.error().text();
    struct stat st {};
    ASSERT_EQ(::stat((d / "run/power.sock").c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    if (::geteuid() != 0) GTEST_SKIP() << "another user's send needs root to become that user";
    // A sender of another user is refused by the kernel.
    fs::permissions(d.path, fs::perms::all);
    fs::permissions(d / "run", fs::perms::all);
    const pid_t other = ::fork();
    if (other == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        const sockaddr_un to = address_of(d / "run/power.sock");
        const ssize_t n = ::sendto(fd, "off", 3, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ::_exit(n < 0 && errno == EACCES ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "another user's request went through";
    EXPECT_EQ(listener->poll(), Pending::None);
}

// After a wake at which a power-off is due: the wait for it.
TEST_F(Listener, TheWaitForAPowerOffTakesOnlyAPowerOff) {
    auto input =
        orvell_platform_linux::input::Input::detached(orvell_platform_linux::input::InputKind::PowerKey, nullptr);
    // A sleep asked for meanwhile is refused; the power-off ends the wait
    // and stays pending for the session.
    Client sleeper = client("sleeper"), off = client("off");
    sleeper.send("sleep");
    std::optional<std::string> refused;
    std::thread later([&] {
        // The sleep's refusal shows the wait is under way: the power-off
        // comes during it.
        refused = sleeper.answer(60'000);
        off.send("off");
    });
    EXPECT_TRUE(listener->await_power_off(input));
    later.join();
    EXPECT_EQ(refused, "error");
    ASSERT_TRUE(listener->pending());
    EXPECT_EQ(listener->pending()->request.kind, Pending::PowerOff);
    listener->answer(true);
    EXPECT_EQ(off.answer(), "ok");

    // Nothing comes: the wait ends after 15 seconds of its clock.
    int passes = 0;
    fs::create_directories(d / "quiet/run");
    auto quiet = pr::PowerRequests::listen(d / "quiet", [&] {
        ++passes;
        return now + passes * 8s;
    });
    ASSERT_TRUE(quiet) << quiet.error().text();
    const auto started = Clock::now();
    EXPECT_FALSE(quiet->await_power_off(input));
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_GE(passes * 8 - 8, 15) << "it ended before its 15 seconds";
}

}  // namespace
