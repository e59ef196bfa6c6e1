#include "orvell_platform_linux/log.h"

#include <gtest/gtest.h>

#include <thread>

#include "capture.h"

namespace log = orvell_platform_linux::log;

TEST(LogLine, StampIsPaddedToSixColumnsWithThreeDigitMillis) {
    EXPECT_EQ(log::line_at(0, 0), "[     0.000]");
    EXPECT_EQ(log::line_at(12, 5), "[    12.005]");
    EXPECT_EQ(log::line_at(1234567, 89), "[1234567.089]");
}

TEST(LogLine, LiveStampHasTheSameShape) {
    std::string s = log::line();
    ASSERT_GE(s.size(), 12u);
    EXPECT_EQ(s.front(), '[');
    EXPECT_EQ(s.back(), ']');
    EXPECT_EQ(s[s.size() - 5], '.');
}

// Two threads that each hold their lines come out in the order the work
// had one after the other: the other thread's first, then this one's, each
// line whole and stamped when it was said; another thread's lines and those
// after stop() are not held, a dropped hold writes nothing, and a hold made
// inside another gives the lines back to the outer one when it stops.
TEST(LogHeld, LinesComeOutWhenReleasedInTheOrderAsked) {
    StderrCapture err;
    {
        log::Held mine;
        log::say("main: one");
        std::thread other([] {
            log::Held theirs;
            log::say("other: one");
            {
                log::Held inner;
                log::say("other: inner");
                inner.drop();
            }
            log::say("other: two");
            theirs.stop();
            log::say("other: after its stop");
            theirs.release();
        });
        other.join();
        log::say("main: two");
        EXPECT_EQ(err.text(), "other: after its stop\nother: one\nother: two\n");
        mine.release();
        log::say("main: after the release");
    }
    {
        log::Held dropped;
        log::say("dropped");
        dropped.drop();
    }
    {
        log::Held kept;
        log::say("written when the hold goes");
    }
    EXPECT_EQ(err.text(),
              "other: after its stop\nother: one\nother: two\nmain: one\nmain: two\nmain: after the release\n"
              "written when the hold goes\n");
}
