// One sleep of a reMarkable 2 testbed: its clock, charger and power key are
// mocked, systemctl is a stand-in that notes the alarm it finds set and
// "sleeps" for as long as the test says.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "machinery/request_socket.h"
#include "machinery/powerd_status.h"
#include "machinery/wake_alarm.h"
#include "machinery/stop_flag.h"
#include "modules/power_states.h"
#include "orvell_platform/text.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::modules::power_states;
namespace pr = velmar_launcher::machinery;
using namespace std::chrono_literals;
using orvell_platform::RemarkableGeneration;
using orvell_testing::slurp;

const orvell_platform::DeviceProfile* profile(RemarkableGeneration g) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == g) return e.profile;
    return nullptr;
}

std::string trimmed(const std::string& s) { return std::string(orvell_platform::text::trim(s)); }

void write_sys(const std::string& path, const std::string& value) { std::ofstream(path) << value; }

class Suspend : public testing::Test {
protected:
    // The stand-ins' variables, in the environment before the testbed's
    // thread runs, empty (each stand-in's default); a test replaces them in
    // place.
    orvell_testing::ScopedEnv standin_slept{"SUSPEND_SECONDS", ""};
    orvell_testing::ScopedEnv standin_status{"SYSTEMCTL_STATUS", ""};
    orvell_testing::ScopedEnv standin_errno{"REFUSED_WITH", ""};

    void SetUp() override {
        tb = std::make_unique<orvell_testbed::Testbed>(device());
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb->error();
        ASSERT_TRUE(tb->ok()) << tb->error();
        const fs::path at = d / "alarm-at-suspend";
        systemctl = path.add("systemctl", "cat /sys/class/rtc/rtc0/wakealarm >" + at.string() +
                                              "\nsleep ${SUSPEND_SECONDS:-0}\nexit ${SYSTEMCTL_STATUS:-0}");
        ASSERT_EQ(path.resolves("systemctl"), systemctl) << "the real systemctl must never run here";
        fs::create_directories(root / "run");
        fs::create_directories(root / "bin");
        cable(false);
        velmar_launcher::machinery::stop_flag() = false;
    }
    void TearDown() override {
        velmar_launcher::machinery::stop_flag() = false;
        if (daemon > 0) {
            ::kill(daemon, SIGKILL);
            ::waitpid(daemon, nullptr, 0);
        }
    }
    virtual const char* device() const { return "remarkable2"; }
    void cable(bool in) { write_sys("/sys/class/power_supply/max77818-charger/online", in ? "1\n" : "0\n"); }
    std::string alarm() { return trimmed(slurp("/sys/class/rtc/rtc0/wakealarm")); }
    std::string alarm_at_suspend() { return trimmed(slurp(d / "alarm-at-suspend")); }

