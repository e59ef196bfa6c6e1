/*
 * Tests of the wake alarm, the power daemon's deadline and the small boot records, each run
 * against files in a temporary folder, so no real clock or preference is touched. The alarm tests
 * write a clock reading and an alarm, arm or disarm through the library, and read the alarm file
 * back. The deadline tests need a live process as well, because a pid counts only while it runs
 * the expected program; the fixture starts it before any file names it and kills it afterwards.
 * Expected times are worked out from clock values the tests write or read themselves.
 */
#include "machinery/request_socket.h"
#include "machinery/boot_records.h"
#include "machinery/powerd_status.h"
#include "machinery/wake_alarm.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "orvell_platform/text.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
namespace pr = velmar_launcher::machinery;
using orvell_testing::slurp;
using orvell_testing::spill;

// Gives the first table entry of that generation, or null when the table has none.
const orvell_platform::DeviceProfile* profile(orvell_platform::RemarkableGeneration g) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == g) return e.profile;
    return nullptr;
}
const orvell_platform::DeviceProfile* rm2() { return profile(orvell_platform::RemarkableGeneration::Remarkable2); }
// Stands for a device outside the reMarkable generations; arming must refuse it because its
// profile reports no pen.
const orvell_platform::DeviceProfile* kobo() { return profile(orvell_platform::RemarkableGeneration::None); }

// A clock folder as the kernel shows it: the counter and the alarm.
class WakeAlarm : public testing::Test {
protected:
    void SetUp() override { clock("1000", ""); }
    // With no alarm the file is left wholly empty, without even a newline, which the alarm reader
    // takes as 0, meaning none set.
    void clock(const std::string& now, const std::string& alarm) {
        spill(d / "since_epoch", now + "\n");
        spill(d / "wakealarm", alarm.empty() ? "" : alarm + "\n");
    }
    std::string alarm() { return std::string(orvell_platform::text::trim(slurp(d / "wakealarm"))); }
    orvell_testing::TempDir d;
};

TEST_F(WakeAlarm, AnEarlierAlarmIsKeptALaterOneReplacedAndPutBack) {
    clock("1000", "1030");
    // The target would be 1000 + 60 = 1060. The alarm at 1030 is still ahead and comes sooner, so
    // it already wakes the device in time; armed stays 0, and dropping the record then leaves the
    // file alone.
    auto kept = pr::arm_wake_alarm_in(d.path, 60, rm2());
    ASSERT_TRUE(kept) << kept.error().message;
    EXPECT_EQ(kept->armed, 0u);
    EXPECT_EQ(alarm(), "1030");

    // Now the alarm at 1300 comes after the target of 1060, so it would wake the device too late
    // and has to be replaced, with 1300 remembered.
    clock("1000", "1300");
    {
        auto armed = pr::arm_wake_alarm_in(d.path, 60, rm2());
        ASSERT_TRUE(armed) << armed.error().message;
        EXPECT_EQ(armed->previous, 1300u);
        EXPECT_EQ(armed->armed, 1060u);
        EXPECT_EQ(alarm(), "1060");
        // The file still holds the armed 1060, so it is cleared; the clock at 1000 is before 1300,
        // so 1300 is written again. Setting armed to 0 keeps the destructor from doing this a
        // second time.
        ASSERT_TRUE(pr::disarm_wake_alarm(*armed));
        EXPECT_EQ(alarm(), "1300") << "the earlier alarm, still ahead, comes back";
        EXPECT_EQ(armed->armed, 0u);
    }
    // An earlier alarm that has passed meanwhile is not put back; a record
    // that is dropped still armed clears its alarm.
    clock("1000", "1300");
    {
        auto armed = pr::arm_wake_alarm_in(d.path, 60, rm2());
        ASSERT_TRUE(armed);
        // The clock jumps past the remembered 1300 while the alarm is armed. The record's
        // destructor, run at the closing brace, writes "0" and finds nothing left to restore.
        spill(d / "since_epoch", "1400\n");
    }
    EXPECT_EQ(alarm(), "0");
}

