/*
 * Runs real shell scripts through the helper runner and checks what it returns, how it ends them
 * and what it leaves behind. Each test writes a script into its own temporary folder, runs it
 * under a time limit and then looks at the output, the error or the processes. Scripts that must
 * be killed first write a pid to a file, so the test can later check that the process is gone.
 * Sleeps in the scripts are far longer than the bounds checked, which tells a run that was ended
 * early from one that finished by itself.
 */
#include "machinery/runner.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <thread>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "standins.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using velmar_launcher::machinery::Command;
using velmar_launcher::machinery::HelperOutput;
using velmar_launcher::machinery::kOutputCap;
using velmar_launcher::machinery::run_cancellable;
using velmar_launcher::machinery::run_download;
using velmar_launcher::machinery::run_helper;
using velmar_launcher::machinery::run_progress;

class Runner : public testing::Test {
protected:
    // Numbers the scripts helper1, helper2 and so on, so several in one test do not overwrite each
    // other.
    fs::path helper(const std::string& body) { return standins::script(d / ("helper" + std::to_string(++n)), body); }
    orvell_testing::TempDir d;
    int n = 0;
};

// A helper that prints `bytes` on one stream and then lingers, so that a
// run that does not end it at the cap would only end at the time limit.
TEST_F(Runner, EachStreamMayCarryExactlyTheCap) {
    struct Case {
        const char* stream;
        std::size_t bytes;
        bool ok;
    };
    // Both streams are tried at the cap and one byte over, since the limit applies to each
    // separately and a full stream is still a good result.
    for (const Case& c : {Case{"1", kOutputCap, true}, Case{"1", kOutputCap + 1, false}, Case{"2", kOutputCap, true},
                          Case{"2", kOutputCap + 1, false}}) {
        SCOPED_TRACE(std::string("fd ") + c.stream + ", " + std::to_string(c.bytes) + " bytes");
        // Named before helper() raises n, so each case has its own pid file and cannot read the
        // pid of the case before.
        const fs::path pid = d / ("pid" + std::to_string(n));
        // The script writes its own pid, sends the wanted number of x characters to the chosen
        // stream, and sleeps only when that number is over the cap. The final exit 0 keeps the
        // failed size test from becoming the script's status.
        const fs::path h = helper("echo $$ >" + pid.string() + "\nhead -c " + std::to_string(c.bytes) +
                                  " /dev/zero | tr '\\0' x >&" + c.stream + "\n[ " + std::to_string(c.bytes) + " -gt " +
                                  std::to_string(kOutputCap) + " ] && sleep 30\nexit 0");
        const auto started = std::chrono::steady_clock::now();
        auto r = run_helper({{h.string()}}, 20s);
        if (c.ok) {
            ASSERT_TRUE(r) << r.error().message;
            EXPECT_TRUE(r->success);
            EXPECT_EQ((c.stream[0] == '1' ? r->standard_output : r->standard_error).size(), c.bytes);
        } else {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error().message, "The helper returned too much output.");
            // 10 seconds is below both the script's 30 second sleep and the 20 second limit, so
            // only a stop at the cap can pass.
            EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
            auto p = standins::read_pid(pid);
            ASSERT_TRUE(p);
            EXPECT_TRUE(standins::gone(*p));
        }
    }
}

TEST_F(Runner, AHelperThatClosesItsOutputButStaysTimesOutWithItsGroup) {
    const fs::path child = d / "child.pid";
    // The script closes its own output and stays, so closed streams must not be taken for its end.
    // The background sleep's pid is saved because killing the script alone would leave that sleep
    // running.
    const fs::path h = helper("sleep 60 &\necho $! >" + child.string() + "\nexec >&- 2>&-\nsleep 60");
    auto r = run_helper({{h.string()}}, 1500ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::TimedOut);
    EXPECT_EQ(r.error().message, "The helper did not respond. Try again.");
    auto p = standins::read_pid(child);
    ASSERT_TRUE(p);
    EXPECT_TRUE(standins::gone(*p)) << "the helper's own child outlived the run";
}

TEST_F(Runner, AnExitStatusIsAnOutputNotAFailure) {
    // A program that ran and ended badly still gives a result, with success false; errors are kept
    // for runs that could not start or were cut short. Death by a signal is treated the same way.
    auto r = run_helper({{helper("exit 3").string()}}, 5s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(*r, (HelperOutput{"", "", false}));
    auto killed = run_helper({{helper("kill -9 $$").string()}}, 5s);
    ASSERT_TRUE(killed);
    EXPECT_FALSE(killed->success);
}

TEST_F(Runner, TheHelperGetsItsArgumentsTheUsbInterfaceAndNoInput) {
    // Each value is followed by a bar, so "one two" shows as one argument and "*" as unexpanded.
    // cat returns only at the end of input, so an open input would hold the run until its limit.
    // The lone byte 0xFF (octal 377) is not valid UTF-8 and comes back as the three-byte
    // replacement character.
    const fs::path h = helper(
        "printf '%s|' \"$@\"; printf '%s|' \"$ORVELL_USB_IFACE\" \"$EXTRA\"; cat; "
        "printf 'bad \\377 byte' >&2");
    auto r = run_helper({{h.string(), "one two", "*"}, {"EXTRA=yes"}}, 5s);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->standard_output, "one two|*|usb0|yes|");
    EXPECT_EQ(r->standard_error, "bad \xEF\xBF\xBD byte");
    EXPECT_TRUE(r->success);
}

