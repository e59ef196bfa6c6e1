// A child in front of the session on a reMarkable 2 testbed (its power key
// is the testbed's): a stand-in app that records its environment, writes its
// ready and panel files, answers the session's signals and exits as told,
// with the power socket, a suspend that only records what it was asked, and
// an after-wake hook in place of the PIN gate.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "machinery/child_front.h"
#include "machinery/wake_alarm.h"
#include "machinery/stop_flag.h"
#include "orvell_platform/text.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::machinery;
namespace pr = velmar_launcher::machinery;
using namespace std::chrono_literals;
using orvell_testing::slurp;
using orvell_testing::spill;
using Clock = std::chrono::steady_clock;

// The stand-in app. Its control folder ($CONTROL) says how it behaves:
//   ready-when   it writes its ready file only once this file exists
//   word         the panel word it writes when asked (else "sleep")
//   deaf         it does not answer SIGUSR1
//   leave        once up, it writes its panel word unasked
//   ignore-term  SIGTERM does not end it
//   hold         it records itself in the session's sleep hold file
//   end-on-wake  SIGUSR2 ends it (status 0)
//   exit         the status it exits with once up ("kill" kills itself)
// and it writes back: log (one line per event), environ (its own), pid,
// opens (each wake context it was given, then "--").
constexpr const char* kApp = R"sh(c="$CONTROL"
log() { echo "$1" >> "$c/log"; }
cat /proc/$$/environ > "$c/environ"
echo $$ > "$c/pid"
[ -e "$VELMAR_PANEL_FILE" ] || [ -e "$VELMAR_APP_READY_FILE" ] || [ -e "$VELMAR_OPEN_FILE" ] && log stale
hand_over() {
  w=sleep; [ -f "$c/word" ] && w=$(cat "$c/word")
  printf '%s' "$w" > "$VELMAR_PANEL_FILE.tmp" && mv "$VELMAR_PANEL_FILE.tmp" "$VELMAR_PANEL_FILE"
  kill -USR1 $PPID
}
if [ -f "$c/deaf" ]; then trap 'log usr1' USR1; else trap 'log usr1; hand_over' USR1; fi
trap 'log usr2; [ -f "$VELMAR_OPEN_FILE" ] && { cat "$VELMAR_OPEN_FILE" >> "$c/opens"; echo -- >> "$c/opens"; }; [ -f "$c/end-on-wake" ] && { log end; exit 0; }' USR2
if [ -f "$c/ignore-term" ]; then trap 'log term' TERM; else trap 'log term; exit 0' TERM; fi
if [ -f "$c/ready-when" ]; then log waiting; while [ ! -e "$(cat "$c/ready-when")" ]; do sleep 0.02; done; fi
[ -f "$c/hold" ] && echo $$ > "$ORVELL_REMARKABLE_ROOT/run/velmar-nosuspend"
log ready
echo ready > "$VELMAR_APP_READY_FILE"
[ -f "$c/leave" ] && hand_over
while :; do
  if [ -f "$c/exit" ]; then
    e=$(cat "$c/exit"); log "exit $e"
    [ "$e" = kill ] && kill -KILL $$
    exit "$e"
  fi
  sleep 0.05
done)sh";

sockaddr_un address_of(const fs::path& p) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, p.c_str(), sizeof a.sun_path - 1);
    return a;
}

