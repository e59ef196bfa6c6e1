// Battery records: the marker and its doorbell to a real process named as
// the launcher, gauge.state and the battery lines.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "powerd_fixture.h"

namespace {

using powerd_test::Tree;

// A stand-in launcher: a process whose command line starts with
// "velmar-launcher2" and which counts the SIGUSR2s it gets.
struct Launcher {
    pid_t pid = -1;
    // The handler appends one x to this file each time it runs, so the file's size is the number
    // of signals heard. The same path with .ready added tells the constructor that the handler is
    // in place.
    std::string counts;
    explicit Launcher(const std::filesystem::path& dir) {
        counts = (dir / "usr2").string();
        // The handler is set before the .ready file is made, so once that file exists a SIGUSR2 is
        // counted; under the default action it would end the process. Python goes back to the rest
        // of its 60 second sleep after a handler has run.
        std::string code =
            "import signal,time\n"
            "def h(s,f):\n"
            "    open('" +
            counts +
            "','a').write('x')\n"
            "signal.signal(signal.SIGUSR2,h)\n"
            "open('" +
            counts +
            ".ready','w').write('1')\n"
            "time.sleep(60)\n";
        pid = fork();
        if (pid == 0) {
            // bash -c takes the argument after the command as $0, so the script reaches python3
            // whole, with no further quoting. Both programs are started by exec, which keeps the
            // process number, so pid is the Python process itself.
            execl("/bin/bash", "bash", "-c", ("exec -a velmar-launcher2 /usr/bin/python3 -c \"$0\""), code.c_str(),
                  (char*)nullptr);
            // Reached only when execl fails; _exit leaves at once, without running the test
            // program's exit handlers in the child.
            _exit(127);
        }
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard, [&] { return std::filesystem::exists(counts + ".ready"); },
            std::chrono::milliseconds(10)));
    }
    ~Launcher() {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    // Waits until at least want signals are counted or the guard time is over, then returns the
    // size last read. A caller that compares for equality therefore sees a lost ring, and also a
    // surplus one that has arrived by then.
    size_t rung(size_t want) const {
        std::string got;
        (void)orvell_testing::within(orvell_testing::kGuard, [&] {
            got = orvell_testing::slurp(counts);
            return got.size() >= want;
        });
        return got.size();
    }
};

TEST(LowBattery, MarkerFollowsEachNewLowAndTheLauncherIsRung) {
    Tree tree;
    if (!std::filesystem::exists(orvell_testing::kPython)) GTEST_SKIP() << "python3 is not installed";
    // A process of the launcher's name that is not this test's (another
    // suite's on the same machine), started first: a SIGUSR2 would end it.
    const pid_t stranger = fork();
    if (stranger == 0) {
        execl("/bin/bash", "bash", "-c", "exec -a velmar-launcher2 sleep 120", (char*)nullptr);
        _exit(127);
    }
    // Until the exec has happened the command line is still another program's. Arguments in
    // cmdline are separated by NUL bytes, so the new name is the very start of the text.
    ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard, [&] {
        return orvell_testing::slurp("/proc/" + std::to_string(stranger) + "/cmdline").starts_with("velmar-launcher2");
    }));
    Launcher launcher(tree.dir.path);
    std::string marker = tree.at("/run/velmar-low-battery").string();
    powerd.opt.low_path = marker.c_str();
    powerd.opt.launcher = "velmar-launcher2";
    // The launcher is looked up in the tree's /proc, which holds the real
    // entry of this one: another process of that name on the machine is
    // neither found nor rung.
    tree.own_process(launcher.pid);
    policy_init(&powerd.pol, &powerd.cfg, 1000);
    power_snapshot s{};
    s.capacity = 6;
    s.voltage_now = -1;
    s.status = CS_DISCHARGING;
    int64_t t = 2000;
    size_t rings = 0;
    // Worked through: 6 does nothing, 5 publishes, the second 5 is no new low, 4 publishes again
    // and 6 withdraws. That makes three rings, at times 4000, 6000 and 7000.
    for (int cap : {6, 5, 5, 4, 6}) {
        s.capacity = cap;
        auto d = policy_decide(&powerd.pol, &s, t += 1000);
        if (d.publish_lower) publish_low(cap);
        if (d.back_above) withdraw_low(cap);
        if (cap == 5 || cap == 4) {
            if (d.publish_lower) {
                EXPECT_EQ(orvell_testing::slurp(marker), std::to_string(cap) + "\n");
            }
        }
        // Signals of one kind do not queue: each ring is heard before the next.
        rings += d.publish_lower + d.back_above;
        EXPECT_EQ(launcher.rung(rings), rings);
    }
    EXPECT_EQ(rings, 3u);
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(tree.logged("powerd: wrote 5 to " + marker));
    EXPECT_TRUE(tree.logged("powerd: wrote 4 to " + marker));
    EXPECT_TRUE(tree.logged("powerd: battery is back to 6%, above the warning threshold"));
    EXPECT_TRUE(tree.logged("powerd: SIGUSR2 sent to velmar-launcher2 (pid " + std::to_string(launcher.pid) + ")"));
    // With WNOHANG, 0 means the child has not ended; had a SIGUSR2 ended it, this would return its
    // process number.
    EXPECT_EQ(waitpid(stranger, nullptr, WNOHANG), 0) << "the other velmar-launcher2 was signalled";
    kill(stranger, SIGKILL);
    waitpid(stranger, nullptr, 0);
}

