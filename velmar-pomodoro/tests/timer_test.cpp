// The timer with its clocks handed in: sleep, reboots, deadlines passed
// while closed, days changing; timer.json's form, its validation in order,
// and the file on the card.
#include "game/timer.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace velmar_pomodoro::timer {
namespace {

// Half a day from midnight either way: a shift of under twelve hours leaves the UTC day as it was,
// and one of 86400 seconds always changes it.
constexpr std::int64_t kNoon = 1765972800;  // a UTC noon

// The default id ends in a newline because read_boot_id keeps it. A test stands for a reboot by
// passing another id, usually with a small boot count, and for a clock change by moving wall and
// boot apart.
Now at(std::int64_t wall, std::int64_t boot, std::string id = "boot-a\n", std::int64_t offset = 0) {
    return Now{wall, boot, offset, std::move(id)};
}

// The phase is 1500 seconds and the boot clock moves from 1000 to 1600, so 900 are left, though
// the wall clock alone would make the deadline more than a day away.
TEST(FocusTimer, SleepKeepsTheBootClocksCountWhateverTheWallClockDid) {
    Timer t = Timer::make(at(kNoon, 1000));
    t.toggle(at(kNoon, 1000));
    ASSERT_EQ(t.status, Status::Running);
    // Ten minutes asleep, and meanwhile the wall clock was set a day back.
    EXPECT_EQ(t.remaining(at(kNoon - 86400, 1600)), 15u * 60);
    EXPECT_EQ(t.clock_text(at(kNoon - 86400, 1600)), "15:00");
    // One second past the end: the time left stops at zero and does not wrap round as an unsigned
    // value would.
    EXPECT_EQ(t.clock_text(at(kNoon, 1000 + 1501)), "00:00");
}

// The new id makes the stored boot deadline of 6500 meaningless against a count of 40. The wall
// deadline is kNoon + 1500, so 300 seconds later 1200 are left; 100 seconds before the start it
// would give 1600, which is held to the phase's 1500.
TEST(FocusTimer, AfterARebootTheWallClockDeadlineDecides) {
    Timer t = Timer::make(at(kNoon, 5000));
    t.toggle(at(kNoon, 5000));
    EXPECT_EQ(t.remaining(at(kNoon + 300, 40, "boot-b\n")), 20u * 60);
    EXPECT_EQ(t.remaining(at(kNoon - 100, 40, "boot-b\n")), 1500u);  // never more than the phase
}

TEST(FocusTimer, ADeadlinePassedWhileClosedIsDoneAndCountsTodayOnlyIfItEndedToday) {
    // Started at 23:00 local (UTC+1), ended 23:25, seen at 02:00: a focus
    // of yesterday.
    const std::int64_t offset = 3600;
    // Noon plus eleven hours is 23:00 UTC; taking the offset off gives 22:00 UTC, which is 23:00
    // on the local clock.
    const std::int64_t start = kNoon + 11 * 3600 - offset;
    Timer t = Timer::make(at(start, 100, "a\n", offset));
    t.toggle(at(start, 100, "a\n", offset));
    ASSERT_TRUE(t.tick(at(start + 3 * 3600, 100 + 3 * 3600, "a\n", offset)));
    EXPECT_EQ(t.status, Status::Done);
    EXPECT_EQ(t.left, 0u);
    // The focus counts in the overall total whenever it is noticed, but today's count depends on
    // the local day of its deadline, not of the tick that finds it.
    EXPECT_EQ(t.completed, 1u);
    EXPECT_EQ(t.today, 0u);
    // The tick also moves the stored day on to the day it ran in, so later sessions are counted
    // there.
    EXPECT_EQ(t.day, local_day(start + 3 * 3600, offset));

    // The same after a reboot, from the wall-clock deadline; and one that
    // ended today counts.
    Timer u = Timer::make(at(kNoon, 100));
    u.toggle(at(kNoon, 100));
    ASSERT_TRUE(u.tick(at(kNoon + 3600, 7, "other\n")));
    EXPECT_EQ(u.completed, 1u);
    EXPECT_EQ(u.today, 1u);
    // Once Done, a later tick on the same day changes nothing and says so by returning false;
    // otherwise one focus would be counted at each tick.
    EXPECT_FALSE(u.tick(at(kNoon + 3700, 8, "other\n")));
}

TEST(FocusTimer, TheFourthFocusIsFollowedByALongBreak) {
    Timer t = Timer::make(at(kNoon, 0));
    std::int64_t clock = 0;
    std::string phases;
    for (int k = 0; k < 10; ++k) {
        // One press after Done both moves to the next phase and starts it, which is why the loop
        // needs a single toggle for each phase.
        t.toggle(at(kNoon + clock, clock));  // start (or the next phase after Done)
        phases += std::to_string(static_cast<int>(t.phase));
        // The clock moves by exactly the phase's length, so a deadline that is just reached must
        // already count as passed.
        clock += t.total;
        t.tick(at(kNoon + clock, clock));
        ASSERT_EQ(t.status, Status::Done);
    }
    // 0 is a focus, 1 a short break and 2 the long one. The fourth focus is the seventh digit, and
    // the long break after it does not stop the cycle: a focus and a short break follow.
    EXPECT_EQ(phases, "0101010201");
    EXPECT_EQ(t.completed, 5u);
}

TEST(FocusTimer, PauseResumeAdjustAndResetKeepTheirLengths) {
    Timer t = Timer::make(at(kNoon, 0));
    t.toggle(at(kNoon, 0));
    t.toggle(at(kNoon + 100, 100));
    EXPECT_EQ(t.status, Status::Paused);
    // 100 of the 1500 seconds have run, and pausing stores the 1400 left in place of deriving them
    // from a deadline.
    EXPECT_EQ(t.left, 1400u);
    t.adjust(0, +5);
    EXPECT_EQ(t.minutes[0], 30u);
    EXPECT_EQ(t.total, 1500u);  // a paused phase keeps its length
    EXPECT_EQ(t.left, 1400u);
    t.toggle(at(kNoon + 5000, 5000));
    // Resuming at 5000 sets a new deadline at 6400, so at 5400 there are 1000 seconds left; the
    // 4900 spent paused cost nothing.
    EXPECT_EQ(t.remaining(at(kNoon + 5400, 5400)), 1000u);

    Timer r = Timer::make(at(kNoon, 0));
    r.minutes[0] = 118;
    r.adjust(0, +5);
    // 118 + 5 would be 123; the length is held at the upper bound of 120 minutes.
    EXPECT_EQ(r.minutes[0], 120u);
    EXPECT_EQ(r.total, 7200u);  // a ready focus takes the new length
    r.minutes[1] = 1;
    r.adjust(1, -1);
    EXPECT_EQ(r.minutes[1], 1u);
    Timer same = r;
    // Only indexes 0 to 2 name a length; another one leaves the whole timer untouched.
    r.adjust(3, 10);
    EXPECT_EQ(r, same);
    // A huge negative step must stop at one minute and not wrap round in the unsigned field.
    r.adjust(2, -1000000);
    EXPECT_EQ(r.minutes[2], 1u);
    r.reset_to(Phase::LongBreak);
    EXPECT_EQ(r.total, 60u);
    EXPECT_EQ(r.status, Status::Ready);
    // A ready timer shows its full length whatever the clocks say, here with both at zero.
    EXPECT_EQ(r.clock_text(at(0, 0)), "01:00");
    r.reset_to(Phase::Focus);
    // Minutes are not turned into hours, so the text can be six characters long.
    EXPECT_EQ(r.clock_text(at(0, 0)), "120:00");
}

TEST(FocusTimer, DaysChangeEitherWayAndDeadlinesSaturate) {
    Timer t = Timer::make(at(kNoon, 0));
    t.today = 3;
    EXPECT_TRUE(t.tick(at(kNoon + 86400, 0)));
    EXPECT_EQ(t.today, 0u);
    t.today = 2;
    // Any difference in the day clears today's count, not just a later day; the tick 60 seconds on
    // finds the same day and reports no change.
    EXPECT_TRUE(t.tick(at(kNoon - 86400, 0)));  // the wall clock set back a day
    EXPECT_EQ(t.today, 0u);
    EXPECT_FALSE(t.tick(at(kNoon - 86400 + 60, 0)));

    Timer far = Timer::make(at(kNoon, 0));
    // Adding 1500 seconds to a clock five short of the largest value would overflow, so both
    // deadlines stop at the maximum.
    far.toggle(at(std::numeric_limits<std::int64_t>::max() - 5, std::numeric_limits<std::int64_t>::max() - 5));
    EXPECT_EQ(far.wall, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(far.boot, std::numeric_limits<std::int64_t>::max());
    // A second before the epoch belongs to day -1; plain division, which rounds towards zero,
    // would put it in day 0.
    EXPECT_EQ(local_day(-1, 0), -1);
    far.completed = 4294967295u;
    // The boot clock reaches the saturated deadline and the focus ends, but a counter already at
    // its largest value stays there and does not go back to zero.
    far.tick(at(0, std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(far.completed, 4294967295u);
}

TEST(FocusTimerFile, CompactSortedAndTheSameTwice) {
    Timer t = Timer::make(at(kNoon, 42, "3f1c\n"));
    t.toggle(at(kNoon, 42, "3f1c\n"));
    const std::string json = t.to_json();
    // The deadlines are stored, not the start: boot is 42 + 1500 = 1542. Keys are in alphabetical
    // order and nothing is padded, so equal timers give equal bytes.
    EXPECT_EQ(json,
              "{\"boot\":1542,\"boot_id\":\"3f1c\\n\",\"completed\":0,\"day\":" + std::to_string(local_day(kNoon, 0)) +
                  ",\"left\":1500,\"minutes\":[25,5,15],\"phase\":0,\"status\":1,\"today\":0,\"total\":1500,"
                  "\"version\":1,\"wall\":" +
                  std::to_string(kNoon + 1500) + "}");
    auto back = Timer::from_json(json, at(0, 0));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, t);
    EXPECT_EQ(back->to_json(), json);

    if (orvell_testing::have("jq")) {
        orvell_testing::TempDir dir;
        const auto file = dir.file("timer.json", json);
        // An outside tool's sorted, compact form must match byte for byte, apart from the line end
        // it adds; without jq this part is left out.
        auto sorted = orvell_testing::run("jq -cS . " + orvell_testing::sh(file.string()));
        ASSERT_TRUE(sorted.has_value());
        EXPECT_EQ(*sorted, json + "\n");
    }
}

TEST(FocusTimerFile, AnyRuleBrokenRejectsTheWholeFile) {
    const std::string good = Timer::make(at(kNoon, 0)).to_json();
    // Puts another value in place of one key's in the valid text. A value runs to the next comma
    // or brace, except that of minutes, which has commas of its own and so ends at its bracket.
    auto with = [&](const std::string& key, const std::string& value) {
        std::string s = good;
        const std::string k = "\"" + key + "\":";
        auto at_key = s.find(k);
        auto end = s.find_first_of(",}", at_key + k.size());
        if (key == "minutes") end = s.find(']', at_key) + 1;
        return s.substr(0, at_key + k.size()) + value + s.substr(end);
    };
    // Most numbers are one step past a bound: 7201 seconds is over 120 minutes, 1501 is over the
    // total of 1500, and 4294967296 is one over 32 bits. 15.0 and 1e3 have whole values but are
    // not written as integers, which is enough to reject them.
    const std::pair<std::string, std::string> rejected[] = {
        {"version", "2"},        {"phase", "3"},
        {"phase", "-1"},         {"status", "4"},
        {"minutes", "[0,5,15]"}, {"minutes", "[25,61,15]"},
        {"minutes", "[25,5]"},   {"minutes", "[25,5,15.0]"},
        {"total", "7201"},       {"total", "0"},
        {"left", "1501"},        {"left", "1e3"},
        {"completed", "-1"},     {"today", "4294967296"},
        {"day", "1.5"},          {"wall", "9223372036854775808"},
        {"boot_id", "7"},
    };
    for (const auto& [key, value] : rejected) {
        EXPECT_FALSE(Timer::from_json(with(key, value), at(0, 0)).has_value()) << key << "=" << value;
    }
    // The position found in the good text still fits here, as one digit of status replaced
    // another. A paused or a ready timer must have time left.
    EXPECT_FALSE(Timer::from_json(with("status", "2").replace(good.find("\"left\":1500"), 11, "\"left\":0"), at(0, 0)));
    EXPECT_FALSE(Timer::from_json(with("status", "0").replace(good.find("\"left\":1500"), 11, "\"left\":0"), at(0, 0)));
    EXPECT_FALSE(Timer::from_json(with("status", "3"), at(0, 0)));  // Done with time left
    EXPECT_FALSE(Timer::from_json("[1]", at(0, 0)));
    EXPECT_FALSE(Timer::from_json(good + "x", at(0, 0)));
    // Extra keys and a fourth duration are fine.
    EXPECT_TRUE(Timer::from_json(with("minutes", "[25,5,15,99]"), at(0, 0)));
    EXPECT_TRUE(Timer::from_json("{\"extra\":true," + good.substr(1), at(0, 0)));
    // The lowest signed 64-bit value is in range, while one past the highest is rejected above.
    EXPECT_TRUE(Timer::from_json(with("wall", "-9223372036854775808"), at(0, 0)));
}

TEST(FocusTimerFile, TheFileOnTheCardAndOneThatDoesNotReadSetAside) {
    orvell_testing::TempDir dir;
    const auto path = dir / "pomodoro" / "timer.json";
    // Neither the folder nor the file exists yet, which is a first start and not an error: a new
    // timer comes back and nothing is rejected.
    auto fresh = load_timer(path, at(kNoon, 0));
    ASSERT_TRUE(fresh.has_value());
    EXPECT_FALSE(fresh->rejected);

    Timer t = fresh->timer;
    t.toggle(at(kNoon, 0));
    ASSERT_TRUE(save_timer(path, t).has_value());
    EXPECT_FALSE(std::filesystem::exists(dir / "pomodoro" / "timer.tmp"));
    auto loaded = load_timer(path, at(kNoon + 60, 60));
    ASSERT_TRUE(loaded.has_value());
    // Loading a minute later gives the very timer that was saved; passing time is left to
    // remaining and tick, which work from the stored deadlines.
    EXPECT_EQ(loaded->timer, t);

    int kept = 0;
    // The first is JSON with the wrong version; the second holds a byte that is not valid UTF-8,
    // so it must be set aside byte for byte too.
    for (const std::string& bad : {std::string("{\"version\":2}"), std::string("{\"boot_id\":\"\xff\"}")}) {
        // Each kept under a name of its own, and the line to log says which.
        const std::string aside = ++kept == 1 ? "save.invalid" : "save.invalid." + std::to_string(kept);
        orvell_testing::spill(path, bad);
        auto reject = load_timer(path, at(kNoon, 0));
        ASSERT_TRUE(reject.has_value());
        EXPECT_TRUE(reject->rejected);
        EXPECT_EQ(reject->timer, Timer::make(at(kNoon, 0)));
        EXPECT_EQ(orvell_testing::slurp(dir / "pomodoro" / aside), bad);
        EXPECT_EQ(reject->aside_said, path.string() + " was set aside as " + (dir / "pomodoro" / aside).string() +
                                          ", so that the next save does not write over it");
    }

    std::filesystem::remove(path);
    // A path that exists but cannot be read gives an error, unlike a missing or an invalid file,
    // which both give a new timer.
    std::filesystem::create_directory(path);  // cannot be read: start-up ends
    auto refused = load_timer(path, at(kNoon, 0));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().rfind("cannot read saved timer: ", 0), 0u);
}

TEST(FocusTimerClocks, ReadsTheKernelsBootClockAndBootId) {
    const std::string id = read_boot_id();
    ASSERT_EQ(id.size(), 37u);  // 36 characters and the line end, kept
    EXPECT_EQ(id.back(), '\n');
    Now now = Now::read(id, 3600);
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    // The two readings can fall on either side of a second's edge, so a difference of one is
    // allowed.
    EXPECT_LE(std::abs(now.boot - ts.tv_sec), 1);
    EXPECT_GT(now.wall, 1700000000);
    EXPECT_EQ(now.offset, 3600);
}

}  // namespace
}  // namespace velmar_pomodoro::timer