    // A power daemon whose deadline lies `in` seconds ahead (a copy of
    // sleep stands in for it: only its program path and pid file count).
    void daemon_with_deadline(std::uint64_t in) {
        fs::copy_file("/bin/sleep", root / "bin/velmar-powerd", fs::copy_options::overwrite_existing);
        daemon = ::fork();
        if (daemon == 0) {
            ::execl((root / "bin/velmar-powerd").c_str(), "velmar-powerd", "60", nullptr);
            ::_exit(127);
        }
        ASSERT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return pr::running_powerd(root); },
            [&] {
                orvell_testing::put(root / "run/powerd.pid", std::to_string(daemon) + "\n");
                ::usleep(5000);
            }));
        orvell_testing::put(root / "preferences/power.conf", "power_off_minutes=1\n");
        deadline_written = *pr::boot_clock();
        orvell_testing::put(root / "run/power-sleep.lock.deadline",
                            std::to_string(daemon) + " " + std::to_string(deadline_written + in) + " 1\n");
        ASSERT_TRUE(pr::powerd_deadline(root));
    }

    // Returns once the sleep says, in the file its standard error is
    // captured to, that it waits on the charger (after drawing the face and
    // parking the panel, which takes a while on a loaded machine); or once
    // the sleep is over without it. The key is watched and the cable looked
    // at before that line: a press, a pull or a stop from then on is seen.
    static void once_waiting_on_the_charger(const fs::path& said, const std::atomic<bool>& over) {
        while (!over && slurp(said).find("slate-session: the charger is online") == std::string::npos)
            std::this_thread::sleep_for(5ms);
    }

    orvell_platform::Result<velmar_launcher::machinery::Woke> sleep(std::optional<std::uint32_t> wake, bool sleep_off) {
        return ss::suspend(panel, root, wake, sleep_off, profile(RemarkableGeneration::Remarkable2));
    }

    std::unique_ptr<orvell_testbed::Testbed> tb;
    orvell_testing::TempDir d;
    fs::path root = d / "root";
    standins::OnPath path{d / "standins"};
    fs::path systemctl;
    pid_t daemon = -1;
    // When the deadline was written, on the boot clock (seconds).
    std::uint64_t deadline_written = 0;
    velmar_ui::fb::SessionPanel panel{
        velmar_ui::fb::Framebuffer::over_memory({1404, 1872, 16, 2808, velmar_ui::fb::Rotation::None}), nullptr,
        nullptr};
};

TEST_F(Suspend, ASleepOffRequestArmsItsIntervalAndReportsTheWake) {
    orvell_testing::ScopedEnv slept("SUSPEND_SECONDS", "2.3");
    auto r = sleep(2, true);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (velmar_launcher::machinery::Woke{true, true}));
    EXPECT_EQ(alarm_at_suspend(), "1700000002");
    EXPECT_EQ(alarm(), "0") << "the alarm is cleared after the wake";
    EXPECT_EQ(path.runs("systemctl"), (std::vector<std::vector<std::string>>{{"start", "systemd-suspend.service"}}));
    EXPECT_EQ(slurp(root / "run/power-sleep.lock"), "");
    EXPECT_EQ(panel.framebuffer.sent().size(), 1u);
}

TEST_F(Suspend, ThePowerDaemonsDeadlineAndTheRequestTakeTheEarlierAlarm) {
    // The deadline is read a moment after it was written: its alarm may
    // come as much earlier as that moment took (a second or two, more on a
    // busy machine), never late.
    struct Case {
        std::uint64_t deadline;
        std::uint32_t wake;
        bool sleep_off;
        const char* slept;
        std::uint64_t alarm_lowest, alarm_highest;
        bool due;
    };
    for (const Case& c : {
             // A plain sleep counts only the daemon's deadline.
             Case{2, 60, false, "2.5", 1700000001, 1700000002, true},
             Case{30, 60, false, "0.1", 1700000028, 1700000030, false},
             Case{6, 1, false, "1.2", 1700000001, 1700000001, false},
             // A sleep-off request counts the alarm it armed.
             Case{6, 1, true, "1.2", 1700000001, 1700000001, true},
         }) {
        SCOPED_TRACE(std::to_string(c.deadline) + " " + std::to_string(c.wake) + (c.sleep_off ? " off" : ""));
        daemon_with_deadline(c.deadline);
        orvell_testing::ScopedEnv slept("SUSPEND_SECONDS", c.slept);
        auto r = sleep(c.wake, c.sleep_off);
        ASSERT_TRUE(r) << r.error().message;
        EXPECT_EQ(*r, (velmar_launcher::machinery::Woke{true, c.due}));
        const std::uint64_t alarm = std::stoull(alarm_at_suspend());
        // The seconds between the write and the sleep's end bound how late
        // the read came.
        const std::uint64_t read_within = *pr::boot_clock() - deadline_written;
        EXPECT_GE(alarm + read_within, c.alarm_lowest) << "the sleep ended " << read_within << " s after the write";
        EXPECT_LE(alarm, c.alarm_highest);
        ::kill(daemon, SIGKILL);
        ::waitpid(daemon, nullptr, 0);
        daemon = -1;
    }
}

