/*
 * Checks how the CPU governor is raised, held and put back, on a temporary tree of plain files in
 * place of the board's sysfs. The tests seed governor files, let discover() read them, then drive
 * raise(), release_if_idle() or restore() and read the files and stderr back. Time is passed in as
 * instants, so a two-second hold-over is tested without sleeping. A StderrCapture has to exist
 * before discover() where that call's own messages are counted.
 */
#include "orvell_platform_linux/governor.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "capture.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
using orvell_platform_linux::swtcon::Governor;
using orvell_platform_linux::swtcon::HoldOver;
using namespace std::chrono_literals;
using orvell_testing::put;
using orvell_testing::slurp;
using orvell_testing::TempDir;

// A copy of the parts of a board's sysfs tree the hold reads and writes.
class GovernorTree : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(root_ / "sys/devices/system/cpu"); }

    fs::path cpu() const { return root_ / "sys/devices/system/cpu"; }
    fs::path policy(int n) const { return cpu() / "cpufreq" / ("policy" + std::to_string(n)) / "scaling_governor"; }
    fs::path previous() const { return root_ / "run/orvell-startup/governor-previous"; }

    // The 2000 ms is repeated in the instants and the expected messages of the tests, which have
    // to change with it.
    Governor discover() { return Governor::discover(root_, HoldOver{2000ms, false}); }

    TempDir tree_;
    // Initialised from tree_, so it must stay declared after it.
    const fs::path root_ = tree_.path;
};

TEST_F(GovernorTree, RaiseSavesTheBoardGovernorAndRestorePutsItBack) {
    put(policy(0), "schedutil\n");
    put(policy(4), "schedutil\n");
    StderrCapture err;
    Governor g = discover();
    ASSERT_EQ(g.policies().size(), 2u);
    // The newline read from the file is not part of the value.
    EXPECT_EQ(g.previous(), "schedutil");

    const auto t0 = Governor::Clock::now();
    ASSERT_TRUE(g.raise(t0));
    // The record ends in a newline, while the policy files get the bare word.
    EXPECT_EQ(slurp(previous()), "schedutil\n");
    EXPECT_EQ(slurp(policy(0)), "performance");
    EXPECT_EQ(slurp(policy(4)), "performance");
    EXPECT_TRUE(g.held());
    EXPECT_EQ(err.count("orvell-platform-linux: swtcon: governor performance for this drive and 2000 ms after it (was "
                        "schedutil), the one sysfs write outside orvell-dev; said once, then counted"),
              1);

    // A second raise while held writes nothing and counts nothing.
    put(policy(0), "ondemand");
    // Had this raise written, the planted "ondemand" would now read "performance".
    ASSERT_TRUE(g.raise(t0 + 10ms));
    EXPECT_EQ(slurp(policy(0)), "ondemand");
    EXPECT_EQ(g.counts(), (std::pair<std::uint32_t, std::uint32_t>{1, 0}));

    // Not before the hold-over, and not while the panel is busy.
    EXPECT_FALSE(g.hold_over_passed(t0 + 1999ms));
    EXPECT_FALSE(g.release_if_idle(t0 + 1999ms, true));
    // 500 ms past the hold-over, a busy panel alone still keeps the hold.
    EXPECT_FALSE(g.release_if_idle(t0 + 2500ms, false));
    EXPECT_TRUE(g.held());
    // The hold-over runs from the first raise: counted from the second, at 10 ms, it would end
    // only at 2010 ms and this release would be refused.
    EXPECT_TRUE(g.release_if_idle(t0 + 2000ms, true));
    EXPECT_EQ(slurp(policy(0)), "schedutil");
    EXPECT_EQ(slurp(policy(4)), "schedutil");
    EXPECT_FALSE(fs::exists(previous()));
    EXPECT_EQ(g.counts(), (std::pair<std::uint32_t, std::uint32_t>{1, 1}));
    EXPECT_EQ(err.count("governor schedutil restored after the 2000 ms hold-over (restore 1 of this session)"), 1);

    // Later raises are only counted; a later restore is said again only
    // when the hold-over was asked for.
    ASSERT_TRUE(g.raise(t0 + 3s));
    // A direct restore does not wait for the hold-over to pass.
    g.restore();
    EXPECT_EQ(err.count("said once, then counted"), 1);
    EXPECT_EQ(err.count("restored after the"), 1);
    g.describe();
    EXPECT_EQ(err.count("governor 2 raise(s) and 2 restore(s) so far; the clock is schedutil"), 1);
}

