/*
 * Checks when a wait takes the kernel wake lock and what it writes, and how the settings around it
 * are parsed. The lock file is a FIFO in a temporary folder, and socket pairs that become ready on
 * demand stand in for input nodes. A configuration is built from its parts and handed to the
 * waiting or lock-taking call; with a null one the wait still works but no lock is written. The
 * last tests parse two panel switches and compare their messages.
 */
#include "orvell_platform_linux/wakelock.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "orvell_platform/fd.h"
#include "orvell_testing/files.h"

namespace wl = orvell_platform_linux::wakelock;
namespace fs = std::filesystem;
using orvell_platform::UniqueFd;
using orvell_testing::TempDir;
using wl::Mark;

namespace {

// A lock directory whose "wake_lock" is a FIFO, so every write the code
// makes can be counted.
struct LockDir {
    TempDir dir;
    UniqueFd reader;
    LockDir() {
        auto f = dir.path / "wake_lock";
        EXPECT_EQ(::mkfifo(f.c_str(), 0600), 0);
        // The reading end must be open before the code under test writes, since a FIFO without a
        // reader blocks a writer or refuses it. O_NONBLOCK lets this open return with no writer
        // there, and lets written() end on an empty FIFO instead of waiting.
        reader.reset(::open(f.c_str(), O_RDONLY | O_NONBLOCK));
    }
    // Reading empties the FIFO, so a call returns what was written since the one before. Two
    // writes come back joined, so comparing the whole text also proves there was just one.
    std::string written() {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(reader.get(), buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
        return out;
    }
};

struct SocketPair {
    UniqueFd a, b;
    SocketPair() {
        int sv[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, sv), 0);
        a.reset(sv[0]);
        b.reset(sv[1]);
    }
    // The tests never read this byte, so the other end stays ready for later waits on it.
    void poke() { EXPECT_EQ(::write(b.get(), "x", 1), 1); }
};

}  // namespace