TEST_F(Suspend, ACableAtTheFirstLookIgnoresTheDeadlineAndAStopEndsTheWait) {
    daemon_with_deadline(30);
    cable(true);
    testing::internal::CaptureStderr();
    std::atomic<bool> over{false};
    std::thread stopper([&over, said = fs::read_symlink("/proc/self/fd/2")] {
        once_waiting_on_the_charger(said, over);
        velmar_launcher::machinery::stop_flag() = true;
    });
    auto r = sleep(std::nullopt, false);
    over = true;
    const std::string said = testing::internal::GetCapturedStderr();
    stopper.join();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, velmar_launcher::machinery::Woke{}) << "the device never slept";
    EXPECT_EQ(alarm(), "") << "no alarm for the deadline with a cable in";
    EXPECT_TRUE(path.runs("systemctl").empty()) << "the kernel is not asked with a cable in";
    EXPECT_NE(said.find("slate-session: the charger is online, so the kernel is not asked to suspend"),
              std::string::npos);
    EXPECT_NE(said.find("slate-session: a stop arrived during the wait on the charger"), std::string::npos);
}

TEST_F(Suspend, PullingTheCableSuspendsAtOnce) {
    cable(true);
    testing::internal::CaptureStderr();
    std::atomic<bool> over{false};
    std::thread pull([this, &over, said = fs::read_symlink("/proc/self/fd/2")] {
        once_waiting_on_the_charger(said, over);
        cable(false);
    });
    auto r = sleep(std::nullopt, false);
    over = true;
    const std::string said = testing::internal::GetCapturedStderr();
    pull.join();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (velmar_launcher::machinery::Woke{true, false})) << "a cable at the first look never counts a timer";
    EXPECT_EQ(path.runs("systemctl").size(), 1u);
    EXPECT_NE(said.find("slate-session: the cable came out, so the kernel is asked to suspend now"), std::string::npos);
}

TEST_F(Suspend, ThePowerKeyEndsTheWaitOnTheCharger) {
    cable(true);
    testing::internal::CaptureStderr();
    std::atomic<bool> over{false};
    std::thread press([this, &over, said = fs::read_symlink("/proc/self/fd/2")] {
        once_waiting_on_the_charger(said, over);
        if (!over) tb->play("power", "power");
    });
    auto r = sleep(std::nullopt, false);
    over = true;
    const std::string said = testing::internal::GetCapturedStderr();
    press.join();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, velmar_launcher::machinery::Woke{}) << "the device never slept";
    EXPECT_TRUE(path.runs("systemctl").empty());
    EXPECT_NE(said.find("slate-session: the power key ended the wait on the charger"), std::string::npos);
}

TEST_F(Suspend, ASecondSleepFailsOnTheLockBeforeItDraws) {
    auto held = ss::take_sleep_lock(root);
    ASSERT_TRUE(held);
    auto r = sleep(10, false);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().os_code, EWOULDBLOCK);
    EXPECT_TRUE(panel.framebuffer.sent().empty());
    EXPECT_EQ(alarm(), "");
}

TEST_F(Suspend, AFailedSuspendServiceIsTheSleepsErrorAndTheAlarmIsCleared) {
    orvell_testing::ScopedEnv status("SYSTEMCTL_STATUS", "1");
    auto r = sleep(30, true);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "The stock suspend service failed");
    EXPECT_EQ(alarm_at_suspend(), "1700000030");
    EXPECT_EQ(alarm(), "0");
}

