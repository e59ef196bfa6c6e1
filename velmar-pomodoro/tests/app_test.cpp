// The focus timer's loop state and view, apart from the panel: the action
// codes and the confirm flow, the choice of update, the waits, the rows of
// the view, the ring and the two-tone zones.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/controller.h"
#include "layout/layout.h"
#include "orvell_platform/files.h"
#include "velmar_ui/device/clock.h"

namespace velmar_pomodoro {
namespace {

namespace fs = std::filesystem;
using timer::Phase;
using timer::Status;

Now at(std::int64_t wall, std::int64_t boot = 1000, std::int64_t offset = 0) {
    return Now{.wall = wall, .boot = boot, .offset = offset, .boot_id = "id\n"};
}

struct TempDir {
    fs::path path;
    TempDir() {
        char name[] = "/tmp/velmar-pomodoro-test-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

Controller fresh(const fs::path& dir) {
    Controller c;
    c.path = dir / "timer.json";
    c.timer = Timer::make(at(100000));
    return c;
}

TEST(PomodoroActions, PhaseChoicesAskWhileAPhaseIsUnderWayAndActOtherwise) {
    TempDir dir;
    const Now now = at(100000);
    // Ready: Break sets up the short break at once.
    Controller c = fresh(dir.path);
    c.apply(4, now);
    EXPECT_EQ(c.timer.phase, Phase::ShortBreak);
    EXPECT_EQ(c.timer.total, 300u);
    EXPECT_TRUE(c.changed && c.full);
    EXPECT_TRUE(c.confirm_text.empty());
    // After four focus phases the break is the long one.
    c = fresh(dir.path);
    c.timer.completed = 4;
    c.apply(4, now);
    EXPECT_EQ(c.timer.phase, Phase::LongBreak);

    // Running: Break only asks; Keep timer leaves it running.
    c = fresh(dir.path);
    c.apply(5, now);
    ASSERT_EQ(c.timer.status, Status::Running);
    c.changed = false;
    c.apply(4, now);
    EXPECT_EQ(c.confirm_text, kStartOver);
    EXPECT_EQ(c.pending, Phase::ShortBreak);
    EXPECT_EQ(c.timer.phase, Phase::Focus);
    EXPECT_EQ(c.timer.status, Status::Running);
    EXPECT_FALSE(c.changed);
    c.apply(10, now);
    EXPECT_TRUE(c.confirm_text.empty());
    EXPECT_FALSE(c.pending);
    EXPECT_EQ(c.timer.status, Status::Running);
    // Reset while paused asks too; Start over sets the phase up again.
    c.apply(5, now);
    ASSERT_EQ(c.timer.status, Status::Paused);
    c.apply(8, now);
    EXPECT_EQ(c.pending, Phase::Focus);
    c.apply(11, now);
    EXPECT_EQ(c.timer.status, Status::Ready);
    EXPECT_EQ(c.timer.left, 1500u);
    EXPECT_TRUE(c.confirm_text.empty());
    // Start over with nothing pending changes nothing.
    c.changed = false;
    c.apply(11, now);
    EXPECT_FALSE(c.changed);
    // Focus while already in focus is nothing to ask about.
    c.apply(5, now);
    c.apply(3, now);
    EXPECT_TRUE(c.confirm_text.empty());
}

TEST(PomodoroActions, SteppersBackAndUnknownCodes) {
    TempDir dir;
    const Now now = at(100000);
    Controller c = fresh(dir.path);
    // Below the countdown: 5 minutes in focus, 1 in a break, only when Ready.
    c.apply(7, now);
    EXPECT_EQ(c.timer.minutes[0], 30u);
    EXPECT_EQ(c.timer.left, 1800u);
    c.apply(4, now);
    c.apply(6, now);
    EXPECT_EQ(c.timer.minutes[1], 4u);
    c.apply(5, now);
    c.changed = false;
    c.apply(6, now);
    EXPECT_EQ(c.timer.minutes[1], 4u);
    EXPECT_TRUE(c.changed);
    // The sheet's steppers work in any status, a minute at a time, and a
    // running phase keeps its length.
    struct Case {
        int code;
        std::size_t index;
        int step;
    };
    for (const Case k :
         {Case{20, 0, -1}, Case{21, 0, 1}, Case{22, 1, -1}, Case{23, 1, 1}, Case{24, 2, -1}, Case{25, 2, 1}}) {
        const std::uint32_t was = c.timer.minutes[k.index];
        c.apply(k.code, now);
        EXPECT_EQ(static_cast<int>(c.timer.minutes[k.index]), static_cast<int>(was) + k.step) << k.code;
    }
    EXPECT_EQ(c.timer.total, 240u);
    // Codes of no control only ask for a redraw.
    const Timer before = c.timer;
    for (int code : {0, 9, 12, 19, 26, 1000}) {
        c.dirty = false;
        EXPECT_FALSE(c.apply(code, now));
        EXPECT_TRUE(c.dirty);
    }
    EXPECT_EQ(c.timer, before);
    // Back closes the sheet first, then leaves.
    c.apply(2, now);
    EXPECT_TRUE(c.settings_open);
    EXPECT_FALSE(c.apply(1, now));
    EXPECT_FALSE(c.settings_open);
    EXPECT_TRUE(c.apply(1, now));
}

TEST(PomodoroActions, ATapOnPauseAsThePhaseRunsOutStartsNothing) {
    TempDir dir;
    Controller c = fresh(dir.path);
    c.apply(5, at(100000, 1000));
    c.changed = false;
    // The pass in which the focus ran out: the tick ends it, the tap meant
    // for Pause is dropped.
    c.queue = {5};
    c.tick(at(101500, 2500));
    EXPECT_EQ(c.timer.status, Status::Done);
    EXPECT_TRUE(c.ran_out && c.full && c.changed);
    EXPECT_FALSE(c.drain(at(101500, 2500)));
    EXPECT_EQ(c.timer.status, Status::Done);
    EXPECT_EQ(c.timer.completed, 1u);
    // The next pass's tap starts the break.
    c.queue = {5};
    c.tick(at(101501, 2501));
    EXPECT_FALSE(c.ran_out);
    c.drain(at(101501, 2501));
    EXPECT_EQ(c.timer.phase, Phase::ShortBreak);
    EXPECT_EQ(c.timer.status, Status::Running);
}

TEST(PomodoroActions, SavesAfterAChangeAndSaysWhenItCannot) {
    TempDir dir;
    Controller c = fresh(dir.path);
    c.apply(5, at(100000));
    c.save_if_changed();
    EXPECT_FALSE(c.changed);
    ASSERT_TRUE(fs::exists(c.path));
    EXPECT_EQ(Timer::from_json(orvell_platform::files::read_whole(c.path).value(), at(0)), c.timer);
    EXPECT_TRUE(c.message.empty());
    // A folder that cannot be made: the notice, the timer unchanged.
    std::FILE* f = std::fopen((dir.path / "plain").c_str(), "w");
    std::fclose(f);
    c.path = dir.path / "plain" / "timer.json";
    c.apply(5, at(100010));
    const Timer kept = c.timer;
    ::testing::internal::CaptureStderr();
    c.save_if_changed();
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.message, kCannotSave);
    EXPECT_EQ(said.rfind("velmar-pomodoro: save: ", 0), 0u) << said;
    EXPECT_EQ(c.timer, kept);
}

TEST(PomodoroActions, AWakeDropsTheQuestionAndWhatWasQueued) {
    TempDir dir;
    Controller c = fresh(dir.path);
    c.apply(5, at(100000));
    c.apply(3, at(100000));
    c.apply(4, at(100000));
    c.queue = {5, 8};
    c.dirty = c.full = false;
    ::testing::internal::CaptureStderr();
    c.resumed();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velmar-pomodoro: resumed; deadline retained\n");
    EXPECT_TRUE(c.confirm_text.empty());
    EXPECT_FALSE(c.pending);
    EXPECT_TRUE(c.queue.empty());
    EXPECT_TRUE(c.dirty && c.full);
    EXPECT_EQ(c.timer.status, Status::Running);
}

TEST(PomodoroRedraw, FullFirstThenFastSecondsAndAFullMinuteAndNoneUnderTheSheet) {
    TempDir dir;
    Controller c = fresh(dir.path);
    EXPECT_EQ(c.choose(at(100000), false, false), Redraw::Full);
    EXPECT_EQ(c.choose(at(100000), false, false), Redraw::None);
    // A start is a fast update; so is each running second.
    c.apply(5, at(100000));
    EXPECT_EQ(c.choose(at(100000), false, false), Redraw::Fast);
    EXPECT_EQ(c.choose(at(100000, 1001), false, false), Redraw::Fast);
    EXPECT_EQ(c.choose(at(100000, 1001), false, false), Redraw::None);
    // Once a minute a running timer is drawn whole.
    EXPECT_EQ(c.choose(at(100000, 1002), true, false), Redraw::Full);
    // Under the settings sheet the seconds alone draw nothing, and the
    // minute's full update waits too.
    c.apply(2, at(100000));
    EXPECT_EQ(c.choose(at(100000, 1003), false, false), Redraw::Full);
    EXPECT_EQ(c.choose(at(100000, 1004), false, false), Redraw::None);
    EXPECT_EQ(c.choose(at(100000, 1065), true, false), Redraw::None);
    // A stepper of the sheet is drawn fast; a wake forces a full update.
    c.apply(23, at(100000));
    EXPECT_EQ(c.choose(at(100000, 1066), false, false), Redraw::Fast);
    EXPECT_EQ(c.choose(at(100000, 1066), false, true), Redraw::Full);
}

TEST(PomodoroWait, ASecondWhileRunningMidnightOtherwiseHalfASecondWhileTurning) {
    TempDir dir;
    Controller c = fresh(dir.path);
    EXPECT_EQ(c.wait_ms(at(86400 * 20000 + 86399), false), 1000);
    EXPECT_EQ(c.wait_ms(at(86400 * 20000), false), 86400000);
    EXPECT_EQ(c.wait_ms(at(86400 * 20000 + 3600, 1000, 7200), false), (86400 - 10800) * 1000);
    // Before the epoch the remainder is taken non-negative.
    EXPECT_EQ(c.wait_ms(at(-1), false), 1000);
    EXPECT_EQ(c.wait_ms(at(100), true), 500);
    c.apply(5, at(100));
    EXPECT_EQ(c.wait_ms(at(100), false), 1000);
    EXPECT_EQ(c.wait_ms(at(100), true), 500);
}

// One line of GNU date's output under TZ=Europe/Berlin.
std::string gnu(const std::string& args) {
    std::FILE* p = ::popen(("TZ=Europe/Berlin date " + args).c_str(), "r");
    if (!p) return {};
    char buf[64] = {};
    const bool got = std::fgets(buf, sizeof buf, p) != nullptr;
    ::pclose(p);
    return got ? std::string(buf) : std::string();
}

// The UTC offset in seconds GNU date gives the instant.
std::int64_t gnu_offset(std::int64_t t) {
    const std::string z = gnu("-d @" + std::to_string(t) + " +%z");
    if (z.size() < 5) return -1;
    const std::int64_t v = std::stoll(z.substr(1, 2)) * 3600 + std::stoll(z.substr(3, 2)) * 60;
    return z[0] == '-' ? -v : v;
}

// The next local midnight by GNU date's calendar.
std::int64_t gnu_next_midnight(std::int64_t t) {
    const std::string day = gnu("-d @" + std::to_string(t) + " +%F").substr(0, 10);
    std::FILE* p = ::popen(("TZ=UTC date -d '" + day + " + 1 day' +%F").c_str(), "r");
    char buf[64] = {};
    const bool got = p && std::fgets(buf, sizeof buf, p) != nullptr;
    if (p) ::pclose(p);
    if (!got) return -1;
    return std::stoll(gnu("-d '" + std::string(buf, 10) + " 00:00:00' +%s"));
}

TEST(PomodoroWait, MidnightAgreesWithGnuDateAcrossBerlinsChanges) {
    if (std::system("date --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "GNU date is needed";
    velmar_ui::clock::Page page;
    page.zone = "Europe/Berlin";
    // Around the spring change (29 March 2026, 01:00 UTC) and the autumn one
    // (25 October 2026, 01:00 UTC): the evening before, the night of the
    // change on either side of it, the afternoon and the night after.
    for (const std::int64_t t :
         {1774728000LL, 1774738800LL, 1774745999LL, 1774746000LL, 1774785600LL, 1774821600LL, 1792875600LL,
          1792879200LL, 1792884600LL, 1792889999LL, 1792890000LL, 1792929600LL, 1792971000LL}) {
        // The zone's offset as the loop takes it at its start.
        const std::int64_t offset = page.offset(t);
        ASSERT_EQ(offset, gnu_offset(t)) << t;
        const std::int64_t midnight = gnu_next_midnight(t);
        ASSERT_GT(midnight, t);
        // The loop keeps that offset for the run, so on the night of a
        // change it wakes at midnight of the time it started in: an hour
        // after the real one in spring, an hour before it in autumn. On
        // every other night it wakes at the real midnight.
        const std::int64_t drift = gnu_offset(midnight) - offset;
        EXPECT_EQ(until_midnight_ms(at(t, 1000, offset)), (midnight - t + drift) * 1000) << t;
    }
}

TEST(PomodoroView, RowsFromTheTimer) {
    Timer t = Timer::make(at(100000));
    TimerView v;
    update_view(v, t, at(100000));
    EXPECT_EQ(v.ring_lit, 60);
    EXPECT_EQ(v.time_text, "25:00");
    EXPECT_EQ(v.status_text, "Ready when you are");
    EXPECT_EQ(v.main_label, "Start");
    EXPECT_EQ(v.durations, (std::vector<std::string>{"25 min", "5 min", "15 min"}));
    EXPECT_TRUE(v.ready && v.is_focus);
    // 14:59 of 25 minutes: 35.96 segments, rounded up.
    t.toggle(at(100000, 1000));
    update_view(v, t, at(100601, 1601));
    EXPECT_EQ(v.time_text, "14:59");
    EXPECT_EQ(v.ring_lit, 36);
    EXPECT_EQ(v.status_text, "Time for one thing");
    EXPECT_EQ(v.main_label, "Pause");
    EXPECT_FALSE(v.ready);
    t.toggle(at(100601, 1601));
    update_view(v, t, at(100601, 1601));
    EXPECT_EQ(v.status_text, "Paused");
    EXPECT_EQ(v.main_label, "Resume");
    t.toggle(at(100601, 1601));
    t.tick(at(102000, 3000));
    update_view(v, t, at(102000, 3000));
    EXPECT_EQ(v.ring_lit, 0);
    EXPECT_EQ(v.status_text, "Focus complete");
    EXPECT_EQ(v.main_label, "Start break");
    EXPECT_EQ(v.today_text, "1");
    t.toggle(at(102000, 3000));
    update_view(v, t, at(102000, 3000));
    EXPECT_EQ(v.phase_label, "Short break");
    EXPECT_EQ(v.status_text, "Time to rest");
    EXPECT_FALSE(v.is_focus);
    t.tick(at(103000, 4000));
    update_view(v, t, at(103000, 4000));
    EXPECT_EQ(v.status_text, "Break complete");
    EXPECT_EQ(v.main_label, "Start focus");
}

TEST(PomodoroView, TheNextLineNamesTheComingBreak) {
    struct Case {
        Phase phase;
        Status status;
        std::uint32_t completed;
        std::uint32_t short_minutes;
        const char* want;
    };
    for (const Case k : {
             Case{Phase::Focus, Status::Ready, 0, 5, "Next: 5 minutes of rest"},
             Case{Phase::Focus, Status::Ready, 3, 5, "Next: 15 minutes of rest"},
             Case{Phase::Focus, Status::Running, 3, 5, "Next: 15 minutes of rest"},
             Case{Phase::Focus, Status::Done, 4, 5, "Next: 15 minutes of rest"},
             Case{Phase::Focus, Status::Ready, 4, 5, "Next: 5 minutes of rest"},
             Case{Phase::Focus, Status::Ready, 0, 1, "Next: 1 minute of rest"},
             Case{Phase::Focus, Status::Ready, UINT32_MAX, 5, "Next: 5 minutes of rest"},
             Case{Phase::LongBreak, Status::Running, 4, 5, "Next: 25 minutes of focus"},
             Case{Phase::ShortBreak, Status::Done, 1, 5, "Next: 25 minutes of focus"},
         }) {
        Timer t;
        t.phase = k.phase;
        t.status = k.status;
        t.completed = k.completed;
        t.minutes[1] = k.short_minutes;
        EXPECT_EQ(next_text(t), k.want) << k.completed << " " << static_cast<int>(k.status);
    }
    Timer one;
    one.minutes[0] = 1;
    one.phase = Phase::ShortBreak;
    EXPECT_EQ(next_text(one), "Next: 1 minute of focus");
}

TEST(PomodoroView, SixtyRingSegmentsClockwiseFromTheTop) {
    const auto paths = ring_segment_paths();
    ASSERT_EQ(paths.size(), 60u);
    EXPECT_EQ(paths[0], "M 365.864 24.051 A 336 336 0 0 1 389.284 25.279");
    // A quarter on, at 1 degree below the x axis.
    EXPECT_EQ(paths[15], "M 695.949 365.864 A 336 336 0 0 1 694.721 389.284");
    // The last one ends 2 degrees short of the top, mirroring the first.
    EXPECT_EQ(paths[59], "M 330.716 25.279 A 336 336 0 0 1 354.136 24.051");
}

TEST(PomodoroView, TwoToneZonesUprightWideAndUnderTheSheet) {
    using R = velmar_ui::fb::Rect;
    const auto rects = [](const velmar_ui::twotone::Zones& z) { return z.rects(); };
    EXPECT_EQ(rects(timer_zones(1264, 1680, false)), (std::vector<R>{{64, 267, 1136, 100},
                                                                     {432, 565, 400, 70},
                                                                     {382, 651, 500, 190},
                                                                     {432, 947, 400, 62},
                                                                     {64, 1159, 1136, 400}}));
    EXPECT_EQ(rects(timer_zones(1680, 1264, false)), (std::vector<R>{{64, 267, 1552, 100},
                                                                     {199, 577, 400, 70},
                                                                     {149, 653, 500, 190},
                                                                     {199, 911, 400, 62},
                                                                     {794, 524, 802, 400}}));
    EXPECT_EQ(rects(timer_zones(1264, 1680, true)), (std::vector<R>{{64, 280, 1136, 1350}}));
    EXPECT_TRUE(rects(timer_zones(100, 300, true)).empty());
}

}  // namespace
}  // namespace velmar_pomodoro