TEST(LowBattery, AMarkerThatCannotBeWrittenRingsNobody) {
    Tree tree;
    std::string marker = tree.at("/nowhere/velmar-low-battery").string();
    powerd.opt.low_path = marker.c_str();
    powerd.opt.launcher = "velmar-launcher2";
    publish_low(3);
    EXPECT_TRUE(tree.logged("powerd: cannot write " + marker + ": No such file or directory"));
    // Neither text may be logged: after the failed write there is no signal, and not even a report
    // that no launcher was found.
    EXPECT_FALSE(tree.logged("SIGUSR2"));
    EXPECT_FALSE(tree.logged("no velmar-launcher2 is running"));
}

// In the good line charge_full and the last field add up to 9999999 (1500000 + 8499999). The
// 700000 line keeps that sum with 9299999, so only its range is at fault. A line of blanks is not
// empty but has no fields, so it gets the torn-write reason.
TEST(Gauge, ParsesItsOneLine) {
    struct Case {
        const char* line;
        const char* reason;  // nullptr: good
    } cases[] = {
        {"velmar-gauge 1 1500000 2024-01-01T10:00:00 8499999\n", nullptr},
        {"velmar-gauge 1 1500000 2024-01-01T10:00:00 8499998\n", "the check field does not match charge_full"},
        {"velmar-gauge 1 1500000 2024-01-01T10:00:00", "fewer than five fields, probably a torn write"},
        {"velmar-gauge 1 1500000 x 8499999 y", "more than five fields"},
        {"velmar-gauge 2 1500000 x 8499999", "not version 1"},
        {"other 1 1500000 x 8499999", "not a velmar-gauge line"},
        {"velmar-gauge 1 700000 x 9299999", "charge_full is not a whole number of uAh between 750000 and 1950000"},
        {"", "empty"},
        {"   \t\r\n", "fewer than five fields, probably a torn write"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.line);
        int cf = 0;
        const char* reason = nullptr;
        int r = gauge_parse(c.line, &cf, &reason);
        if (c.reason) {
            EXPECT_EQ(r, -1);
            EXPECT_STREQ(reason, c.reason);
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(cf, 1500000);
        }
    }
    // These 130 characters are also a single field of the wrong name, so the expected reason shows
    // that length is judged before the fields.
    std::string longline(130, 'x');
    const char* reason = nullptr;
    int cf;
    EXPECT_EQ(gauge_parse(longline.c_str(), &cf, &reason), -1);
    EXPECT_STREQ(reason, "line too long");
}

TEST(Gauge, TornFileIsRewrittenAndTheSharedCardWaits) {
    Tree tree;
    std::string gauge = tree.at("/card/gauge.state").string();
    tree.put("/card/gauge.state", "velmar-gauge 1 1500000 2024\n");
    powerd.opt.gauge_path = gauge.c_str();
    gauge_read_at_start();
    EXPECT_TRUE(
        tree.logged("powerd: gauge: gauge.state is unreadable (fewer than five fields, probably a torn write), "
                    "ignored; it will be rewritten when the kernel says a figure"));
    power_snapshot s{};
    s.charge_full = 1480000;
    s.card_shared = 1;
    // Two saves while the card is shared must log the refusal once, not at each call.
    gauge_save(&s);
    gauge_save(&s);
    EXPECT_EQ(tree.count("gauge: charge_full 1480000 uAh not saved, the card is shared"), 1);
    s.card_shared = 0;
    gauge_save(&s);
    std::string line = orvell_testing::slurp(gauge);
    int cf = 0;
    const char* reason = nullptr;
    EXPECT_EQ(gauge_parse(line.c_str(), &cf, &reason), 0) << line;
    EXPECT_EQ(cf, 1480000);
    EXPECT_TRUE(tree.logged("powerd: gauge charge_full 1480000 uAh saved to " + gauge));
    s.charge_full = 1470000;
    gauge_save(&s);
    EXPECT_TRUE(tree.logged("powerd: gauge charge_full 1470000 uAh (was 1480000) saved"));
    // After the reset the path is set again and the file is read as at a start, so the second
    // figure has to come back from the card.
    powerd_reset();
    powerd.opt.gauge_path = gauge.c_str();
    gauge_read_at_start();
    EXPECT_EQ(powerd.saved_charge_full, 1470000);
}

TEST(BatteryLines, FullAndShortForms) {
    Tree tree;
    tree.supply("bat", {{"type", "Battery"}, {"status", "Not charging"}, {"capacity", "44"}, {"voltage_now", ""}});
    char buf[512];
    battery_line(&powerd.paths, "bat", buf, sizeof buf);
    EXPECT_STREQ(buf, "status=Not_charging capacity=44");
    battery_line(&powerd.paths, "", buf, sizeof buf);
    EXPECT_STREQ(buf, "no battery node");
    battery_line(&powerd.paths, "gone", buf, sizeof buf);
    EXPECT_STREQ(buf, "gone offers no readings");
    // The full line needs 31 characters and this buffer holds 23 and the NUL. The first field
    // takes 19, and a plain cut would leave " cap" behind it; the expected text shows that a field
    // that does not fit is left out whole.
    char small[24];
    battery_line(&powerd.paths, "bat", small, sizeof small);
    EXPECT_STREQ(small, "status=Not_charging");
    power_snapshot s{};
    s.capacity = 44;
    s.status = CS_NOT_CHARGING;
    s.current_now = -1;
    s.voltage_now = 3800000;
    battery_log(&s, 5000);
    EXPECT_EQ(tree.log().back(), "44 Not_charging ? 3800000");
    EXPECT_EQ(powerd.pol.last_battery_log, 5000);
}

}  // namespace