// A bound datagram sender on the power socket.
struct Asker {
    Asker(const fs::path& server, const fs::path& own) : server(server) {
        fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_un me = address_of(own);
        ::bind(fd, reinterpret_cast<const sockaddr*>(&me), sizeof me);
    }
    ~Asker() { ::close(fd); }
    void ask(std::string_view text) const {
        const sockaddr_un to = address_of(server);
        ::sendto(fd, text.data(), text.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    std::optional<std::string> answer(int ms = 500) const {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return std::nullopt;
        char buf[32];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        return n < 0 ? std::nullopt : std::optional<std::string>(std::string(buf, static_cast<std::size_t>(n)));
    }
    fs::path server;
    int fd = -1;
};

bool logged(const fs::path& log, const std::string& line, std::chrono::milliseconds within = 30s) {
    const auto end = Clock::now() + within;
    do {
        if (("\n" + slurp(log)).find("\n" + line + "\n") != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    } while (Clock::now() < end);
    return false;
}

// The child is up: it said so, and then wrote its ready file. It says so
// first, so that a signal the file brings is logged after "ready" (the
// shell runs a trap between two commands, the file's write and the log's).
bool up(const fs::path& log, const fs::path& ready_file) {
    if (!logged(log, "ready")) return false;
    const auto end = Clock::now() + 5s;
    while (!fs::exists(ready_file)) {
        if (Clock::now() >= end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

std::vector<std::string> split_nul(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find('\0', at);
        out.push_back(bytes.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

class ChildFront : public testing::Test {
protected:
    void SetUp() override {
        tb = std::make_unique<orvell_testbed::Testbed>("remarkable2");
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb->error();
        ASSERT_TRUE(tb->ok()) << tb->error();
        fs::create_directories(R / "run");
        fs::create_directories(control);
        auto l =
            pr::PowerRequests::listen(R, [this] { return Clock::now() + std::chrono::milliseconds(ahead.load()); });
        ASSERT_TRUE(l) << l.error().text();
        requests.emplace(std::move(*l));
        record.program = standins::script(d / "app", kApp);
        record.set("CONTROL", control.string());
        record.set("ORVELL_REMARKABLE_ROOT", R.string());
        args.requests = &*requests;
        args.panel_kind = orvell_platform::PanelKind::Bridge;
        args.suspend = [this](std::optional<std::uint32_t> seconds,
                              bool off) -> orvell_platform::Result<velmar_launcher::machinery::Woke> {
            asked.emplace_back(seconds, off);
            return woke;
        };
        args.after_wake = [this](pr::PowerRequests&) -> orvell_platform::Status {
            ++wakes;
            return after_wake;
        };
        velmar_launcher::machinery::stop_flag() = false;
    }
    void TearDown() override { velmar_launcher::machinery::stop_flag() = false; }

    void set(const std::string& name, const std::string& value = "") { spill(control / name, value); }
    fs::path log() const { return control / "log"; }
    std::string log_text() const { return slurp(log()); }
    orvell_platform::Result<velmar_launcher::machinery::ChildExit> run(
        std::optional<fs::path> open_path = std::nullopt) {
        return velmar_launcher::machinery::run_child(R, record, open_path, args);
    }

    std::unique_ptr<orvell_testbed::Testbed> tb;
    orvell_testing::TempDir d;
    orvell_testing::ScopedEnv no_hold_file{"VELMAR_POWER_INHIBIT_FILE", nullptr};
    fs::path R = d / "root";
    fs::path control = d / "control";
    std::atomic<long long> ahead{0};
    std::optional<pr::PowerRequests> requests;
    velmar_launcher::machinery::ChildApp record;
    velmar_launcher::machinery::RunArgs args;
    std::vector<std::pair<std::optional<std::uint32_t>, bool>> asked;
    orvell_platform::Result<velmar_launcher::machinery::Woke> woke = velmar_launcher::machinery::Woke{true, false};
    orvell_platform::Status after_wake;
    int wakes = 0;
};

TEST_F(ChildFront, AnAppGetsItsRecordAndTheHandShakeAndItsEnding) {
    struct Case {
        std::string exit;
        velmar_launcher::machinery::ChildExit ending;
    };
    for (const Case& c : std::vector<Case>{{"0", {0, 0, false}}, {"2", {2, 0, false}}, {"kill", {-1, 9, false}}}) {
        SCOPED_TRACE(c.exit);
        for (const char* stale : {"child-panel", "child-open", "child-ready"}) spill(R / "run" / stale, "old");
        fs::remove_all(control);
        fs::create_directories(control);
        set("exit", c.exit);
        auto ended = run();
        ASSERT_TRUE(ended) << ended.error().text();
        EXPECT_EQ(*ended, c.ending);
        EXPECT_EQ(log_text().find("stale"), std::string::npos) << "the last child's files were not removed";

        // The record's variables, then the hand-shake's, in this order.
        const auto env = split_nul(slurp(control / "environ"));
        const auto at = [&](const std::string& entry) {
            return std::find(env.begin(), env.end(), entry) - env.begin();
        };
        const auto control_at = at("CONTROL=" + control.string());
        const auto panel_at = at("VELMAR_PANEL_FILE=" + (R / "run/child-panel").string());
        ASSERT_LT(panel_at, static_cast<long>(env.size())) << slurp(control / "environ");
        EXPECT_LT(control_at, panel_at);
        EXPECT_EQ(at("VELMAR_OPEN_FILE=" + (R / "run/child-open").string()), panel_at + 1);
        EXPECT_EQ(at("VELMAR_APP_READY_FILE=" + (R / "run/child-ready").string()), panel_at + 2);
        EXPECT_EQ(std::count_if(env.begin(), env.end(),
                                [](const std::string& e) { return e.starts_with("ORVELL_DISPLAY_SOCKET="); }),
                  0)
            << "no display owner, no socket";
    }
}

TEST_F(ChildFront, APowerKeyBeforeTheChildIsUpIsPassedOnOnceItIs) {
    // The child waits before it is up until the session has read the key.
    set("ready-when", (control / "go").string());
    set("end-on-wake");
    std::thread press([this] {
        if (!(logged(log(), "waiting") && tb->send("power", "power") && tb->wait_read("power", 60s)))
            ADD_FAILURE() << "the child did not start, or the session did not read the key";
        spill(control / "go", "");
    });
    auto ended = run();
    press.join();
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, false}));
    EXPECT_EQ(log_text(), "waiting\nready\nusr1\nusr2\nend\n") << "asked once, and only once it was up";
    EXPECT_EQ(asked, (std::vector<std::pair<std::optional<std::uint32_t>, bool>>{{std::nullopt, false}}));
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(fs::exists(R / "run/child-open")) << "an app without an open path is told nothing";
}

// The reader is started with its book: after a sleep it is told which book,
// and whether the sleep was deep. Only a sleep that happened is "ok" to the
// one who asked for it.
TEST_F(ChildFront, TheReaderIsToldHowItWokeAndTheRequestHowItWent) {
    using W = orvell_platform::Result<velmar_launcher::machinery::Woke>;
    struct Case {
        std::string request;
        W woke;
        std::pair<std::optional<std::uint32_t>, bool> asked;
        std::string answer;
        std::string wake;
    };
    for (const Case& c : std::vector<Case>{
             {"sleep 30", velmar_launcher::machinery::Woke{true, false}, {30, false}, "ok", "deep"},
             {"sleep-off 60",
              W(std::unexpected(orvell_platform::Error::other("The stock suspend service failed"))),
              {60, true},
              "error",
              ""},
             {"sleep", velmar_launcher::machinery::Woke{false, false}, {std::nullopt, false}, "error", ""},
         }) {
        SCOPED_TRACE(c.request);
        fs::remove_all(control);
        fs::create_directories(control);
        set("end-on-wake");
        woke = c.woke;
        asked.clear();
        Asker asker(requests->socket_path(), d / "asker");
        asker.ask(c.request);
        testing::internal::CaptureStderr();
        auto ended = run(R / "books/Moby Dick.epub");
        const std::string said = testing::internal::GetCapturedStderr();
        fs::remove(d / "asker");
        ASSERT_TRUE(ended) << ended.error().text();
        EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, false}));
        EXPECT_EQ(asked, (std::vector<std::pair<std::optional<std::uint32_t>, bool>>{c.asked}));
        EXPECT_EQ(asker.answer(), c.answer);
        EXPECT_EQ(slurp(control / "opens"),
                  "open=" + (R / "books/Moby Dick.epub").string() + "\nopen-from=home\nwake=" + c.wake + "\n--\n");
        EXPECT_EQ(said.find("child suspend failed: The stock suspend service failed") != std::string::npos,
                  !c.woke.has_value())
            << said;
        EXPECT_FALSE(requests->pending());
    }
}

TEST_F(ChildFront, PanelWordsSleepOrEnd) {
    struct Case {
        std::string word;
        bool sleeps;
    };
    for (const Case& c : std::vector<Case>{{"sleep\n  ", true}, {"exit", false}, {"", false}, {"Sleep", false}}) {
        SCOPED_TRACE("'" + c.word + "'");
        fs::remove_all(control);
        fs::create_directories(control);
        set("word", c.word);
        set("leave");
        set("end-on-wake");
        asked.clear();
        auto ended = run();
        ASSERT_TRUE(ended) << ended.error().text();
        EXPECT_EQ(asked.size(), c.sleeps ? 1u : 0u);
        if (c.sleeps) {
            EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, false}));
        } else {
            EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, true})) << "ended through SIGTERM";
            EXPECT_TRUE(logged(log(), "term", 0ms)) << log_text();
        }
        EXPECT_FALSE(fs::exists(R / "run/child-panel")) << "the word is taken";
    }
}