TEST_F(GovernorTree, ASessionThatDiedHoldingIsPutBackFromThePreviousFile) {
    put(policy(0), "performance");
    put(previous(), "powersave\n");
    Governor g = discover();
    // The saved file wins over the "performance" the policy still shows, which the dead session
    // left there.
    EXPECT_EQ(g.previous(), "powersave");
    ASSERT_TRUE(g.raise(Governor::Clock::now()));
    g.restore();
    EXPECT_EQ(slurp(policy(0)), "powersave");
}

TEST_F(GovernorTree, PerformanceWithNothingSavedIsRefusedAndNeverWritten) {
    put(policy(0), "performance");
    put(previous(), "performance\n");
    StderrCapture err;
    Governor g = discover();
    EXPECT_TRUE(g.inert());
    EXPECT_FALSE(g.has_saved());
    EXPECT_EQ(g.previous(), "");
    EXPECT_EQ(err.count("so this session REFUSES to adopt performance as the board's own governor"), 1);
    EXPECT_EQ(err.count(previous().string() + " has no value in it"), 1);
    put(policy(0), "sentinel");
    // An inert governor reports success but writes nothing, so both the sentinel and the saved
    // file must survive the raise and the restore.
    ASSERT_TRUE(g.raise(Governor::Clock::now()));
    g.restore();
    EXPECT_EQ(slurp(policy(0)), "sentinel");
    EXPECT_EQ(slurp(previous()), "performance\n");
    EXPECT_EQ(g.counts(), (std::pair<std::uint32_t, std::uint32_t>{0, 0}));
}

TEST_F(GovernorTree, CpuEntriesAreTheFallbackAndOneFileCountsOnce) {
    put(cpu() / "cpu0/cpufreq/scaling_governor", "interactive");
    fs::create_directories(cpu() / "cpu1");
    // Two cpu entries now lead to one governor file, which must be listed once, under its resolved
    // path.
    fs::create_directory_symlink(cpu() / "cpu0/cpufreq", cpu() / "cpu1/cpufreq");
    fs::create_directories(cpu() / "cpuidle");  // no governor file: not a candidate
    Governor g = discover();
    ASSERT_EQ(g.policies().size(), 1u);
    EXPECT_EQ(g.policies()[0], fs::canonical(cpu() / "cpu0/cpufreq/scaling_governor"));
    EXPECT_EQ(g.previous(), "interactive");
}

TEST_F(GovernorTree, NoPolicyLeavesTheClockAlone) {
    StderrCapture err;
    Governor g = discover();
    EXPECT_TRUE(g.inert());
    EXPECT_EQ(err.count("orvell-platform-linux: swtcon: no cpufreq policy under " + cpu().string() +
                        "; the clock stays as the board set it, and a core that drops below 1.2 GHz will show as a "
                        "missed frame"),
              1);
    EXPECT_TRUE(g.raise(Governor::Clock::now()));
    EXPECT_FALSE(fs::exists(previous()));
    // With nothing held there is nothing to wait for, so the release counts as done.
    EXPECT_TRUE(g.release_if_idle(Governor::Clock::now() + 1h, true));
}

TEST_F(GovernorTree, WriteFailuresAreReportedOrSaidAndTheHoldStaysConsistent) {
    put(policy(0), "schedutil");
    put(policy(1), "schedutil");
    // The run folder cannot be made: the raise goes on without the record.
    put(root_ / "run", "not a folder");
    // The plain file named "run" blocks the folder even for root, whom permission bits would not
    // stop.
    StderrCapture err;
    Governor g = discover();
    ASSERT_TRUE(g.raise(Governor::Clock::now()));
    EXPECT_EQ(err.count("; if this session dies without putting the clock back, the neutral helper will use the board "
                        "default it was given rather than schedutil"),
              1);
    EXPECT_EQ(err.count("could not write " + previous().string() + " ("), 1);

    // A policy that cannot be written keeps the hold in force.
    fs::remove(policy(1));
    // A directory in the file's place makes the write fail for any user.
    fs::create_directory(policy(1));
    g.restore();
    EXPECT_TRUE(g.held());
    EXPECT_EQ(err.count("the governor would not go back to schedutil (" + policy(1).string() + ": "), 1);

    fs::remove(policy(1));
    put(policy(1), "schedutil");
    Governor fresh = discover();
    // Swapped only after discover() has listed the policy, so that the failure falls on the write
    // in raise().
    fs::remove(policy(1));
    fs::create_directory(policy(1));
    auto refused = fresh.raise(Governor::Clock::now());
    ASSERT_FALSE(refused);
    // rfind from position 0 tests for a prefix, leaving the rest of the message free.
    EXPECT_EQ(refused.error().text().rfind(policy(1).string() + ": Is a directory", 0), 0u) << refused.error().text();
    EXPECT_FALSE(fresh.held());
}

}  // namespace