TEST(WakeConfig, QuietPeriodParsing) {
    LockDir d;
    struct Case {
        std::optional<std::string> quiet;
        // 250 ms is 250 x 1,000,000 ns. Zero, a negative number, text and an unset value fall back
        // to 5 s rather than to no quiet period.
        std::uint64_t ns;
    } cases[] = {
        {"250", 250'000'000ULL},
        {" 250\n", 250'000'000ULL},
        {"+7", 7'000'000ULL},
        {"0", 5'000'000'000ULL},
        {"-5", 5'000'000'000ULL},
        {"abc", 5'000'000'000ULL},
        {"", 5'000'000'000ULL},
        {std::nullopt, 5'000'000'000ULL},
        {"18446744073709551615", 18446744073709551615ULL},  // saturates
        {"18446744073709551616", 5'000'000'000ULL},         // does not parse
    };
    for (const auto& c : cases) {
        auto cfg = wl::Config::from_parts(d.dir.path, c.quiet, "reader", 7);
        ASSERT_TRUE(cfg);
        EXPECT_EQ(cfg->quiet_ns, c.ns) << c.quiet.value_or("(unset)");
    }
}

TEST(WakeConfig, LockNameFromTheProcessName) {
    LockDir d;
    EXPECT_EQ(wl::Config::from_parts(d.dir.path, {}, "velmar-reader\n", 42)->name, "orvell-velmar-reader-42");
    EXPECT_EQ(wl::Config::from_parts(d.dir.path, {}, "?!.", 3)->name,
              "orvell-"
              "---"
              "-3");
    EXPECT_EQ(wl::Config::from_parts(d.dir.path, {}, "", 3)->name, "orvell-app-3");
    // The accented letter is two bytes of UTF-8 but gives one dash, the second being the one
    // before the number: replacement goes by character, not by byte.
    EXPECT_EQ(wl::Config::from_parts(d.dir.path, {}, "caf\xc3\xa9", 3)->name, "orvell-caf--3");
}

TEST(WakeConfig, NoneWithoutTheKernelFile) {
    TempDir d;
    EXPECT_FALSE(wl::Config::from_parts(std::nullopt, {}, "x", 1));
    EXPECT_FALSE(wl::Config::from_parts(d.path, {}, "x", 1));
}

TEST(Wait, OnlyInputReadinessTakesTheLockAndOnlyOnce) {
    LockDir d;
    auto cfg = wl::Config::from_parts(d.dir.path, "250", "velmar-reader", 9);
    ASSERT_TRUE(cfg);
    SocketPair plain, node, session;

    plain.poke();
    // The wake source is listed but has nothing to read, so listing alone must not take the lock.
    std::pair<int, Mark> marks1[] = {{plain.a.get(), Mark::Plain}, {node.a.get(), Mark::WakeSource}};
    EXPECT_EQ(wl::wait_with(&*cfg, marks1, 1000), std::vector<int>{plain.a.get()});
    EXPECT_EQ(d.written(), "");

    node.poke();
    session.poke();
    std::pair<int, Mark> marks2[] = {{node.a.get(), Mark::WakeSource}, {session.a.get(), Mark::Activity}};
    auto ready = wl::wait_with(&*cfg, marks2, 1000);
    EXPECT_EQ(ready.size(), 2u);
    // Both marked descriptors were ready in the one wait; a second write would double this text.
    EXPECT_EQ(d.written(), "orvell-velmar-reader-9 250000000");
}

TEST(Wait, ADescriptorListedTwiceIsWaitedOnOnce) {
    LockDir d;
    auto cfg = wl::Config::from_parts(d.dir.path, {}, "x", 1);
    SocketPair s;
    s.poke();
    std::pair<int, Mark> marks[] = {{s.a.get(), Mark::Plain}, {s.a.get(), Mark::WakeSource}};
    EXPECT_EQ(wl::wait_with(&*cfg, marks, 1000), std::vector<int>{s.a.get()});
    // poll_wait gets no configuration and adds no line to the FIFO. The byte is still unread, so
    // the socket is ready again.
    EXPECT_EQ(wl::poll_wait(marks, 1000), std::vector<int>{s.a.get()});
    // Listed as input the second time: the lock is still taken.
    EXPECT_EQ(d.written(), "orvell-x-1 5000000000");
}

TEST(Wait, TimeOutAndPollFallback) {
    SocketPair s;
    std::pair<int, Mark> marks[] = {{s.a.get(), Mark::WakeSource}};
    EXPECT_TRUE(wl::wait_with(nullptr, marks, 20).empty());
    s.poke();
    EXPECT_EQ(wl::wait_with(nullptr, marks, 1000), std::vector<int>{s.a.get()});
    // A hang-up counts as ready for poll.
    SocketPair h;
    // Nothing was sent, so readiness can come only from the closed peer.
    h.b.reset();
    std::pair<int, Mark> hm[] = {{h.a.get(), Mark::Plain}};
    EXPECT_EQ(wl::poll_wait(hm, 1000), std::vector<int>{h.a.get()});
}

TEST(Wait, WithoutTheKernelFileNothingIsWritten) {
    TempDir d;
    ::setenv("ORVELL_KERNEL_WAKE_LOCK", d.path.c_str(), 1);
    // The process-wide configuration is read once; here it is none unless an
    // earlier test of this process set the variable, which none does.
    EXPECT_FALSE(wl::config().has_value());
    SocketPair s;
    s.poke();
    std::pair<int, Mark> marks[] = {{s.a.get(), Mark::WakeSource}};
    EXPECT_EQ(wl::wait(marks, 1000), std::vector<int>{s.a.get()});
    EXPECT_TRUE(fs::is_empty(d.path));
    ::unsetenv("ORVELL_KERNEL_WAKE_LOCK");
}

TEST(TakeNamedLock, WritesNameSuffixAndNanoseconds) {
    LockDir d;
    auto cfg = wl::Config::from_parts(d.dir.path, {}, "slate-session", 5);
    wl::take_with(&*cfg, "pen-notice", 4500);
    // 4500 ms becomes 4,500,000,000 ns: the time passed in is used, not the configuration's
    // default of 5 s.
    EXPECT_EQ(d.written(), "orvell-slate-session-5-pen-notice 4500000000");
    wl::take_with(nullptr, "pen-notice", 4500);
    EXPECT_EQ(d.written(), "");
}

TEST(WriteLine, NeverCreatesAFile) {
    TempDir d;
    wl::write_line(d.path / "wake_lock", "x 1");
    EXPECT_FALSE(fs::exists(d.path / "wake_lock"));
}

TEST(PanelSwitches, GovernorHoldOver) {
    using P = std::pair<std::uint64_t, bool>;
    auto run = [](std::optional<std::string> v) {
        auto [ms, line] = wl::parse_governor_hold_over(v);
        return P{ms, !line.empty()};
    };
    EXPECT_EQ(run(std::nullopt), (P{2000, false}));
    EXPECT_EQ(run("0"), (P{86'400'000, false}));
    EXPECT_EQ(run(" 1500 "), (P{1500, false}));
    EXPECT_EQ(run("+86400000"), (P{86'400'000, false}));
    // One millisecond over the limit falls back to 2000 and is not cut to the limit. An empty
    // value counts as a mistake and gets a message, unlike an unset one.
    for (auto bad : {"86400001", "", "+", "-", "-5", "1.5", "99999999999999999999"}) {
        EXPECT_EQ(run(bad), (P{2000, true})) << bad;
    }
    EXPECT_EQ(wl::parse_governor_hold_over("86400001").second,
              "orvell-platform-linux: swtcon: ORVELL_GOVERNOR_HOLD_OVER_MS=86400001 is not a hold-over in "
              "milliseconds (0 is the session-long hold, and 86400000 ms is the longest there is); the hold-over "
              "stays at 2000 ms");
}

TEST(PanelSwitches, IdleBlank) {
    EXPECT_EQ(wl::parse_idle_blank(std::nullopt), (std::pair<std::uint32_t, std::string>{0, ""}));
    EXPECT_EQ(wl::parse_idle_blank("0").second,
              "orvell-platform-linux: swtcon: ORVELL_IDLE_BLANK_MS=0: the rails stay up while the panel is idle, "
              "which is what this build ships");
    // The number is read without the leading space, while the message repeats the value as it was
    // set, space included.
    auto on = wl::parse_idle_blank(" 300");
    EXPECT_EQ(on.first, 300u);
    EXPECT_EQ(on.second,
              "orvell-platform-linux: swtcon: ORVELL_IDLE_BLANK_MS= 300: the rails go down after 300 ms with "
              "nothing to drive, and the next message brings them back. This was asked for and is not the "
              "shipped 0.");
    // 4294967296 is 2^32, one more than the 32-bit result can hold.
    auto bad = wl::parse_idle_blank("4294967296");
    EXPECT_EQ(bad.first, 0u);
    EXPECT_EQ(bad.second,
              "orvell-platform-linux: swtcon: ORVELL_IDLE_BLANK_MS=4294967296 is not a number of milliseconds; the "
              "idle blank stays at 0");
}