TEST_F(ChildFront, ASleepRequestTheChildNeverAnswersRunsOutAndEndsIt) {
    set("deaf");
    Asker asker(requests->socket_path(), d / "asker");
    asker.ask("sleep");
    std::thread later([this] {
        if (!logged(log(), "usr1")) return;
        ahead = 15001;
        spill(R / "run/poke", "");  // the run's watch wakes its wait
    });
    auto ended = run();
    later.join();
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, true}));
    EXPECT_EQ(asker.answer(), "error");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(log_text(), "ready\nusr1\nterm\n");
}

TEST_F(ChildFront, APowerOffWhileAChildRunsEndsItAndIsLeftForTheSession) {
    Asker asker(requests->socket_path(), d / "asker");
    std::thread later([&] {
        if (up(log(), R / "run/child-ready")) asker.ask("off");
    });
    auto ended = run();
    later.join();
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, true}));
    ASSERT_TRUE(requests->pending());
    EXPECT_EQ(requests->pending()->request.kind, pr::Pending::PowerOff);
    EXPECT_EQ(asker.answer(50), std::nullopt) << "answered before the session acted";
}

TEST_F(ChildFront, AChildThatIgnoresSigtermIsKilledAfterItsGrace) {
    set("word", "exit");
    set("leave");
    set("ignore-term");
    int looks = 0;
    const auto start = Clock::now();
    args.now = [&] { return start + ++looks * 1s; };
    testing::internal::CaptureStderr();
    auto ended = run();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{-1, SIGKILL, true}));
    const std::string line = "app did not exit after SIGTERM; stopping it before returning Home\n";
    ASSERT_NE(said.find(line), std::string::npos) << said;
    EXPECT_EQ(said.find(line), said.rfind(line)) << "said once";
    EXPECT_GE(looks, 5);
}

