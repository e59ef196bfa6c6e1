// Waiting in a test for something to happen.
//
//     ASSERT_TRUE(orvell_testing::within(orvell_testing::kGuard,
//                                        [&] { return fs::exists(done); },
//                                        [&] { ASSERT_FALSE(ss::turn(s)); }));
//
// A wait written as a count of rounds ("500 times, 10 ms apart") is a time
// limit in disguise, and a short one: on a machine busy with other work the
// event comes after it and the test fails for no fault of the program. A
// test waits for the event itself; the limit is only a guard, so that a
// broken test ends, and it is long.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <concepts>
#include <thread>
#include <utility>

namespace orvell_testing {

// The guard of a wait for an event: long enough that no busy machine meets
// it, short enough that a test whose event never comes still ends, with
// the test's own message, within the usual CTest limit of five minutes.
inline constexpr std::chrono::seconds kGuard{120};

// The fatal failures the running test has had so far (in a test's body,
// its SetUp or its TearDown; outside a test, 1 once there was one).
inline int fatal_failures() {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (!test) return testing::Test::HasFatalFailure() ? 1 : 0;
    const testing::TestResult* result = test->result();
    int n = 0;
    for (int i = 0; i < result->total_part_count(); ++i) n += result->GetTestPartResult(i).fatally_failed();
    return n;
}

// Asks done until it holds or the limit passes; whether it held. Asked at
// least once, and then again after every step: a pause of that length, or
// a call that moves the program on (a loop's turn, a read of a socket; it
// pauses itself if it must). A step that fails the test fatally ends the
// wait, false, so that a broken step does not spin until the guard. A
// failure from before the wait does not: a test that failed still waits
// for what it waits on (a TearDown for its program's end after a stop).
template <class Done, class Step>
requires std::invocable<Step&>
bool within(std::chrono::steady_clock::duration limit, Done done, Step step) {
    const auto end = std::chrono::steady_clock::now() + limit;
    const int failed_before = fatal_failures();
    for (;;) {
        if (static_cast<bool>(done())) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        step();
        if (fatal_failures() > failed_before) return false;
    }
}

template <class Done>
bool within(std::chrono::steady_clock::duration limit, Done done,
            std::chrono::steady_clock::duration every = std::chrono::milliseconds(20)) {
    return within(limit, std::move(done), [every] { std::this_thread::sleep_for(every); });
}

}  // namespace orvell_testing
