#include "orvell_platform_linux/log.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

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

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return out;
}

std::size_t starting(const std::vector<std::string>& lines, std::string_view start) {
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(start); }));
}

}  // namespace

TEST(LogRepeats, TheKindOfALineIsItsWordsWithoutTheirNumbers) {
    struct Case {
        const char* line;
        const char* kind;
    };
    // clang-format off
    const Case cases[] = {
        {"the claim held by pid 812 was released", "the claim held by pid {} was released"},
        {"a frame (display protocol version 3 is not 4; rebuild)", "a frame (display protocol version {} is not {}; rebuild)"},
        {"magic 0x1f2e3d4c is not 0x4f525631", "magic {} is not {}"},
        {"cannot read /run/x12/sock: No such file", "cannot read {}: No such file"},
        {"uid=1000 gid=1000", "uid={} gid={}"},
        {"no numbers at all, only words", "no numbers at all, only words"},
        {"", ""},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(log::template_of(c.line), c.kind) << c.line;
    // A long line's kind is its head.
    EXPECT_EQ(log::template_of(std::string(1000, 'a')).size(), 400u);
}

// A burst of one kind: a hundred lines written, the rest counted; a line of
// another kind meanwhile is written at once; the count comes out, before
// the next line, once the window is over, and the kind then starts afresh.
TEST(LogRepeats, ABurstOfOneKindIsCountedAndAnotherKindIsWrittenMeanwhile) {
    log::testing::reset_repeats();
    StderrCapture err;
    for (int i = 0; i < 250; ++i) {
        log::say("velmar-ui: display: the claim held by pid " + std::to_string(1000 + i) + " was released");
        if (i == 200) log::say("slate-session: opening /books/hill.epub");
    }
    auto lines = lines_of(err.text());
    EXPECT_EQ(starting(lines, "velmar-ui: display: the claim held by pid "), log::kRepeatBurst);
    EXPECT_EQ(lines.back(), "slate-session: opening /books/hill.epub");
    EXPECT_EQ(starting(lines, "velmar-ui: 150 more"), 0u);

    log::testing::advance_repeat_clock(log::kRepeatWindow);
    log::say("velmar-ui: display: the claim held by pid 7 was released");
    lines = lines_of(err.text());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "velmar-ui: 150 more like this in the last 10 s: display: the claim held by pid {} was released");
    EXPECT_EQ(lines.back(), "velmar-ui: display: the claim held by pid 7 was released");

    // Nothing left out: no count line, even when asked for all of them.
    log::flush_repeats(true);
    EXPECT_EQ(lines_of(err.text()).size(), lines.size());
    log::testing::reset_repeats();
}

// A flood that varies its text past the table of kinds still writes a
// bounded number of lines, and tells how many it left out.
TEST(LogRepeats, KindsPastTheTableShareOneCount) {
    log::testing::reset_repeats();
    log::set_tag("velmar-test");
    StderrCapture err;
    const std::size_t kinds = log::kRepeatKinds + 40;
    for (int round = 0; round < 300; ++round)
        for (std::size_t k = 0; k < kinds; ++k) log::say("peer: word" + std::string(k % 26 + 1, 'a' + k / 26));
    log::say("peer: one kind more, counted with the others");
    auto lines = lines_of(err.text());
    // Each of the table's kinds its hundred lines, the rest a hundred in all.
    EXPECT_EQ(lines.size(), (log::kRepeatKinds + 1) * log::kRepeatBurst);
    log::flush_repeats(true);
    lines = lines_of(err.text());
    EXPECT_EQ(starting(lines, "velmar-test: "), 1u);
    EXPECT_EQ(lines.back().find("velmar-test: " + std::to_string(40 * 300 + 1 - 100) +
                                " more lines of other kinds in the last "),
              0u)
        << lines.back();
    EXPECT_EQ(starting(lines, "peer: 200 more like this in the last "), log::kRepeatKinds);
    log::set_tag("velmar-launcher2");
    log::testing::reset_repeats();
}

// The counts still held when the program ends are written as it exits.
TEST(LogRepeats, WhatIsStillCountedIsWrittenAtTheExit) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        log::testing::reset_repeats();
        for (int i = 0; i < 130; ++i) log::say("child: a vanished client " + std::to_string(i));
        std::exit(0);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    const auto lines = lines_of(got);
    ASSERT_EQ(lines.size(), 101u) << got;
    EXPECT_NE(lines.back().find("] child: 30 more like this in the last 1 s: a vanished client {}"), std::string::npos)
        << lines.back();
}