// The Paper Pure's guarded suspend: one retry after a freezer refusal.
class PaperPureSuspend : public Suspend {
protected:
    const char* device() const override { return "paper-pure"; }
    void SetUp() override {
        Suspend::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        stats = fs::path(tb->root()) / "sys/power/suspend_stats";
        fs::create_directories(stats);
        for (auto [name, value] : {std::pair{"success", "4"},
                                   {"fail", "0"},
                                   {"failed_freeze", "0"},
                                   {"last_failed_step", ""},
                                   {"last_failed_errno", "0"}})
            orvell_testing::spill(stats / name, std::string(value) + "\n");
        // The first suspend is refused by the freezer with the errno the
        // test says; the second goes through.
        const fs::path count = d / "suspends";
        systemctl = path.add("systemctl", "n=$(cat " + count.string() + " 2>/dev/null || echo 0)\necho $((n + 1)) >" +
                                              count.string() +
                                              "\n[ \"$n\" -gt 0 ] && exit 0\n"
                                              "echo 1 >/sys/power/suspend_stats/fail\n"
                                              "echo 1 >/sys/power/suspend_stats/failed_freeze\n"
                                              "echo freeze >/sys/power/suspend_stats/last_failed_step\n"
                                              "echo $REFUSED_WITH >/sys/power/suspend_stats/last_failed_errno\nexit 1");
    }
    fs::path stats;
};

// The hold's clock: each look moves it on by `step`, and it remembers how
// far it went.
struct SteppingClock {
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();
    std::chrono::milliseconds step;
    std::chrono::steady_clock::duration gone{};
    velmar_launcher::machinery::SteadyNow now() {
        return [this] {
            gone += step;
            return at + gone;
        };
    }
};

TEST_F(PaperPureSuspend, AFreezerRefusalWithEbusyIsRetriedOnceAfterTheHold) {
    orvell_testing::ScopedEnv errno_text("REFUSED_WITH", "-16");
    ss::KeyReader keys;
    SteppingClock clock{.step = 2500ms};
    testing::internal::CaptureStderr();
    auto r = ss::system_suspend(profile(RemarkableGeneration::PaperPure), std::nullopt, keys, clock.now());
    const std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, ss::Suspended::Slept);
    EXPECT_EQ(path.runs("systemctl").size(), 2u);
    EXPECT_GE(clock.gone, ss::kRetryHold) << "the retry came before the hold was over";
    EXPECT_NE(said.find("slate-session: freezer refused suspend with EBUSY before sleeping; one guarded retry"),
              std::string::npos);
}

TEST_F(PaperPureSuspend, AnotherRefusalIsAFailureWithoutRetry) {
    orvell_testing::ScopedEnv errno_text("REFUSED_WITH", "-11");
    ss::KeyReader keys;
    auto r = ss::system_suspend(profile(RemarkableGeneration::PaperPure), std::nullopt, keys);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, ss::Suspended::Failed);
    EXPECT_EQ(path.runs("systemctl").size(), 1u);
}

// A suspend that did not happen is told apart from one that did, so the
// request that asked for it is not answered "ok".
TEST_F(PaperPureSuspend, ACableOrAPowerKeyInTheHoldMeansTheDeviceNeverSlept) {
    orvell_testing::ScopedEnv errno_text("REFUSED_WITH", "-16");
    const fs::path usb = d / "udc-state";
    orvell_testing::spill(usb, "configured\n");
    ss::KeyReader keys;
    auto r = ss::system_suspend(profile(RemarkableGeneration::PaperPure), usb, keys);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, ss::Suspended::NotAsked);
    EXPECT_TRUE(path.runs("systemctl").empty());

    // The freezer refuses; the power key during the hold cancels the retry.
    orvell_testing::spill(usb, "not attached\n");
    std::thread press([this] {
        // Once the first suspend was refused.
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return fs::exists(d / "suspends"); }, 10ms));
        tb->play("power", "power");
    });
    SteppingClock clock{.step = 1ms};
    testing::internal::CaptureStderr();
    r = ss::system_suspend(profile(RemarkableGeneration::PaperPure), usb, keys, clock.now());
    const std::string said = testing::internal::GetCapturedStderr();
    press.join();
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, ss::Suspended::NotAsked);
    EXPECT_EQ(path.runs("systemctl").size(), 1u) << "the retry ran after the key";
    EXPECT_NE(said.find("slate-session: the power key or cable cancelled the suspend retry"), std::string::npos);
}

}  // namespace