TEST_F(WakeAlarm, AnotherProgramsAlarmIsLeftAlone) {
    auto armed = pr::arm_wake_alarm_in(d.path, 60, rm2());
    ASSERT_TRUE(armed);
    // 5000 is neither 0 nor the armed 1060, so someone else must have set it. Disarming succeeds
    // without writing, and the record gives up its claim.
    spill(d / "wakealarm", "5000\n");
    ASSERT_TRUE(pr::disarm_wake_alarm(*armed));
    EXPECT_EQ(alarm(), "5000");
}

TEST_F(WakeAlarm, RefusalsLeaveTheClockAsItWas) {
    struct Case {
        std::string now, alarm;
        std::uint32_t seconds;
        const orvell_platform::DeviceProfile* device;
        std::string error;
    };
    // The intervals 0 and 86401 lie just outside the allowed 1 to 86400. The large counter is 15
    // below the 64-bit maximum, so adding 60 would wrap round to a time long past. In the last
    // case the clock is good and it is the existing alarm that cannot be parsed.
    for (const Case& c : {
             Case{"1000", "1300", 0, rm2(), "Invalid wake interval"},
             Case{"1000", "1300", 86401, rm2(), "Invalid wake interval"},
             Case{"1000", "1300", 60, kobo(), "Unexpected RTC device"},
             Case{"18446744073709551600", "", 60, rm2(), "RTC counter overflow"},
             Case{"soon", "", 60, rm2(), "Invalid RTC counter"},
             Case{"1000", "-5", 60, rm2(), "Invalid RTC counter"},
         }) {
        SCOPED_TRACE(c.error + " " + c.now);
        clock(c.now, c.alarm);
        auto r = pr::arm_wake_alarm_in(d.path, c.seconds, c.device);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, c.error);
        // Each of these checks comes before the first write, so the alarm text must be exactly
        // what was there before the call.
        EXPECT_EQ(alarm(), c.alarm);
    }
    // A full day is the longest interval accepted, the other side of the 86401 refusal above.
    clock("1000", "");
    auto ok = pr::arm_wake_alarm_in(d.path, 86400, rm2());
    EXPECT_TRUE(ok);
}

TEST_F(WakeAlarm, AClockThatReadsBackAnotherValueFailsVerification) {
    // An alarm "file" that swallows what is written is no clock attribute
    // (those are regular files): it is refused before anything is written.
    fs::remove(d / "wakealarm");
    fs::create_symlink("/dev/null", d / "wakealarm");
    auto r = pr::arm_wake_alarm_in(d.path, 60, rm2());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, (d / "wakealarm").string() + " is not a regular file");
}

// The power daemon's deadline: a process started from the root's
// "bin/velmar-powerd" (a copy of sleep stands in), its pid file and the
// deadline file it keeps beside the sleep lock.
class Deadline : public testing::Test {
protected:
    // The order matters: the program must be running before its pid can be written. The
    // power_off_minutes value of 60 is the timer that a valid deadline line has to repeat as its
    // third field.
    void SetUp() override {
        fs::create_directories(d / "bin");
        fs::create_directories(d / "run");
        // This has to be a real copy: the exe link in /proc gives the resolved file, so a symlink
        // would show /bin/sleep and never match the path under the root.
        fs::copy_file("/bin/sleep", d / "bin/velmar-powerd");
        daemon = start(d / "bin/velmar-powerd");
        spill(d / "run/powerd.pid", std::to_string(daemon) + "\n");
        orvell_testing::put(d / "preferences/power.conf", "idle_minutes=10\npower_off_minutes=60\n");
    }
    void TearDown() override {
        // Pids not started stay at -1 and must be skipped, since kill with -1 signals every
        // process the user may reach. The wait reaps the child so that no zombie outlives the
        // test.
        for (pid_t p : {daemon, other}) {
            if (p > 0) {
                ::kill(p, SIGKILL);
                ::waitpid(p, nullptr, 0);
            }
        }
    }
    // Forks and runs the program for 60 seconds, and returns once its exe link shows that path.
    // Returning earlier would let a test look while the child still appears as the test binary.
    pid_t start(const fs::path& program) {
        const pid_t p = ::fork();
        if (p == 0) {
            ::execl(program.c_str(), program.c_str(), "60", nullptr);
            ::_exit(127);
        }
        // The exe link names the program only after exec.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            std::error_code ec;
            // The error_code form returns an empty path on failure, so an unreadable link means
            // another try and not an exception.
            if (fs::read_symlink("/proc/" + std::to_string(p) + "/exe", ec) == program) break;
            // Running out of time is recorded as a failure but the pid is still returned, so
            // TearDown can end the process.
            if (std::chrono::steady_clock::now() > guard) {
                ADD_FAILURE() << program << " never ran in pid " << p;
                break;
            }
            ::usleep(5000);
        }
        return p;
    }
    void deadline(const std::string& text) { spill(d / "run/power-sleep.lock.deadline", text); }
    std::uint64_t now() { return *pr::boot_clock(); }

    orvell_testing::TempDir d;
    pid_t daemon = -1, other = -1;
};