TEST_F(ChildFront, TheSleepHoldTheChildLeftIsRemovedAnotherStays) {
    const fs::path hold = R / "run/velmar-nosuspend";
    set("hold");
    set("exit", "0");
    testing::internal::CaptureStderr();
    auto ended = run();
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended) << ended.error().text();
    const std::string pid = std::string(orvell_platform::text::trim(slurp(control / "pid")));
    EXPECT_FALSE(fs::exists(hold));
    EXPECT_NE(said.find("removed the sleep hold pid " + pid + " left at " + hold.string()), std::string::npos) << said;

    spill(hold, "1\n");
    fs::remove(control / "hold");
    ASSERT_TRUE(run());
    EXPECT_EQ(slurp(hold), "1\n") << "another process's hold stays";
}

TEST_F(ChildFront, AFailingAfterWakeHookEndsTheRunAndNeverLeavesTheChild) {
    set("leave");
    after_wake = std::unexpected(orvell_platform::Error::other("the gate broke"));
    auto ended = run();
    ASSERT_FALSE(ended);
    EXPECT_EQ(ended.error().text(), "the gate broke");
    const pid_t pid = std::stoi(slurp(control / "pid"));
    EXPECT_TRUE(standins::gone(pid));
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1) << "the child was reaped";
}

