// The power page against this tree's velmar-powerd, started from the root's
// "bin" on a reMarkable 2 testbed (its power key is the daemon's input).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "features/power/power.h"
#include "machinery/request_socket.h"
#include "machinery/powerd_status.h"
#include "machinery/wake_alarm.h"
#include "modules/power_states.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace {

namespace fs = std::filesystem;
namespace pw = velmar_launcher::features::power;
using namespace std::chrono_literals;
using orvell_testing::slurp;

// Gives each test its own root with a copy of the daemon and a settings file. SetUp only prepares
// files; the process begins with start(). TearDown ends it even after a failed assertion, as gtest
// still runs TearDown then.
class PowerDaemon : public testing::Test {
protected:
    void SetUp() override {
        tb = std::make_unique<orvell_testbed::Testbed>("remarkable2");
        // Checked before ok(), so that a missing preload is reported as a skip and not as a
        // failure.
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb->error();
        ASSERT_TRUE(tb->ok()) << tb->error();
        // The page knows the daemon by the program /proc/PID/exe names;
        // through an emulator that is the emulator, and the page rightly
        // takes the daemon for another program.
        if (const auto e = orvell_testing::emulator())
            GTEST_SKIP() << "the daemon would run through the emulator " << *e << ", which /proc names in its place";
        fs::create_directories(root / "bin");
        fs::create_directories(root / "run");
        // The copy has to be at this path, because powerd_pid compares /proc/PID/exe with it; the
        // built program run from its own folder would not be recognised.
        fs::copy_file(VELMAR_POWERD, root / "bin/velmar-powerd");
        // On a cable the daemon has no power-off deadline to publish.
        std::ofstream("/sys/class/power_supply/max77818-charger/online") << "0\n";
        // The hand-written comment and the extra key are there to show that a timer change leaves
        // other lines alone.
        orvell_testing::put(root / "preferences/power.conf",
                            "# written by hand\nidle_minutes=10\nsuspend_on_power=no\npower_off_minutes=60\n");
    }
    void TearDown() override { stop(); }
    void start() {
        const fs::path program = root / "bin/velmar-powerd";
        // The pid file and battery marker are given the paths under root where the page's code
        // looks for them.
        const std::vector<std::string> args = {
            program.string(), "-c", (root / "preferences/power.conf").string(), "-p",
            (root / "run/powerd.pid").string(), "-k", (root / "run/power-sleep.lock").string(), "-w",
            (root / "run/velmar-low-battery").string(), "-l", log.string(), "-i", "/dev/input/event0", "-n",
            // The hold and card-sharing markers of this root, not the machine's.
            "-I", (root / "run/velmar-nosuspend").string(), "-U", (root / "run/velmar-usb-shared").string()};
        daemon = ::fork();
        if (daemon == 0) {
            std::vector<char*> argv;
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::freopen("/dev/null", "w", stderr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // Waiting on powerd_pid covers two steps at once: the exec, before which /proc names the
        // test program, and the daemon's writing of its pid file.
        ASSERT_TRUE(until([&] { return pw::powerd_pid(root).has_value(); })) << slurp(log);
    }
    // SIGKILL can't be handled, so the daemon gets no chance to tidy up its pid file. waitpid
    // returns once the process has ended, so from then on the pid no longer passes powerd_pid.
    void stop() {
        if (daemon > 0) {
            ::kill(daemon, SIGKILL);
            ::waitpid(daemon, nullptr, 0);
            // Makes a second call do nothing: one test stops the daemon itself, and TearDown calls
            // stop again.
            daemon = -1;
        }
    }
    template <class F>
    bool until(F f) {
        return orvell_testing::within(orvell_testing::kGuard, f, 10ms);
    }
    int count(const std::string& needle) {
        const std::string text = slurp(log);
        int n = 0;
        for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }

    std::unique_ptr<orvell_testbed::Testbed> tb;
    // Declared before root and log, which are built from it; members are initialised in the order
    // they are declared.
    orvell_testing::TempDir d;
    fs::path root = d / "root";
    fs::path log = d / "power.log";
    // Stays -1 while no child runs. stop() acts only on a positive value, since kill with -1 would
    // signal every process this user may signal.
    pid_t daemon = -1;
};

TEST_F(PowerDaemon, ATimerIsWrittenAndTakenByTheRunningDaemon) {
    start();
    pw::View view;
    pw::show(root, view);
    EXPECT_EQ(view.sleep_after_text, "10 minutes");
    EXPECT_EQ(view.power_off_after_text, "1 hour");
    // This is the note for suspend_on_power=no.
    EXPECT_EQ(view.power_note, "Automatic timers pause while connected to power or an active SSH session.");
    // The daemon publishes its deadline for the timer it runs.
    ASSERT_TRUE(until([&] { return velmar_launcher::machinery::powerd_deadline(root).has_value(); }))
        << slurp(root / "run/power-sleep.lock.deadline");

    pw::on_power_off_after_chosen(root, view, "2 hours");
    EXPECT_EQ(view.power_off_after_text, "2 hours");
    // Only the number on the power_off_minutes line differs, 60 becoming 120; the comment, the
    // order and the other keys are as before.
    EXPECT_EQ(slurp(root / "preferences/power.conf"),
              "# written by hand\nidle_minutes=10\nsuspend_on_power=no\npower_off_minutes=120\n");
    // The rename has turned the temporary file into power.conf, so none is left.
    EXPECT_FALSE(fs::exists(root / "preferences/power.new"));
    // Exactly one, as a single choice sends a single SIGHUP.
    ASSERT_TRUE(until([&] { return count("SIGHUP: rereading") == 1; })) << "the daemon never reread its settings:\n"
                                                                        << slurp(log);
    // The record is "PID DEADLINE MINUTES"; the old one's deadline on the
    // boot clock may hold the new minutes' digits, so the minutes field is
    // read, not searched for.
    ASSERT_TRUE(until([&] {
        std::istringstream record(slurp(root / "run/power-sleep.lock.deadline"));
        long pid = 0, deadline = 0, minutes = 0;
        return record >> pid >> deadline >> minutes && minutes == 120;
    })) << slurp(root / "run/power-sleep.lock.deadline");
    auto left = velmar_launcher::machinery::powerd_deadline(root);
    ASSERT_TRUE(left) << slurp(root / "run/power-sleep.lock.deadline") << " at "
                      << *velmar_launcher::machinery::boot_clock();
    // Two hours is 7200 seconds, so no more than that can remain. More than 3600 shows the
    // deadline belongs to the new timer, as the former one hour could not leave that much.
    EXPECT_LE(*left, 7200u);
    EXPECT_GT(*left, 3600u);

    // A label valid for the other timer only. It is refused before any write, so the view, read
    // again from the file, still says 10 minutes.
    pw::on_sleep_after_chosen(root, view, "2 hours");
    EXPECT_EQ(view.power_note, "Could not update the timer: Invalid timer choice");
    EXPECT_EQ(view.sleep_after_text, "10 minutes");
}

TEST_F(PowerDaemon, AChangeTheDaemonDidNotTakeIsWrittenBack) {
    start();
    const std::string before = slurp(root / "preferences/power.conf");
    // The step runs after the write and before the daemon is confirmed. Its first check proves the
    // new text was on disk, so the equality tested afterwards means a write back and not a write
    // that never happened.
    auto r = pw::set_timer_with(root, false, "30 minutes", [&] {
        EXPECT_NE(slurp(root / "preferences/power.conf"), before);
        stop();
    });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Power management stopped before reloading the timer");
    EXPECT_EQ(slurp(root / "preferences/power.conf"), before);
    pw::View view;
    pw::show(root, view);
    // The file again says 10 minutes, but without a daemon show does not read it.
    EXPECT_EQ(view.sleep_after_text, "Not enabled");
}

TEST_F(PowerDaemon, TheDaemonRunsNoSleepWhileTheSessionHoldsTheLock) {
    start();
    auto lock = velmar_launcher::modules::power_states::take_sleep_lock(root);
    ASSERT_TRUE(lock) << lock.error().message;
    ::kill(daemon, SIGUSR1);  // what "velmar-powerd sleep" sends
    // The log line must carry this test's own pid, which ties the refusal to the lock taken above.
    // It is polled for because the daemon handles the signal in its own time.
    ASSERT_TRUE(until([&] {
        return count("a sleep is already on its way, pid " + std::to_string(::getpid()) + " holds ") > 0;
    })) << slurp(log);
}

}  // namespace