TEST_F(Runner, AMissingProgramGivesTheSystemsWords) {
    auto r = run_helper({{(d / "bin/slate-share").string(), "status"}}, 5s);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "No such file or directory (os error 2)");
}

TEST_F(Runner, ACancelEndsTheRunAndItsGroup) {
    const fs::path child = d / "child.pid";
    const fs::path h = helper("sleep 300 &\necho $! >" + child.string() + "\nwait");
    std::atomic<bool> cancel{false};
    // Waits for the background child's pid before raising the flag, so the cancel hits a run whose
    // group surely has a second process.
    std::thread raiser([&] {
        standins::read_pid(child);
        cancel = true;
    });
    const auto started = std::chrono::steady_clock::now();
    auto r = run_cancellable({{h.string()}}, 300s, cancel);
    // Joined before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable ends the whole program.
    raiser.join();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, orvell_platform::ErrorKind::Interrupted);
    EXPECT_EQ(r.error().message, "Transfer cancelled.");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
    EXPECT_TRUE(standins::gone(*standins::read_pid(child)));

    // A flag already up ends the run before it gets anywhere.
    const fs::path marker = d / "ran";
    // The flag is still up from the first half, so this run has to be refused or ended at once.
    auto early = run_cancellable({{helper("sleep 1; touch " + marker.string()).string()}}, 5s, cancel);
    ASSERT_FALSE(early);
    EXPECT_EQ(early.error().message, "Transfer cancelled.");
    // Nothing of it is left to make the marker later: this process has no
    // child at all.
    std::string children;
    // Each thread's entry lists only the children that thread started, so the lists of all threads
    // are put together.
    for (const auto& task : fs::directory_iterator("/proc/self/task"))
        children +=
            orvell_testing::proc_file(::getpid(), "task/" + task.path().filename().string() + "/children").value_or("");
    EXPECT_EQ(children, "");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(Runner, ADownloadPastItsCapIsCancelledAndItsSizesReported) {
    const fs::path file = d / "download";
    std::atomic<bool> cancel{false};
    std::vector<std::uint64_t> sizes;
    // Five rounds of 5 bytes make 25, so a cap of 25 passes and one of 24 is crossed by the last
    // round.
    const fs::path h = helper("for i in 1 2 3 4 5; do printf 12345 >>" + file.string() + "; sleep 0.05; done");
    auto within = run_download({{h.string()}}, 10s, file, 25, cancel, [&](std::uint64_t s) { sizes.push_back(s); });
    ASSERT_TRUE(within) << within.error().message;
    ASSERT_FALSE(sizes.empty());
    EXPECT_EQ(sizes.back(), 25u);
    EXPECT_TRUE(std::is_sorted(sizes.begin(), sizes.end()));

    // The script appends, so a file left from the first run would start the second at 25 bytes.
    fs::remove(file);
    auto over = run_download({{h.string()}}, 10s, file, 24, cancel, [](std::uint64_t) {});
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().message, "Transfer cancelled.");

    // A writer that is done before the runner first looks is held to the
    // cap all the same.
    fs::remove(file);
    // Writes 10 bytes at once and exits, which leaves no growth to watch. A cap of 9 must still
    // fail and a cap of 10 pass.
    const fs::path quick = helper("printf 1234567890 >" + file.string());
    auto outran = run_download({{quick.string()}}, 10s, file, 9, cancel, [](std::uint64_t) {});
    ASSERT_FALSE(outran);
    EXPECT_EQ(outran.error().message, "Transfer cancelled.");
    fs::remove(file);
    EXPECT_TRUE(run_download({{quick.string()}}, 10s, file, 10, cancel, [](std::uint64_t) {}));
}

TEST_F(Runner, AProgressRunSeesTheOutputAsItGrows) {
    std::atomic<bool> cancel{false};
    std::vector<std::string> seen;
    // The pauses let the runner read between the lines. The callback gets everything printed so
    // far, not only the new part, so the last call holds all three lines.
    const fs::path h = helper("echo 10%; sleep 0.1; echo 60%; sleep 0.1; echo done");
    auto r = run_progress({{h.string()}}, 10s, cancel, [&](std::string_view out) { seen.emplace_back(out); });
    ASSERT_TRUE(r) << r.error().message;
    ASSERT_GE(seen.size(), 2u);
    EXPECT_EQ(seen.front().substr(0, 4), "10%\n");
    EXPECT_EQ(seen.back(), "10%\n60%\ndone\n");
}

}  // namespace