TEST_F(ChildFront, APowerOffDueAtTheWakeIsAwaitedAndEndsTheChild) {
    woke = velmar_launcher::machinery::Woke{true, true};
    set("end-on-wake");
    Asker sleeper(requests->socket_path(), d / "sleeper"), off(requests->socket_path(), d / "off");
    sleeper.ask("sleep-off 60");
    std::thread later([&] {
        if (sleeper.answer(10000) == std::optional<std::string>("ok")) off.ask("off");
    });
    auto ended = run(R / "books/a.epub");
    later.join();
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_EQ(*ended, (velmar_launcher::machinery::ChildExit{0, 0, true}));
    EXPECT_EQ(wakes, 0) << "no gate before a power-off";
    ASSERT_TRUE(requests->pending());
    EXPECT_EQ(requests->pending()->request.kind, pr::Pending::PowerOff);
}

TEST_F(ChildFront, AStopAskedBeforeTheStartEndsTheChildAtOnce) {
    velmar_launcher::machinery::stop_flag() = true;
    auto ended = run();
    ASSERT_TRUE(ended) << ended.error().text();
    EXPECT_TRUE(ended->stopped);
}

// A child on a panel the session drives dies with the session, however the
// session ends; on the other panels it is left to finish.
TEST_F(ChildFront, AChildOnTheSessionsPanelDiesWithIt) {
    for (auto kind : {orvell_platform::PanelKind::Bridge, orvell_platform::PanelKind::RemarkableEpdc}) {
        SCOPED_TRACE(static_cast<int>(kind));
        fs::remove_all(control);
        fs::create_directories(control);
        const pid_t session = ::fork();
        if (session == 0) {
            args.panel_kind = kind;
            (void)run(R / "books/a.epub");
            ::_exit(0);
        }
        ASSERT_TRUE(up(log(), R / "run/child-ready"));
        const pid_t app = std::stoi(slurp(control / "pid"));
        ::kill(session, SIGKILL);
        ::waitpid(session, nullptr, 0);
        if (!orvell_platform::has_epdc(kind)) {
            EXPECT_TRUE(standins::gone(app));
        } else {
            // A child that died with the session was signalled before the
            // session could be reaped: told to end after that, it still
            // hears and answers.
            set("exit", "0");
            EXPECT_TRUE(logged(log(), "exit 0")) << "a child on a panel of its own was ended";
            if (!standins::gone(app)) ::kill(app, SIGKILL);
        }
    }
}

TEST(ReturnHome, ThePageAndItsNotice) {
    struct Case {
        std::string word, notice;
        velmar_launcher::machinery::PageNotices after;
    };
    for (const Case& c : std::vector<Case>{
             {"settings",
              "Could not open this app. Please try again.",
              {"home", "Could not open this app. Please try again.", ""}},
             {"settings", "", {"settings", "", ""}},
             {"library", "Could not open this book.", {"library", "", "Could not open this book."}},
             {"apps", "No book yet. Tap one in My Library.", {"apps", "No book yet. Tap one in My Library.", ""}},
             {"home", "", {"home", "", ""}},
         }) {
        SCOPED_TRACE(c.word + " / " + c.notice);
        velmar_launcher::machinery::PageNotices w{"handover", "old home", "old library"};
        EXPECT_EQ(velmar_launcher::machinery::return_home(w, c.word, c.notice), c.after.current_page);
        EXPECT_EQ(w, c.after);
    }
}

}  // namespace
