// The reading mode's signal hooks: each signal sets its own flag once, and
// the loop's take clears it; each wakes a wait on the wake pipe, on
// whichever thread it is handled; the two clocks at their edges.
#include <poll.h>
#include <signal.h>

#include <thread>

#include <gtest/gtest.h>

#include "orvell_platform_linux/way_out.h"
#include "reading/signals.h"

namespace {

using namespace velmar_reader::app;
using namespace std::chrono;

TEST(Signals, EachSignalSetsItsOwnFlagUntilTaken) {
    ASSERT_TRUE(install_signal_handlers());
    while (take_stop() || take_park() || take_wake()) {
    }
    struct Case {
        int signal;
        bool stop, park, wake;
    } cases[] = {
        {SIGTERM, true, false, false}, {SIGINT, true, false, false},  {SIGHUP, true, false, false},
        {SIGUSR1, false, true, false}, {SIGUSR2, false, false, true},
    };
    ASSERT_GE(signal_wake_fd(), 0);
    for (const Case& c : cases) {
        drain_signal_wake();
        ASSERT_EQ(::raise(c.signal), 0);
        pollfd wake{signal_wake_fd(), POLLIN, 0};
        EXPECT_EQ(::poll(&wake, 1, 0), 1) << "the wake pipe is readable after signal " << c.signal;
        drain_signal_wake();
        EXPECT_EQ(::poll(&wake, 1, 0), 0) << "and drained";
        EXPECT_EQ(take_stop(), c.stop) << c.signal;
        EXPECT_EQ(take_park(), c.park) << c.signal;
        EXPECT_EQ(take_wake(), c.wake) << c.signal;
        EXPECT_FALSE(take_stop() || take_park() || take_wake()) << "taking clears the flag, signal " << c.signal;
    }
    // Two parks before the loop looks are one park.
    ::raise(SIGUSR1);
    ::raise(SIGUSR1);
    EXPECT_TRUE(take_park());
    EXPECT_FALSE(take_park());
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) ::signal(s, SIG_DFL);
}

// A stop handled on another thread (the toolkit's threads leave every
// signal open) still ends a wait on this one.
TEST(Signals, AStopHandledOnAnotherThreadEndsTheWait) {
    ASSERT_TRUE(install_signal_handlers());
    while (take_stop() || take_park() || take_wake()) {
    }
    drain_signal_wake();
    // raise on a thread is handled on that thread.
    std::thread other([] { ::raise(SIGTERM); });
    pollfd wake{signal_wake_fd(), POLLIN, 0};
    // The guard only: the raise comes at once.
    EXPECT_EQ(::poll(&wake, 1, 60000), 1);
    other.join();
    EXPECT_TRUE(take_stop());
    drain_signal_wake();
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) ::signal(s, SIG_DFL);
}

// A second start in one process begins without the first's stop, park and
// wake, their bytes on the wake pipe, or the way out the stop began: a
// start that inherited them would give up its panel wait and end at its
// first turn.
TEST(Signals, ASecondStartForgetsTheFirstsSignals) {
    ASSERT_TRUE(install_signal_handlers());
    for (int s : {SIGTERM, SIGUSR1, SIGUSR2}) ASSERT_EQ(::raise(s), 0);
    ASSERT_TRUE(orvell_platform_linux::way_out::begun());
    ASSERT_TRUE(install_signal_handlers());
    EXPECT_FALSE(take_stop());
    EXPECT_FALSE(take_park());
    EXPECT_FALSE(take_wake());
    EXPECT_FALSE(orvell_platform_linux::way_out::begun());
    pollfd wake{signal_wake_fd(), POLLIN, 0};
    EXPECT_EQ(::poll(&wake, 1, 0), 0) << "the first start's wake bytes are still there";
    // A stop for the second start is its own.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(take_stop());
    EXPECT_TRUE(orvell_platform_linux::way_out::begun());
    orvell_platform_linux::way_out::forget();
    drain_signal_wake();
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGUSR1, SIGUSR2}) ::signal(s, SIG_DFL);
}

TEST(Signals, ClocksAtTheirEdges) {
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point{}), std::nullopt);
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point{} - seconds(5)), std::nullopt);
    EXPECT_EQ(seconds_since_epoch(system_clock::time_point{} + seconds(1700000000)), 1700000000u);
    EXPECT_TRUE(started_now().has_value());

    const auto now = system_clock::time_point{} + seconds(1700000000);
    EXPECT_EQ(since_the_write(std::nullopt, now), "no daemon write to measure from");
    EXPECT_EQ(since_the_write(now + milliseconds(1), now), "no daemon write to measure from");
    EXPECT_EQ(since_the_write(now - microseconds(1999), now), "1 ms from the daemon's write");
    EXPECT_EQ(since_the_write(now, now), "0 ms from the daemon's write");
}

}  // namespace
