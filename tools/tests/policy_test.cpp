// The policy engine on a simulated clock: every time below is a number the
// test chooses, so no test waits.
#include <gtest/gtest.h>

#include <cstring>

#include "powerd.h"

namespace {

constexpr unsigned EV_KEY_ = 1, EV_SW_ = 5, KEY_POWER_ = 116, KEY_POWER2_ = 356;
// Times given to the engine are milliseconds, while the decision fields ending in _s are seconds,
// so expectations divide by 1000.
constexpr int64_t MIN = 60000;

// The engine starts at time 1000, so the idle sleep falls due at 1000 + 10 * MIN, not at 10 * MIN.
// A tweak runs before policy_init, which then starts from the changed cfg. The snapshot describes
// a device on battery at 80 % and 3.9 V with nothing holding a sleep back; a test changes the
// fields it is about.
struct Engine {
    power_config cfg;
    policy_state s;
    power_snapshot snap;
    explicit Engine(void (*tweak)(power_config&) = nullptr) {
        config_defaults(&cfg);
        if (tweak) tweak(cfg);
        policy_init(&s, &cfg, 1000);
        std::memset(&snap, 0, sizeof snap);
        snap.mains_online = 0;
        snap.usb_online = 0;
        snap.capacity = 80;
        snap.status = CS_DISCHARGING;
        snap.voltage_now = 3900000;
    }
    policy_decision decide(int64_t t) { return policy_decide(&s, &snap, t); }
    // Nothing is decided here: the two events change the state, and the next decide() turns the
    // press into an action. The time held is up - down.
    void press(int64_t down, int64_t up) {
        policy_event(&s, EV_KEY_, KEY_POWER_, 1, down);
        policy_event(&s, EV_KEY_, KEY_POWER_, 0, up);
    }
};

TEST(Policy, IdleSleepThenPowerOffCountingTheSleep) {
    Engine e;
    EXPECT_EQ(e.decide(1000 + 10 * MIN - 1).action, SR_NONE);
    auto d = e.decide(1000 + 10 * MIN);
    EXPECT_EQ(d.action, SR_IDLE);
    EXPECT_EQ(d.sleep_clock_s, 600);
    // The device sleeps 50 minutes; pm returns at monotonic +2 s.
    policy_add_asleep(&e.s, 50 * MIN);
    // Ten minutes awake, 50 asleep and 2 s since make 3602 s, past the hour after which the device
    // powers off, so the time left is 0. Without the added sleep the clock would stand at 602 s.
    policy_resumed(&e.s, 1000 + 10 * MIN + 2000);
    EXPECT_EQ(power_off_wake_in(&e.s, &e.snap, 1000 + 10 * MIN + 2000), 0);
    d = e.decide(1000 + 10 * MIN + 2000);
    EXPECT_TRUE(d.power_off_now);
    EXPECT_EQ(d.power_off_cause, 2);
    EXPECT_EQ(d.sleep_clock_s, 0);  // the sleep clock starts again after an ordinary sleep
    EXPECT_GE(d.off_clock_s, 3600);
}

TEST(Policy, ShortAndLongPressesAndTheSecondaryKey) {
    struct Case {
        const char* what;
        int64_t held;
        bool power2_before;
        int64_t since_last_sleep;  // 0: no sleep decision before
        int want;
    } cases[] = {
        {"released after 1999 ms", 1999, false, 0, SR_BUTTON},
        {"released after 2000 ms", 2000, false, 0, SR_NONE},
        {"inside 3 s of KEY_POWER2", 100, true, 0, SR_NONE},
        {"300 ms after the last sleep decision", 100, false, 300, SR_NONE},
        {"500 ms after the last sleep decision", 100, false, 500, SR_BUTTON},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Engine e;
        int64_t t = 50000;
        // The gap runs from the sleep decision to the release, not to the press. For 300 ms with a
        // press of 100 ms, t moves from 50000 to 50200, and the key comes up at 50300.
        if (c.since_last_sleep) {
            policy_sleep_request(&e.s, t);
            ASSERT_EQ(e.decide(t).action, SR_REQUEST);
            t += c.since_last_sleep - c.held;
        }
        if (c.power2_before) policy_event(&e.s, EV_KEY_, KEY_POWER2_, 1, t - 1000);
        e.press(t, t + c.held);
        EXPECT_EQ(e.decide(t + c.held + 1).action, c.want);
    }
}

TEST(Policy, KeysOwnedBySessionStillCountAsActivity) {
    Engine e;
    e.s.keys_owned = 1;
    e.press(5 * MIN, 5 * MIN + 100);
    auto d = e.decide(5 * MIN + 200);
    EXPECT_EQ(d.action, SR_NONE);
    // A value of 0 shows that the press restarted the clock; counted from the start it would read
    // (300200 - 1000) / 1000 = 299.
    EXPECT_EQ(d.sleep_clock_s, 0);
}

TEST(Policy, SettleWindowDropsEventsAndRequests) {
    Engine e;
    policy_resumed(&e.s, 100000);
    e.press(100200, 100300);
    EXPECT_FALSE(policy_sleep_request(&e.s, 100500));
    // The two drops match the press and the release; the refused request reports itself through
    // its return value. The window is 1000 ms long and excludes its end, so the request at 101000
    // passes.
    EXPECT_EQ(e.s.n_dropped_settle, 2);
    EXPECT_EQ(e.decide(101000).action, SR_NONE);
    EXPECT_TRUE(policy_sleep_request(&e.s, 101000));
    EXPECT_EQ(e.decide(101000).action, SR_REQUEST);
}

TEST(Policy, CoverClosesAndOpens) {
    Engine e;
    policy_event(&e.s, EV_SW_, 0, 1, 60000);
    EXPECT_EQ(e.decide(60000).action, SR_COVER);
    policy_event(&e.s, EV_SW_, 0, 1, 60100);  // same state: nothing
    policy_event(&e.s, EV_SW_, 0, 0, 70000);
    EXPECT_EQ(e.decide(70000).action, SR_NONE);
    Engine off([](power_config& c) { c.cover_sleeps = 0; });
    policy_event(&off.s, EV_SW_, 0, 1, 60000);
    EXPECT_EQ(off.decide(60000).action, SR_NONE);
    // With cover_sleeps off the switch still counts as activity; it just asks for no sleep.
    EXPECT_EQ(off.s.last_activity, 60000);
}

TEST(Policy, HookHoldsAShortPressAndTheGateIsReportedOnce) {
    Engine e;
    e.snap.hook_active = 1;
    e.press(60000, 60100);
    auto d = e.decide(60200);
    EXPECT_EQ(d.action, SR_NONE);
    EXPECT_EQ(d.gate, GATE_HOOK);
    EXPECT_TRUE(d.gate_changed);
    EXPECT_EQ(e.s.short_pending, 0);  // the press is gone, not retried
    // The hook is still active, but with no sleep wanted there is no gate to name. gate_changed is
    // set on this return to none as well as on the first report.
    d = e.decide(60300);
    EXPECT_EQ(d.gate, nullptr);
    EXPECT_TRUE(d.gate_changed);
}

TEST(Policy, LowBatteryAndTheVoltageGate) {
    Engine e;
    e.snap.capacity = 2;
    e.snap.status = CS_CHARGING;
    auto d = e.decide(5000);
    EXPECT_FALSE(d.power_off_now);
    EXPECT_TRUE(d.publish_lower);
    e.snap.status = CS_DISCHARGING;
    e.snap.voltage_now = 3800000;
    d = e.decide(6000);
    EXPECT_FALSE(d.power_off_now);
    EXPECT_TRUE(d.voltage_refusal);
    EXPECT_FALSE(e.decide(7000).voltage_refusal);  // said once
    e.snap.capacity = 6;
    d = e.decide(8000);
    EXPECT_TRUE(d.back_above);
    e.snap.capacity = 2;
    EXPECT_TRUE(e.decide(9000).voltage_refusal);  // armed again after climbing above the warning
    e.snap.voltage_now = -1;                      // unreadable voltage lets the power off through
    d = e.decide(10000);
    EXPECT_TRUE(d.power_off_now);
    EXPECT_EQ(d.power_off_cause, 1);
    // Compared as a plain number, -1 would count as a nearly empty battery and switch the device
    // off.
    e.snap.capacity = -1;  // unreadable capacity: no low-battery action at all
    d = e.decide(11000);
    EXPECT_FALSE(d.power_off_now || d.publish_lower || d.back_above);
}

TEST(Policy, ChargerHoldsThePowerOffButNotTheIdleSleep) {
    Engine e;
    e.snap.mains_online = 1;
    auto d = e.decide(1000 + 61 * MIN);
    EXPECT_TRUE(d.power_off_held);
    EXPECT_FALSE(d.power_off_now);
    EXPECT_EQ(d.action, SR_IDLE);
    EXPECT_EQ(d.gate, GATE_POWER);
    // Here -1 means there is no power off to wake for, in contrast to 0, which means it is due
    // now.
    EXPECT_EQ(power_off_wake_in(&e.s, &e.snap, 1000 + 61 * MIN), -1);
    Engine no([](power_config& c) { c.suspend_on_power = 0; });
    no.snap.usb_online = 1;
    d = no.decide(1000 + 11 * MIN);
    EXPECT_EQ(d.action, SR_NONE);
    EXPECT_EQ(d.gate, GATE_POWER);
}

TEST(Policy, UnknownPowerHoldsTimersButNotTheKey) {
    Engine e;
    e.snap.unknown_power = 1;
    e.snap.usb_online = -1;
    e.snap.mains_online = -1;
    auto d = e.decide(1000 + 61 * MIN);
    EXPECT_EQ(d.action, SR_NONE);
    EXPECT_FALSE(d.power_off_now);
    EXPECT_EQ(d.gate, GATE_UNKNOWN_POWER);
    e.press(1000 + 62 * MIN, 1000 + 62 * MIN + 100);
    EXPECT_EQ(e.decide(1000 + 62 * MIN + 200).action, SR_BUTTON);
}

TEST(Policy, CableIsActivityOnlyUnderAutosleep) {
    for (int autosleep : {0, 1}) {
        SCOPED_TRACE(autosleep);
        Engine e;
        e.s.cable_is_activity = autosleep;
        // This first decision records the cable as out; the change is found when the next snapshot
        // differs. Without autosleep the clock then runs on to 359 s.
        e.decide(5 * MIN);
        e.snap.mains_online = 1;
        auto d = e.decide(6 * MIN);
        EXPECT_EQ(d.cable_went_in, autosleep);
        EXPECT_EQ(d.sleep_clock_s, autosleep ? 0 : (6 * MIN - 1000) / 1000);
    }
}

TEST(Policy, SleepsOthersRanAndQuietSleeps) {
    Engine e;
    EXPECT_EQ(policy_foreign_sleep(&e.s, 0, 2000), 0);   // sets the baseline
    EXPECT_EQ(policy_foreign_sleep(&e.s, 10, 3000), 0);  // below 11 ms: noise
    // The full 5000 comes back, not 4990, so the ignored 10 ms did not move the baseline.
    EXPECT_EQ(policy_foreign_sleep(&e.s, 5000, 4000), 5000);
    EXPECT_EQ(e.s.settle_end, 4000 + 1000);
    // The result is the growth since the 5000 already counted; the smaller reading further down
    // yields 0, not a negative time.
    EXPECT_EQ(policy_quiet_sleep(&e.s, 9000), 4000);
    EXPECT_EQ(e.s.sleep_extra, 4000);
    EXPECT_EQ(policy_quiet_sleep(&e.s, 8000), 0);
    EXPECT_FALSE(policy_other_suspend(&e.s, 1234, 5000));
    EXPECT_TRUE(policy_other_suspend(&e.s, 0, 6000));
    EXPECT_EQ(e.s.settle_end, 7000);
    EXPECT_FALSE(policy_other_suspend(&e.s, 0, 8000));
}

TEST(Policy, AlarmWakeResleepsWhileThePowerOffIsHeld) {
    Engine e;
    e.snap.card_shared = 0;
    e.snap.ssh_sessions = 2;
    e.cfg.ssh_inhibits = 1;
    policy_woken_by_alarm(&e.s);
    auto d = e.decide(5000);
    EXPECT_EQ(d.action, SR_NONE);  // an ssh session holds the sleep too
    EXPECT_EQ(d.gate, GATE_SSH);
    e.snap.ssh_sessions = 0;
    e.snap.mains_online = 1;
    // Marking the wake again keeps this decision independent of what the held one did with the
    // mark. At 6000 no idle sleep is due, so SR_ALARM comes from the alarm alone.
    policy_woken_by_alarm(&e.s);
    d = e.decide(6000);
    EXPECT_EQ(d.action, SR_ALARM);
}

TEST(Policy, MalformedEventTypesAreCounted) {
    Engine e;
    // Type 40 is above the highest Linux event type, 31, while type 0 is a valid sync event. Both
    // are counted, and neither moves last_activity from its start at 1000.
    policy_event(&e.s, 40, 0, 0, 5000);
    policy_event(&e.s, 0, 0, 0, 5000);
    EXPECT_EQ(e.s.n_malformed, 1);
    EXPECT_EQ(e.s.n_events, 2);
    EXPECT_EQ(e.s.last_activity, 1000);
}

}  // namespace