TEST_F(Deadline, OnlyTheDaemonsOwnFileForItsOwnTimerCounts) {
    const std::string pid = std::to_string(daemon);
    // The clock is read on both sides of the call, so the time that passed in between can be
    // allowed for. If 2 seconds go by, 98 left is still correct: 98 + 2 + 1 is at least 100.
    const std::uint64_t before = now();
    deadline(pid + " " + std::to_string(before + 100) + " 60\n");
    auto left = pr::powerd_deadline(d.path);
    const std::uint64_t after = now();
    ASSERT_TRUE(left);
    // A loaded machine can let seconds pass between the two looks.
    EXPECT_GE(*left + (after - before) + 1, 100u);
    EXPECT_LE(*left, 100u);

    struct Case {
        std::string file;
        std::optional<std::uint64_t> left;
    };
    // This test's own process is alive and surely no daemon; a neighbouring
    // pid could be another test's daemon stand-in.
    const std::string stranger = std::to_string(::getpid());
    // A line counts only with exactly three fields: the daemon's pid, a boot-clock second above 0,
    // and the minutes set in the preferences. So another pid, 30 for 60, a fourth field or a
    // missing third gives nothing. A deadline 7200 seconds ahead is refused too, as a 60 minute
    // timer can leave at most 3600.
    for (const Case& c : {
             Case{stranger + " " + std::to_string(now() + 100) + " 60", std::nullopt},
             Case{pid + " " + std::to_string(now() + 100) + " 30", std::nullopt},
             Case{pid + " " + std::to_string(now() + 100) + " 60 9", std::nullopt},
             Case{pid + " " + std::to_string(now() + 100), std::nullopt}, Case{pid + " soon 60", std::nullopt},
             Case{pid + " 0 60", std::nullopt}, Case{pid + " 1 60", 1},             // passed: one second
             Case{pid + " " + std::to_string(now() + 7200) + " 60", std::nullopt},  // beyond the timer
         }) {
        SCOPED_TRACE(c.file);
        deadline(c.file);
        EXPECT_EQ(pr::powerd_deadline(d.path), c.left);
    }
    // The timer's edge, at a clock of the test's own: read off the boot
    // clock, a second that ticks between the write and the read would move it.
    const std::uint32_t own = static_cast<std::uint32_t>(daemon);
    // 8600 - 5000 = 3600 seconds, exactly 60 minutes, which is still allowed. 8601 leaves 3601 and
    // is refused, while 4999 is already past and is reported as 1 rather than 0.
    EXPECT_EQ(pr::deadline_left(pid + " 8600 60", own, 60, 5000), 3600u) << "the whole timer is left";
    EXPECT_EQ(pr::deadline_left(pid + " 8601 60", own, 60, 5000), std::nullopt) << "a second beyond the timer";
    EXPECT_EQ(pr::deadline_left(pid + " 4999 60", own, 60, 5000), 1u) << "passed: one second";

    // The deadline line is made valid again first, so only the changed preference can explain the
    // empty answer.
    deadline(pid + " " + std::to_string(now() + 100) + " 60\n");
    spill(d / "preferences/power.conf", "power_off_minutes=never\n");
    EXPECT_EQ(pr::powerd_deadline(d.path), std::nullopt) << "no power-off timer";
}

