// Sleeps through a stand-in pm, power offs through a stand-in poweroff,
// the suspend lock, the deadline file and a stale transparent-idle lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include "powerd_fixture.h"

namespace {

using powerd_test::SimClock;
using powerd_test::Tree;

// Milliseconds, the unit of now_ms() and of the policy's times.
constexpr int64_t MIN = 60000;

struct Sleeper : Tree {
    std::string pm, calls, node;
    std::unique_ptr<powerd_test::FakeNode> fifo;
    explicit Sleeper(int pm_status = 0, int64_t asleep_ms = 0) {
        calls = (dir.path / "pm.calls").string();
        SimClock::jump_file = (dir.path / "jump").string();
        // The script appends its arguments as one line per run, so pm_calls() shows both how often
        // pm ran and with what. With asleep_ms set it also writes the length of the sleep to
        // jump_file, which is how a child process moves the simulated clock.
        pm = script("pm", "echo \"$*\" >> " + calls + "\n" +
                              (asleep_ms ? "echo " + std::to_string(asleep_ms) + " > " + SimClock::jump_file + "\n"
                                         : std::string()) +
                              "exit " + std::to_string(pm_status));
        powerd.opt.suspend_cmd = pm.c_str();
        node = (dir.path / "dev/input/event1").string();
        fifo = std::make_unique<powerd_test::FakeNode>(node);
        battery(80);
        powerd_test::start_daemon(*this, {node});
        // Sampled after battery(), so that the first decision of a test already sees a discharging
        // battery.
        sample_power(&powerd.paths, &powerd.pol.cfg, &powerd.snap, &powerd.cache, now_ms());
    }
    std::string pm_calls() const { return orvell_testing::slurp(calls); }
};

TEST(Sleep, IdleSleepArmsTheAlarmForWhatIsLeftAndTheWakeAtItPowersOff) {
    Sleeper s(0, 50 * MIN);
    int64_t now = now_ms();
    // The off clock is 60 minutes: 3600 s less 600.5 s of idling leaves 2999.5 s.
    powerd.pol.last_activity = now - 10 * MIN - 500;  // 2999.5 s of the off clock left
    sleep_now(SR_IDLE, now);
    // The wait is rounded up to whole seconds. With 2999 the device would wake half a second
    // before the power off is due and policy_decide would not yet ask for it.
    EXPECT_EQ(s.pm_calls(), "suspend --wake-in 3000\n");
    EXPECT_TRUE(
        s.logged("powerd: The device will wake itself in 50 minutes to switch off, unless somebody comes back "
                 "to it first."));
    EXPECT_TRUE(s.logged("powerd: suspending, reason idle"));
    EXPECT_TRUE(
        s.logged("powerd: battery before the sleep: status=Discharging capacity=80 charge_full=1500000 "
                 "voltage_now=3900000 current_now=-182000"));
    EXPECT_TRUE(
        s.logged("powerd: The device was asleep for 50 minutes, and that time counts towards powering off. "
                 "(3000000 ms of boot clock with the monotonic clock stopped)"));
    EXPECT_EQ(powerd.pol.woken_by_alarm, 1);
    // The time asleep has to count although the monotonic clock stood still: 600.5 s before the
    // sleep and 3000 s in it make 3600.5 s, just past the hour.
    auto d = policy_decide(&powerd.pol, &powerd.snap, now_ms());
    EXPECT_TRUE(d.power_off_now);
    // Cause 2 is the off clock; the low battery is cause 1, as in the PowerOff test.
    EXPECT_EQ(d.power_off_cause, 2);
}

TEST(Sleep, OnAChargerNoAlarmIsArmed) {
    Sleeper s;
    s.supply("ac", {{"type", "Mains"}, {"online", "1"}});
    // The constructor sampled before the cable was there, so the snapshot has to be taken again
    // for sleep_now to see it.
    sample_power(&powerd.paths, &powerd.pol.cfg, &powerd.snap, &powerd.cache, now_ms() + 70000);
    sleep_now(SR_BUTTON, now_ms());
    EXPECT_EQ(s.pm_calls(), "suspend\n");
    EXPECT_TRUE(
        s.logged("powerd: The device will not switch itself off while it is on a cable, so no alarm was "
                 "armed"));
}

TEST(Sleep, ALiveLockHolderDropsTheSleepAndADeadOneDoesNot) {
    Sleeper s;
    s.put("/run/velmar-pm.lock", "4242 pm\n");
    // The entry under /proc is what makes the holder alive; the lock file alone does not stop a
    // sleep.
    s.put("/proc/4242/cmdline", "pm");
    sleep_now(SR_BUTTON, now_ms());
    EXPECT_EQ(s.pm_calls(), "");
    EXPECT_TRUE(
        s.logged("powerd: a sleep is already on its way, pid 4242 holds /run/velmar-pm.lock, so this button "
                 "is dropped and no second " +
                 s.pm + " is run."));
    // The lock file stays where it is, so the second press differs from the first just in the
    // holder being gone.
    std::filesystem::remove_all(s.at("/proc/4242"));
    sleep_now(SR_BUTTON, now_ms());
    EXPECT_NE(s.pm_calls(), "");
}

TEST(Sleep, AFailedPmIsSaidAndTheWindowStillOpensAndDropsThePress) {
    Sleeper s(1);
    // The press and the release are queued before the sleep and count as two events, hence the 2
    // dropped below.
    s.fifo->send(powerd_test::event(1, 116, 1) + powerd_test::event(1, 116, 0));
    int64_t now = now_ms();
    sleep_now(SR_REQUEST, now);
    EXPECT_TRUE(s.logged("powerd: " + s.pm + " suspend exited 1 - the device did not sleep"));
    EXPECT_TRUE(s.logged("input event(s) arrived while"));
    EXPECT_EQ(powerd.pol.n_dropped_suspend, 2);
    // The window runs from the time handed to sleep_now, and it opens even though pm failed.
    EXPECT_EQ(powerd.pol.settle_end, now + 1000);
    EXPECT_EQ(powerd.pol.short_pending, 0);
}

TEST(PowerOff, AFailedCommandIsRetriedWithBackOffAndNeverTakenForDone) {
    Sleeper s;
    std::string calls = (s.dir.path / "off.calls").string();
    std::string status = (s.dir.path / "off.status").string();
    // The script reads its exit status from this file at each run, so the test can turn failure
    // into success without a new script.
    orvell_testing::spill(status, "1");
    std::string off = s.script("poweroff", "echo x >> " + calls + "\nexit $(cat " + status + ")");
    powerd.opt.poweroff_cmd = off.c_str();
    policy_decision d{};
    d.power_off_now = 1;
    d.power_off_cause = 1;
    // The percentage in the message comes from the snapshot, not from the decision.
    powerd.snap.capacity = 1;
    int64_t now = now_ms();
    // 0 means the device is still on and the caller carries on; 1 comes back once the command has
    // exited with 0.
    EXPECT_EQ(power_off_now(&d, now), 0);
    EXPECT_TRUE(
        s.logged("powerd: battery is at 1% and discharging - powering off cleanly while there is still charge "
                 "to do it with"));
    EXPECT_TRUE(
        s.logged("did not switch the device off (it gave 1), so this daemon keeps running and asks again in "
                 "10 seconds"));
    // One millisecond short of the 10 s wait: the call returns without running the command, so the
    // file still holds a single x.
    EXPECT_EQ(power_off_now(&d, now + 9999), 0);
    EXPECT_EQ(orvell_testing::slurp(calls), "x\n");
    // The wait is over at exactly 10 s. This second failure doubles it to 20 s, which puts the
    // next try at 30 s.
    EXPECT_EQ(power_off_now(&d, now + 10000), 0);
    EXPECT_TRUE(s.logged("asks again in 20 seconds"));
    orvell_testing::spill(status, "0");
    EXPECT_EQ(power_off_now(&d, now + 30000), 1);
    // Three runs, at 0, 10 and 30 s; the call at 9999 ms left no mark.
    EXPECT_EQ(orvell_testing::slurp(calls), "x\nx\nx\n");
}

TEST(Deadline, FileFollowsTheOffClockAndIgnoresOneSecondMoves) {
    Sleeper s;
    int64_t now = now_ms();
    std::string file = "/run/velmar-pm.lock.deadline";
    std::string pid = std::to_string(getpid());
    // 500 s of boot clock plus 3600 s gives the 4100 in the file, after the pid of the daemon.
    write_deadline(500000, now);  // boot clock 500 s, 60 min left
    EXPECT_EQ(s.read(file), pid + " 4100 60\n");
    // This would give 4101, too small a move to rewrite the file for.
    write_deadline(501000, now);  // moved by 1 s: left alone
    EXPECT_EQ(s.read(file), pid + " 4100 60\n");
    s.supply("ac", {{"type", "Mains"}, {"online", "1"}});
    sample_power(&powerd.paths, &powerd.pol.cfg, &powerd.snap, &powerd.cache, now + 70000);
    write_deadline(502000, now);
    // On a cable no power off is due, which the file says with a 0 in place of the deadline; the
    // last field stays 60.
    EXPECT_EQ(s.read(file), pid + " 0 60\n");
    EXPECT_FALSE(s.exists(file + ".new"));
}

TEST(StaleLock, ATransparentLockOfADeadDaemonIsClearedWithItsWakeSources) {
    Tree tree;
    // This pid has no entry under the tree's /proc, so its holder counts as dead.
    tree.put("/run/velmar-pm.lock", "999999 transparent\n");
    tree.put("/sys/bus/i2c/devices/1-0010/power/wakeup", "enabled\n");
    tree.put("/sys/bus/i2c/devices/0-001e/power/wakeup", "enabled\n");
    tree.put("/sys/class/rtc/rtc1/wakealarm", "1700000000\n");
    clear_stale_transparent_lock();
    EXPECT_FALSE(tree.exists("/run/velmar-pm.lock"));
    EXPECT_EQ(tree.read("/sys/bus/i2c/devices/1-0010/power/wakeup"), "disabled\n");
    EXPECT_EQ(tree.read("/sys/bus/i2c/devices/0-001e/power/wakeup"), "disabled\n");
    EXPECT_EQ(tree.read("/sys/class/rtc/rtc1/wakealarm"), "0\n");
    EXPECT_TRUE(tree.logged("powerd: removed /run/velmar-pm.lock, a transparent-idle lock left by pid 999999"));

    // A live holder, or a lock pm holds, is not ours to clear.
    tree.put("/run/velmar-pm.lock", "777 transparent\n");
    tree.put("/proc/777/cmdline", "velmar-powerd");
    clear_stale_transparent_lock();
    EXPECT_TRUE(tree.exists("/run/velmar-pm.lock"));
    // The pid is as dead as in the first case, so it is the word pm that keeps this lock.
    tree.put("/run/velmar-pm.lock", "999999 pm\n");
    clear_stale_transparent_lock();
    EXPECT_TRUE(tree.exists("/run/velmar-pm.lock"));
}

TEST(Autosleep, ProbeAndTheAlarmDelay) {
    Sleeper s;
    autosleep_probe();
    EXPECT_EQ(powerd.autosleep_active, 0);
    s.put("/sys/power/autosleep", "mem\n");
    s.put("/sys/power/wake_lock", "");
    autosleep_probe();
    EXPECT_EQ(powerd.autosleep_active, 1);
    EXPECT_EQ(powerd.pol.cable_is_activity, 1);
    policy_decision d{};
    d.sleep_clock_s = 60;
    // One idle minute has passed of the ten before an idle sleep, which leaves nine.
    autosleep_plan(&d, powerd.pol.last_activity + 60000);
    EXPECT_EQ(powerd.alarm_delay_ms, 9 * MIN);  // the idle sleep comes before the power off
    // A gate holds off the idle sleep, so the alarm goes to the power off instead: 60 minutes less
    // the one already idle.
    d.gate = GATE_SSH;
    autosleep_plan(&d, powerd.pol.last_activity + 60000);
    EXPECT_EQ(powerd.alarm_delay_ms, 59 * MIN);
    s.put("/sys/power/autosleep", "off\n");
    autosleep_probe();
    EXPECT_EQ(powerd.autosleep_active, 0);
    // Without an epoll descriptor the alarm step is left out.
    if (powerd.epoll_fd >= 0) {
        autosleep_alarm_fired();
        // The kernel takes a wake lock's timeout in nanoseconds, so this one lasts 60 s.
        EXPECT_EQ(s.read("/sys/power/wake_lock"), "orvell-powerd 60000000000");
    }
}

}  // namespace
