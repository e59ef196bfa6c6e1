// touch-trace against a FIFO standing in for the input node.
#include <gtest/gtest.h>

#include <linux/input.h>
#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "tool_run.h"

#include "orvell_testing/wait.h"

namespace {

using tool_test::bin;

// Runs the touch-trace program as a child process and checks what it leaves behind: the output
// file, its mode, standard error and the exit status. Raw input_event bytes from event() go
// through the FIFO that Capture owns, and lines() splits the resulting text for comparison.
// Capture::run holds the feed back until the header is in the output file, then waits for the
// child, so each capture has to end by end of input or by a bound. Argument and link tests use a
// regular file as the node instead, and the last test takes its events from umockdev.
std::string event(uint16_t type, uint16_t code, int32_t value) {
    input_event ev{};
    ev.type = type;
    ev.code = code;
    ev.value = value;
    return std::string(reinterpret_cast<const char*>(&ev), sizeof ev);
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string l;
    while (std::getline(in, l)) out.push_back(l);
    return out;
}

// Owns the FIFO and the test's write end of it. A writer of -1 means already closed; a test that
// closes it early sets it to -1, or the destructor would close that descriptor number a second
// time.
struct Capture {
    orvell_testing::TempDir dir;
    std::string node = (dir.path / "event2").string();
    std::string out = (dir.path / "touch-boot.txt").string();
    int writer = -1;
    Capture() {
        mkfifo(node.c_str(), 0600);
        // On Linux, opening a FIFO for both reading and writing returns at once, where write-only
        // would wait for a reader. The open write end also keeps the tool from seeing end of input
        // until the test closes it. Without O_CLOEXEC the spawned tool would inherit that end and
        // hold its own input open.
        writer = open(node.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~Capture() {
        if (writer >= 0) close(writer);
    }
    // Runs the tool; feed() is called once it has written its header.
    tool_test::Output run(std::vector<std::string> extra, const std::function<void()>& feed) {
        std::vector<std::string> argv = {bin("touch-trace"), node, out};
        argv.insert(argv.end(), extra.begin(), extra.end());
        pid_t pid = tool_test::spawn(argv, dir.path / "err");
        // This is EXPECT and not ASSERT because the function returns a value, and because the
        // child still has to be reaped after a timeout.
        EXPECT_TRUE(orvell_testing::within(
            orvell_testing::kGuard,
            [&] { return orvell_testing::slurp(out).find("# ms type code value\n") != std::string::npos; },
            std::chrono::milliseconds(10)));
        feed();
        tool_test::Output r;
        r.status = tool_test::reap(pid);
        r.err = orvell_testing::slurp(dir.path / "err");
        return r;
    }
};

TEST(TouchTrace, RecordsWholeEventsWithOneStampPerReadAndEndsAtEndOfInput) {
    Capture c;
    auto r = c.run({"--seconds", "+30"}, [&] {
        // Three whole events and eight bytes of a fourth, fewer than one input_event holds. They
        // go out in a single small write, which a pipe keeps in one piece, so one read can take
        // them all and give them one stamp.
        std::string batch = event(3, 57, 5) + event(3, 53, -1) + event(0, 0, 0) + std::string(8, '\x7f');
        ASSERT_EQ(write(c.writer, batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Closing the last write end is what gives the reader end of input, long before the 30 s
        // bound.
        close(c.writer);
        c.writer = -1;
    });
    ASSERT_EQ(r.status, 0) << r.err;
    auto l = lines(orvell_testing::slurp(c.out));
    // Four header lines, three events and the closing line; the eight spare bytes add nothing.
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[0], "# touch-trace " + c.node);
    EXPECT_EQ(l[1], "# stamps are CLOCK_MONOTONIC milliseconds, the session's own clock");
    EXPECT_TRUE(l[2].starts_with("# opened at ")) << l[2];
    EXPECT_TRUE(l[2].ends_with(" ms, bound 30 s or 65536 bytes")) << l[2];
    EXPECT_EQ(l[3], "# ms type code value");
    std::string stamp = l[4].substr(0, l[4].find(' '));
    EXPECT_EQ(l[4], stamp + " 3 57 5");
    EXPECT_EQ(l[5], stamp + " 3 53 -1");
    EXPECT_EQ(l[6], stamp + " 0 0 0");
    // The tool's byte count covers the event lines with their newlines, not the header or the
    // closing line. With the stamp 1234 the lines are 11, 12 and 10 characters, and 3 newlines
    // make 36.
    size_t bytes = l[4].size() + l[5].size() + l[6].size() + 3;
    EXPECT_TRUE(l[7].ends_with(" ms, " + std::to_string(bytes) + " bytes")) << l[7];
    EXPECT_TRUE(r.err.starts_with("touch-trace: " + c.node + " -> " + c.out + ", ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(" ms, " + std::to_string(bytes) + " bytes\n")) << r.err;
    struct stat st;
    ASSERT_EQ(stat(c.out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(TouchTrace, BoundsEndTheCapture) {
    {
        Capture c;
        // The writer stays open and nothing is sent, so it is the time bound that ends this
        // capture, not end of input.
        auto r = c.run({"--seconds", "0"}, [] {});
        EXPECT_EQ(r.status, 0);
        auto l = lines(orvell_testing::slurp(c.out));
        ASSERT_EQ(l.size(), 5u);
        EXPECT_TRUE(l[4].ends_with(" ms, 0 bytes"));
    }
    {
        Capture c;
        // The bound counts output text. The first event's line, at least 10 bytes with its
        // newline, already reaches it, yet the second event of the same read is still written.
        auto r = c.run({"--bytes", "10"}, [&] {
            std::string batch = event(1, 330, 1) + event(0, 0, 0);
            ASSERT_EQ(write(c.writer, batch.data(), batch.size()), static_cast<ssize_t>(batch.size()));
        });
        EXPECT_EQ(r.status, 0);
        auto l = lines(orvell_testing::slurp(c.out));
        ASSERT_EQ(l.size(), 7u);  // the batch that crossed the bound is kept whole
        EXPECT_TRUE(l[4].ends_with(" 1 330 1"));
    }
}

TEST(TouchTrace, BadArguments) {
    orvell_testing::TempDir dir;
    std::string node = (dir.path / "node").string(), out = (dir.path / "out").string();
    // The node exists, so the rows that use it can fail on their arguments alone.
    orvell_testing::spill(node, "");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{node, out, "--bytes", "-1"}, "touch-trace: --bytes wants a whole number of bytes\n"},
        {{node, out, "--bytes", "5k"}, "touch-trace: --bytes wants a whole number of bytes\n"},
        {{node, out, "--bytes", "99999999999999999999"}, "touch-trace: --bytes wants a whole number of bytes\n"},
        {{node, out, "--seconds"}, "touch-trace: --seconds wants a whole number of seconds\n"},
        {{node, out, "extra"}, "touch-trace: unexpected argument: extra\n"},
        {{"--seconds", "3", node}, "touch-trace: usage: touch-trace NODE OUT [--seconds N] [--bytes N]\n"},
        {{(dir.path / "missing").string(), out},
         "touch-trace: " + (dir.path / "missing").string() + ": No such file or directory\n"},
    };
    for (auto& c : cases) {
        std::vector<std::string> argv = {bin("touch-trace")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto r = tool_test::run(argv, dir.path);
        SCOPED_TRACE(c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(TouchTrace, NeverWritesThroughALinkPlantedAtTheOutput) {
    orvell_testing::TempDir dir;
    std::string node = (dir.path / "node").string();
    orvell_testing::spill(node, "");
    auto victim = dir.path / "victim";
    orvell_testing::spill(victim, "precious");
    auto sym = dir.path / "sym", hard = dir.path / "hard";
    std::filesystem::create_symlink(victim, sym);
    std::filesystem::create_hard_link(victim, hard);
    // A hard link is a regular file under a second name, so refusing to follow symbolic links
    // would not catch it. The victim's text is compared as well as the status, since a refusal
    // that came after truncation would already have destroyed it.
    for (auto& link : {sym, hard}) {
        auto r = tool_test::run({bin("touch-trace"), node, link.string(), "--seconds", "1"}, dir.path);
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(r.err.starts_with("touch-trace: " + link.string() + ": ")) << r.err;
        EXPECT_EQ(orvell_testing::slurp(victim), "precious");
    }
    // An old capture of its own is replaced, and made private.
    auto old = dir.path / "old";
    orvell_testing::spill(old, std::string(5000, 'x'));
    // The mode given to open applies when a file is created, so starting from 0644 shows that the
    // run itself makes an existing file private.
    chmod(old.c_str(), 0644);
    auto r = tool_test::run({bin("touch-trace"), node, old.string(), "--seconds", "5"}, dir.path);
    EXPECT_EQ(r.status, 0) << r.err;  // a regular file as the node: end of input at once
    EXPECT_TRUE(orvell_testing::slurp(old).starts_with("# touch-trace "));
    struct stat st;
    stat(old.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

}  // namespace

namespace {

// The program on the mocked reMarkable 2, its touch node replaying a tap:
// the first read crosses a one-byte bound and ends the capture.
TEST(TouchTrace, CapturesATapOnTheRemarkable2Testbed) {
    if (std::system("command -v umockdev-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "umockdev is not installed";
    orvell_testing::TempDir dir;
    std::string out = (dir.path / "touch-boot.txt").string();
    auto r = tool_test::run({std::string(ORVELL_TESTDATA) + "/devices/run", "remarkable2", "--play", "touch=tap-b",
                             "--", bin("touch-trace"), "/dev/input/event2", out, "--bytes", "1", "--seconds", "30"},
                            dir.path);
    ASSERT_EQ(r.status, 0) << r.err;
    auto l = lines(orvell_testing::slurp(out));
    // umockdev writes the replayed events to the node one at a time, so what
    // the first read gets depends on the scheduler: usually the finger's
    // whole frame, with the lift too when that was queued before the read,
    // and under load only the first events of the frame. Whatever it got,
    // the tool keeps it as whole events under the read's one stamp and stops.
    const std::string tap[] = {"3 47 0", "3 57 11", "3 53 300", "3 54 400", "0 0 0", "3 57 -1", "0 0 0"};
    ASSERT_GE(l.size(), 6u);
    // This has to stop the test, because the loop below indexes tap by line. With the largest
    // size, 12, the last index is 10 - 4 = 6, the final entry.
    ASSERT_LE(l.size(), 5u + std::size(tap));
    EXPECT_EQ(l[3], "# ms type code value");
    const std::string stamp = l[4].substr(0, l[4].find(' '));
    std::size_t bytes = 0;
    // Skips the four header lines and the closing line. A read that got three events gives 8
    // lines, and i runs from 4 to 6.
    for (std::size_t i = 4; i + 1 < l.size(); ++i) {
        EXPECT_EQ(l[i], stamp + " " + tap[i - 4]);
        bytes += l[i].size() + 1;
    }
    EXPECT_TRUE(l.back().ends_with(" ms, " + std::to_string(bytes) + " bytes")) << l.back();
}

}  // namespace