TEST_F(Deadline, APidFileNamingAnotherProgramIsNoDaemon) {
    deadline(std::to_string(daemon) + " " + std::to_string(now() + 100) + " 60\n");
    // Shows that the fixture's daemon is recognised, so that the refusal below comes from the swap
    // and not from a broken setup.
    ASSERT_TRUE(pr::running_powerd(d.path));
    fs::copy_file("/bin/sleep", d / "bin/sleep");
    other = start(d / "bin/sleep");
    // The pid file and the deadline agree with each other and name a live process; the program
    // that process runs is the one thing wrong.
    spill(d / "run/powerd.pid", std::to_string(other) + "\n");
    deadline(std::to_string(other) + " " + std::to_string(now() + 100) + " 60\n");
    EXPECT_EQ(pr::running_powerd(d.path), std::nullopt);
    EXPECT_EQ(pr::powerd_deadline(d.path), std::nullopt);
}

TEST(BootRecords, CountSessionUpAndSettleTime) {
    orvell_testing::TempDir d;
    // A missing file and unreadable text both count as 0, so a damaged record never stops the
    // start.
    EXPECT_EQ(pr::read_boot_count(d.path), 0u);
    orvell_testing::put(d / "preferences/boot-count", "3\n");
    EXPECT_EQ(pr::read_boot_count(d.path), 3u);
    spill(d / "preferences/boot-count", "three\n");
    EXPECT_EQ(pr::read_boot_count(d.path), 0u);
    // A pipe in its place reads as no count, at once (the start never waits on it).
    fs::remove(d / "preferences/boot-count");
    ASSERT_EQ(::mkfifo((d / "preferences/boot-count").c_str(), 0600), 0);
    // With no writer, a blocking open of the pipe would hang. The read runs in a child whose alarm
    // kills it after 5 seconds, so a hang shows as a bad status and does not stall the suite.
    const auto piped = orvell_testing::in_child([&] {
        ::alarm(5);
        return pr::read_boot_count(d.path) == 0 ? 0 : 1;
    });
    EXPECT_EQ(piped.status, 0);
    // The pipe is still in place here, so clearing has to remove whatever stands at that path, not
    // only a regular file.
    ASSERT_TRUE(pr::clear_boot_count(d.path));
    EXPECT_FALSE(fs::exists(d / "preferences/boot-count"));
    EXPECT_TRUE(pr::clear_boot_count(d.path)) << "a missing count is cleared already";

    ASSERT_TRUE(pr::mark_session_live(d.path));
    const std::string up = slurp(d / "preferences/session-up");
    ASSERT_FALSE(up.empty());
    EXPECT_EQ(up.back(), '\n');
    // The record is the wall-clock time in seconds; 5 seconds of tolerance covers a slow machine
    // between the write and this check.
    EXPECT_NEAR(std::stoll(up), static_cast<long long>(std::time(nullptr)), 5);

    // An unset, empty, non-numeric or overflowing value falls back to 120 seconds. An explicit 0
    // is a real setting and must not be mistaken for a missing one.
    for (auto [value, seconds] : {std::pair<const char*, long>{nullptr, 120},
                                  {"abc", 120},
                                  {"", 120},
                                  {"0", 0},
                                  {"45", 45},
                                  {"99999999999999999999999", 120}}) {
        orvell_testing::ScopedEnv env("ORVELL_SESSION_SETTLE_SECONDS", value);
        EXPECT_EQ(pr::settle_time().count(), seconds) << (value ? value : "unset");
    }
}

}  // namespace
