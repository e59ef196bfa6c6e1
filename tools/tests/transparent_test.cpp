// Transparent idle over a copied tree: the suspend itself goes through the
// seam, which records the wake sources as they stood when it was asked.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "powerd_fixture.h"

namespace {

using powerd_test::SimClock;
using powerd_test::Tree;

// Exercises the transparent idle suspend inside the test process, over a copied tree and a
// simulated clock. Idle::round makes one pass: it samples the tree into the global powerd, asks
// the policy for a decision and hands that to transparent_round. When the pass goes as far as
// suspending, fake_sleep is called and copies the wake files and the lock into this record. The
// record is reached through a global pointer, so a fixture has to be used before the next one is
// built. The last test needs no tree and calls the verdict and backoff rules directly.
struct AtSuspend {
    int calls = 0;
    std::string touch, alarm, lock, state_text;
    int64_t sleeps_ms = 30000;
    int fail_errno = 0;
};
// The seam takes a plain function pointer, which can carry no state, so fake_sleep finds its
// record here. Each Idle points it at its own record when built.
AtSuspend* at_suspend = nullptr;

int fake_sleep(const char* path, const char* text, size_t len) {
    AtSuspend& a = *at_suspend;
    a.calls++;
    std::filesystem::path state(path);
    auto root = state.parent_path().parent_path().parent_path();  // <root>/sys/power/state
    // These files have to be read during the call: by the time the round returns, the touch
    // wakeup, the alarm and the lock have been put back.
    a.touch = orvell_testing::slurp(root / "sys/bus/i2c/devices/1-0010/power/wakeup");
    a.alarm = orvell_testing::slurp(root / "sys/class/rtc/rtc1/wakealarm");
    a.lock = orvell_testing::slurp(root / "run/velmar-pm.lock");
    a.state_text.assign(text, len);
    if (a.fail_errno) {
        errno = a.fail_errno;
        return -1;
    }
    // Moves the simulated clock on by the time asleep, so a 30 s suspend costs the test no
    // waiting.
    SimClock::suspend(a.sleeps_ms);
    return 0;
}

// A tree in which nothing holds the suspend: battery power, touch wakeup not yet armed, no alarm,
// and a work file nobody has locked. Each test then changes the one condition it is about.
struct Idle : Tree {
    AtSuspend rec;
    std::unique_ptr<powerd_test::FakeNode> fifo;
    Idle() {
        at_suspend = &rec;
        powerd_seam.enter_sleep = fake_sleep;
        put("/sys/bus/i2c/devices/1-0010/power/wakeup", "disabled\n");
        put("/sys/class/rtc/rtc1/wakealarm", "");
        put("/sys/class/rtc/rtc1/since_epoch", "1700000000\n");
        put("/sys/power/wakeup_count", "42\n");
        put("/sys/power/state", "");
        put("/run/velmar-idle.work", "");
        battery(80);
        // The node has to exist before start_daemon is given its path.
        fifo = std::make_unique<powerd_test::FakeNode>(dir.path / "dev/input/event2");
        powerd_test::start_daemon(*this, {fifo->path.string()});
        policy_set_baseline(&powerd.pol, 0);
    }
    // One pass's worth: snapshot, decision and the attempt, at now.
    void round(int64_t now) {
        sample_power(&powerd.paths, &powerd.pol.cfg, &powerd.snap, &powerd.cache, now);
        auto d = policy_decide(&powerd.pol, &powerd.snap, now);
        // A regular sleep action must not be due at the same time. A failure here leaves round()
        // alone: the attempt is skipped and the calling test goes on.
        ASSERT_EQ(d.action, SR_NONE);
        transparent_round(&d, now);
    }
    // Read afresh at each call, so offsets count from the policy's current last activity.
    int64_t t0() const { return powerd.pol.last_activity; }
};

TEST(TransparentIdle, QuietOnBatterySuspendsWithTouchArmedAndAnAlarmForTheIdleSleep) {
    Idle idle;
    // One millisecond short of the 15 s of quiet, then exactly on it.
    idle.round(idle.t0() + 14999);
    EXPECT_EQ(idle.rec.calls, 0);
    idle.round(idle.t0() + 15000);
    ASSERT_EQ(idle.rec.calls, 1);
    EXPECT_EQ(idle.rec.touch, "enabled\n");
    EXPECT_EQ(idle.rec.alarm, "1700000585\n");  // 600 s sleep timer less the 15 s of quiet
    EXPECT_EQ(idle.rec.lock, std::to_string(getpid()) + " transparent\n");
    EXPECT_EQ(idle.rec.state_text, "mem\n");
    EXPECT_EQ(idle.read("/sys/power/wakeup_count"), "42\n");
    // What was armed for the suspend is undone after it: touch is disabled again, the alarm
    // cleared and the lock file removed.
    EXPECT_EQ(idle.read("/sys/bus/i2c/devices/1-0010/power/wakeup"), "disabled\n");
    EXPECT_EQ(idle.read("/sys/class/rtc/rtc1/wakealarm"), "0\n");
    EXPECT_FALSE(idle.exists("/run/velmar-pm.lock"));
    EXPECT_TRUE(idle.logged("powerd: transparent idle: asleep for 30000 ms behind the screen"));
    // The time asleep counts on the sleep clock.
    auto d = policy_decide(&powerd.pol, &powerd.snap, idle.t0() + 15000);
    // The decision is asked for at 15 s, and the 30 s asleep are added to it: 15 + 30 = 45.
    EXPECT_EQ(d.sleep_clock_s, 45);
}

// Each row sets up one reason to stay awake, and no suspend may be asked for in either of two
// passes 10 s apart.
TEST(TransparentIdle, HoldsAndTheirReasons) {
    struct Case {
        const char* what;
        void (*arrange)(Idle&);
        std::string line;
    } cases[] = {
        {"a hook without the word", [](Idle& i) { i.put("/run/velmar-nosuspend", std::to_string(getpid()) + "\n"); },
         "transparent idle: holding off: the nosuspend hook file"},
        {"a worker's shared lease", [](Idle&) {},  // taken below
         "transparent idle: holding off: work lease unavailable"},
        {"a cable",
         [](Idle& i) {
             i.supply("ac", {{"type", "Mains"}, {"online", "1"}});
         },
         "transparent idle: holding off: external power or unknown cable state"},
        {"wifi kept up",
         [](Idle& i) {
             i.put("/sys/class/net/wlan0/operstate", "up\n");
             // Set in the policy's own copy of the configuration, the one that round() samples
             // with.
             powerd.pol.cfg.wifi_on_suspend = 1;
         },
         "transparent idle: holding off, wifi_on_suspend is keep"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Idle idle;
        c.arrange(idle);
        int worker = -1;
        if (c.line.find("lease") != std::string::npos) {
            // An flock belongs to the open file, not to the process, so a shared lock on a
            // separate descriptor keeps out an exclusive one even within this process.
            worker = open(idle.at("/run/velmar-idle.work").c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_EQ(flock(worker, LOCK_SH), 0);
        }
        idle.round(idle.t0() + 20000);
        idle.round(idle.t0() + 30000);
        EXPECT_EQ(idle.rec.calls, 0);
        bool every_pass = c.line.find("keep") != std::string::npos;
        EXPECT_EQ(idle.count(c.line), every_pass ? 2 : 1);  // holding-off lines at most once a minute
        if (worker >= 0) close(worker);
    }
}

TEST(TransparentIdle, AHookThatAllowsItDoesNotHoldIt) {
    Idle idle;
    idle.put("/run/velmar-nosuspend", std::to_string(getpid()) + " transparent-idle\n");
    idle.round(idle.t0() + 20000);
    EXPECT_EQ(idle.rec.calls, 1);
}

TEST(TransparentIdle, WifiUpIsTakenDownFirstInItsOwnPass) {
    Idle idle;
    idle.put("/sys/class/net/wlan0/operstate", "up\n");
    // In a dry run the command and the suspend are just logged, so both steps can be followed
    // without running anything.
    powerd.opt.dry_run = 1;
    idle.round(idle.t0() + 20000);
    EXPECT_TRUE(idle.logged("powerd: dry run, not running: /usr/sbin/velmar-wifi idle-off"));
    EXPECT_EQ(idle.rec.calls, 0);
    // The dry run left the interface up, so the test removes it to let the second pass get as far
    // as the suspend.
    std::filesystem::remove_all(idle.at("/sys/class/net/wlan0"));
    idle.round(idle.t0() + 21000);
    EXPECT_TRUE(idle.logged("powerd: transparent idle: would suspend behind the screen now, with an alarm (dry run)"));
}

TEST(TransparentIdle, FailuresBackOff) {
    Idle idle;
    idle.put("/sys/bus/i2c/devices/1-0010/power/wakeup", "enabled\n");  // someone else armed it
    idle.round(idle.t0() + 20000);
    EXPECT_EQ(idle.rec.calls, 0);
    EXPECT_TRUE(
        idle.logged("powerd: transparent idle: did not suspend (Device or resource busy). Backing off before "
                    "the next attempt."));
    // The attempt at 20 s plus the first pause of 10 s.
    EXPECT_EQ(powerd.backoff.until, idle.t0() + 30000);
    EXPECT_EQ(idle.read("/sys/bus/i2c/devices/1-0010/power/wakeup"), "enabled\n");  // not ours to put back

    Idle quick;
    // The sleep call itself succeeds, but 400 ms asleep is still counted as a failure.
    quick.rec.sleeps_ms = 400;  // a suspend that came straight back
    quick.round(quick.t0() + 20000);
    EXPECT_EQ(quick.rec.calls, 1);
    EXPECT_EQ(powerd.backoff.failures, 1);

    Idle stale;
    // A lock file that is already there is not taken over: the round gives up before the sleep
    // call.
    stale.put("/run/velmar-pm.lock", "1 pm\n");
    stale.round(stale.t0() + 20000);
    EXPECT_EQ(stale.rec.calls, 0);
    EXPECT_TRUE(stale.logged("did not suspend (File exists)"));
}

TEST(TransparentIdle, ATurnOfTheDeviceRestartsTheClocks) {
    Idle idle;
    // The wake interrupt, 57, is looked up in the interrupts table, where its row names
    // 0-001e-kx022a. Row 56 names 1-0010, the touch device.
    idle.put("/sys/power/pm_wakeup_irq", "57\n");
    idle.put("/proc/interrupts",
             "           CPU0\n 56:   3  gpio-mxc  1 Edge  1-0010\n 57:   9  gpio-mxc  10 Edge "
             "     0-001e-kx022a\n");
    idle.round(idle.t0() + 20000);
    EXPECT_EQ(powerd.pol.n_turn, 1);
    EXPECT_TRUE(idle.logged("powerd: transparent idle: woken by a turn of the device"));
    // The 30 s asleep are not carried over here, unlike after an ordinary suspend.
    EXPECT_EQ(powerd.pol.sleep_extra, 0);
}

TEST(TransparentIdle, VerdictRules) {
    // A plan that may go: the last interaction is 50 s old against 15 s of quiet wanted, and -1
    // stands for no deadline. Each refusal below comes from a single change to it.
    transparent_plan base{};
    base.enabled = base.supported = base.lease_tried = base.lease_held = 1;
    base.now = 100000;
    base.last_interaction = 50000;
    base.quiet = 15000;
    base.sleep_deadline = -1;
    base.off_deadline = -1;
    wake_backoff none{};
    // The times sit close to the limits. A backoff ending 1 ms from now still holds, 10 s since
    // the last interaction is too recent, and a deadline 1.5 s ahead already counts as due. With
    // both deadlines set, the earlier one, 150000, is returned.
    struct Case {
        const char* reason;  // nullptr: go
        void (*tweak)(transparent_plan&, wake_backoff&);
        int64_t deadline;
    } cases[] = {
        {nullptr, [](transparent_plan&, wake_backoff&) {}, -1},
        {"disabled or unsupported", [](transparent_plan& p, wake_backoff&) { p.supported = 0; }, -1},
        {"work lease unavailable", [](transparent_plan& p, wake_backoff&) { p.lease_held = 0; }, -1},
        {"input or work pending", [](transparent_plan& p, wake_backoff&) { p.something_holds = 1; }, -1},
        {"external power or unknown cable state", [](transparent_plan& p, wake_backoff&) { p.on_power = 1; }, -1},
        {"invalid clock or deadline", [](transparent_plan& p, wake_backoff&) { p.last_interaction = 200000; }, -1},
        {"wake failure backoff", [](transparent_plan&, wake_backoff& b) { b.until = 100001; }, -1},
        {"recent interaction", [](transparent_plan& p, wake_backoff&) { p.last_interaction = 90000; }, -1},
        {"deadline due", [](transparent_plan& p, wake_backoff&) { p.sleep_deadline = 101500; }, -1},
        {nullptr,
         [](transparent_plan& p, wake_backoff&) {
             p.sleep_deadline = 200000;
             p.off_deadline = 150000;
         },
         150000},
    };
    for (auto& c : cases) {
        transparent_plan p = base;
        wake_backoff b = none;
        c.tweak(p, b);
        auto v = transparent_verdict(&p, &b);
        SCOPED_TRACE(c.reason ? c.reason : "go");
        EXPECT_EQ(v.go, c.reason == nullptr);
        if (c.reason)
            EXPECT_STREQ(v.reason, c.reason);
        else
            EXPECT_EQ(v.deadline, c.deadline);
    }
    wake_backoff b{};
    // Updates are made at time 0, so until equals the pause itself. It doubles from 10 s, and the
    // sixth, which would be 320 s, is cut to 300 s.
    int64_t pauses[] = {10000, 20000, 40000, 80000, 160000, 300000, 300000};
    for (int64_t want : pauses) {
        backoff_update(&b, 0, 1);
        EXPECT_EQ(b.until, want);
    }
    // Seven failures were reported, but the counter stops at 6, which keeps the doubling bounded.
    EXPECT_EQ(b.failures, 6);
    // One success clears the count and the waiting time together, so the next failure starts from
    // the shortest pause.
    backoff_update(&b, 5, 0);
    EXPECT_EQ(b.until, 0);
    EXPECT_EQ(b.failures, 0);
}

}  // namespace
