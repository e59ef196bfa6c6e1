// boot-chooser as boot-glass runs it, on the umockdev testbeds: its usage,
// its refusals, the summary line, a stop, and the whole boot path with
// boot-glass and the test build of panel-bridge.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "asset.h"
#include "entry.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

// Compared whole with the program's output, so it must stay equal to the text in usage().
const std::string kUsage =
    "usage: boot-chooser NODE SLOTS ASSET [FD] [--dump PATH]\n"
    "boot-glass execs this with the node it opened, the slot count it read, the path of chooser.pgm and its own open "
    "descriptor on the node\n";
// The end of the line main prints when read_asset fails; the tests compare it byte for byte.
const std::string kRefusedTail =
    ", so no question is drawn and this boot is stock. The build host is where a payload without it should have been "
    "refused.\n";

bool have_umockdev() { return orvell_testing::have("umockdev-run"); }
bool have_netpbm() { return orvell_testing::have("pgmramp") && orvell_testing::have("pamcut"); }

// A program started with its standard error in a file, in a process group
// of its own that dies with the test.
class Program {
public:
    Program(const std::vector<std::string>& argv, const Env& env, fs::path err) : err_(std::move(err)) {
        // Parent and child both call setpgid, so the group exists before either goes on, whichever
        // of them runs first. Without the parent's call, an early kill of the group could find no
        // such group.
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The file is truncated at each start, so several runs can share one path and each
            // reads only its own output.
            const int e = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(e, 2);
            const int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
            // execv wants a null-terminated array of writable strings. The copies are not freed,
            // because the child either becomes the new program or leaves through _exit with 127.
            std::vector<char*> a;
            for (auto s : argv) a.push_back(::strdup(s.c_str()));
            a.push_back(nullptr);
            ::execv(a[0], a.data());
            ::_exit(127);
        }
        ::setpgid(pid_, pid_);
    }
    ~Program() {
        // Once wait has reaped the process its number may be reused, so the kill happens only
        // while no status is stored. The negative pid reaches the whole group, which includes what
        // the runner started unless it moved to another group.
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    // Polls every 10 ms until the process ends or the limit passes. No value means it is still
    // running, so comparing the result with an expected status fails on a time-out. The status is
    // kept, and later calls return it without another waitpid.
    std::optional<int> wait(std::chrono::milliseconds limit = 40s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int st = 0;
            if (::waitpid(pid_, &st, WNOHANG) == pid_) {
                // A death by signal is mapped as a shell does it: SIGKILL, 9, becomes 137, which
                // none of the expected statuses equals.
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                break;
            }
            if (std::chrono::steady_clock::now() >= end) break;
            std::this_thread::sleep_for(10ms);
        }
        return status_;
    }
    // The program under the testbed's runner (the runner's one child).
    std::optional<pid_t> child() const {
        // The kernel lists the children of a thread here, separated by spaces, and the first one
        // is taken. An empty list, as before the runner has forked, gives none.
        std::ifstream in("/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_) + "/children");
        pid_t c = 0;
        if (in >> c) return c;
        return std::nullopt;
    }
    std::string err() const { return orvell_testing::slurp(err_); }

private:
    fs::path err_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Wraps a command for the testbed's runner. With device "remarkable2-held" and play
// "chooser-upper-b" the result is: run remarkable2-held --play touch=chooser-upper-b -- followed
// by the command. An empty play leaves the option out, so no touch is replayed.
std::vector<std::string> on(const std::string& device, std::vector<std::string> argv, const std::string& play = "") {
    std::vector<std::string> full = {std::string(ORVELL_TESTDATA) + "/devices/run", device};
    if (!play.empty()) full.insert(full.end(), {"--play", "touch=" + play});
    full.push_back("--");
    full.insert(full.end(), argv.begin(), argv.end());
    return full;
}

// A question picture made by netpbm, and its bytes on the panel.
struct Picture {
    // Must stay declared before path, whose initialiser uses it.
    orvell_testing::TempDir dir;
    std::string path = (dir.path / "chooser.pgm").string();
    // EXPECT and not ASSERT, because a fatal assertion returns from its function and googletest
    // does not allow that in a constructor.
    Picture() { EXPECT_TRUE(orvell_testing::run("pgmramp -tb 1404 1872 > " + orvell_testing::sh(path))); }
    std::string rgb565() const {
        const std::string pgm = orvell_testing::slurp(path);
        // The raster is the last 1404 x 1872 = 2628288 bytes of the file, so the header need not
        // be parsed.
        const std::string pixels = pgm.substr(pgm.size() - std::size_t{1404} * 1872);
        std::string out(pixels.size() * 2, '\0');
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const auto c = boot_chooser::rgb565_of(static_cast<std::uint8_t>(pixels[i]));
            // The low byte comes first: grey 128 is 0x8410 and is stored as 10 84.
            out[2 * i] = static_cast<char>(c & 0xFF);
            out[2 * i + 1] = static_cast<char>(c >> 8);
        }
        return out;
    }
};

TEST(ChooserArguments, WhatTheCommandLineMeans) {
    // Covers two easy mistakes at once: a plus sign before the descriptor, and a dump path that
    // itself looks like an option.
    auto a = boot_chooser::parse_arguments({"/dev/input/event2", "1", "/x/chooser.pgm", "+7", "--dump", "--d.pgm"});
    ASSERT_TRUE(a);
    EXPECT_EQ(a->node, "/dev/input/event2");
    EXPECT_EQ(a->slots, "1");
    EXPECT_EQ(a->asset, "/x/chooser.pgm");
    EXPECT_EQ(a->fd, 7);
    EXPECT_EQ(a->dump, "--d.pgm");
    // The option may stand before the positional arguments and does not count as one of them, so
    // these three leave the descriptor unset.
    auto b = boot_chooser::parse_arguments({"--dump", "d.pgm", "n", "s", "a"});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->fd, std::nullopt);
    EXPECT_EQ(b->dump, "d.pgm");
    // The largest descriptor that is accepted; one more is among the usage errors below.
    EXPECT_EQ(boot_chooser::parse_arguments({"n", "s", "a", "2147483647"})->fd, 2147483647);
}

TEST(ChooserProgram, UsageErrorsExit2) {
    orvell_testing::TempDir dir;
    // In turn: too few and too many positionals, an unknown option, --dump without its path, and
    // descriptors that are below 3, negative, not a number, past INT32_MAX or empty.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"n", "s"},
        {"n", "s", "a", "3", "x"},
        {"--bogus", "n", "s", "a"},
        {"n", "s", "a", "--dump"},
        {"n", "s", "a", "2"},
        {"n", "s", "a", "-3"},
        {"n", "s", "a", "x"},
        {"n", "s", "a", "2147483648"},
        {"n", "s", "a", ""},
    };
    // No testbed is needed, since the arguments are refused before the board is looked at. Each
    // case is copied so that the program's path can be put in front.
    for (auto args : cases) {
        args.insert(args.begin(), BOOT_CHOOSER);
        Program p(args, {}, dir.path / "err");
        EXPECT_EQ(p.wait(), 2) << args.size();
        EXPECT_EQ(p.err(), kUsage);
    }
}

TEST(ChooserProgram, AnUnknownBoardIsRefused) {
    if (!have_umockdev()) GTEST_SKIP() << "umockdev is not installed";
    orvell_testing::TempDir dir;
    // The picture does not exist, and that must not show in the output: the board is refused
    // before the asset is read.
    Program p(on("unsupported-board", {BOOT_CHOOSER, "/dev/input/event0", "1", "/x.pgm"}), {}, dir.path / "err");
    EXPECT_EQ(p.wait(), 2);
    EXPECT_EQ(p.err(), "boot-chooser: this board is not one this chooser knows, so stock\n");
}

TEST(ChooserProgram, APictureItCannotUseIsRefusedBeforeThePanelIsTouched) {
    if (!have_umockdev() || !have_netpbm()) GTEST_SKIP() << "umockdev or netpbm is not installed";
    Picture picture;
    const std::string shorter = (picture.dir.path / "short.pgm").string();
    ASSERT_TRUE(orvell_testing::run("pamcut -bottom 1870 " + orvell_testing::sh(picture.path) + " > " +
                                    orvell_testing::sh(shorter)));
    const std::string text = picture.dir.file("text.pgm", "P2\n1 1\n255\n0\n").string();
    const std::string missing = (picture.dir.path / "none.pgm").string();
    const fs::path bridge_log = picture.dir.path / "bridge.log";
    const Env env = {{"ORVELL_VENDOR_BRIDGE", ORVELL_TESTDATA "/panel-bridge/fake-panel-bridge"},
                     {"FAKE_BRIDGE_LOG", bridge_log.string()}};
    struct Case {
        std::string asset, said;
    };
    // The first two messages are known in full. For the text picture only the beginning is given,
    // as the reader's reason follows it.
    for (const Case& c : {Case{shorter, shorter + " is 1404x1871 and this panel is 1404x1872"},
                          Case{missing, missing + " could not be read: No such file or directory (os error 2)"},
                          Case{text, "cannot read " + text + ": "}}) {
        Program p(on("remarkable2", {BOOT_CHOOSER, "/dev/input/event2", "1", c.asset}), env, picture.dir.path / "err");
        EXPECT_EQ(p.wait(), 0) << c.asset;
        const std::string err = p.err();
        EXPECT_TRUE(err.starts_with("boot-chooser: " + c.said)) << err;
        EXPECT_TRUE(err.ends_with(kRefusedTail)) << err;
        // Exactly one line: the program returns before chooser::run, so no summary follows the
        // refusal.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_FALSE(fs::exists(bridge_log)) << "the bridge was started";
    }
}

TEST(ChooserProgram, TheDumpAndASummaryWhenThePanelWillNotOpen) {
    if (!have_umockdev() || !have_netpbm()) GTEST_SKIP() << "umockdev or netpbm is not installed";
    Picture picture;
    const std::string dump = (picture.dir.path / "frame.pgm").string();
    // "tcon" is neither of the accepted display names, so the panel fails to open after the dump
    // has already been written. That gives a full summary without any display driver.
    Program p(on("remarkable2", {BOOT_CHOOSER, "/dev/input/event2", "2", picture.path, "--dump", dump}),
              {{"ORVELL_RM2_DISPLAY", "tcon"}}, picture.dir.path / "err");
    EXPECT_EQ(p.wait(), 0);
    // The composed frame is netpbm's picture, byte for byte.
    EXPECT_TRUE(orvell_testing::run("cmp -s " + orvell_testing::sh(dump) + " " + orvell_testing::sh(picture.path)));
    const std::string err = p.err();
    // The whole output is matched, so an extra line would fail the test. The split of 936 is half
    // of the panel's 1872 rows, and the zero counts show that the node was never read. A panel
    // that does not open ends the run as a read error with the stock answer.
    EXPECT_TRUE(std::regex_match(
        err, std::regex("boot-chooser: the composed frame is at " + dump +
                        "\n"
                        "boot-chooser: the panel would not open: ORVELL_RM2_DISPLAY must be vendor or swtcon\n"
                        "boot-chooser: node /dev/input/event2 \\(never opened, 0 record\\(s\\) from before the frame "
                        "thrown away, probe read 2 slot\\(s\\) held\\), mirrors x=false y=true, tiles split 936 band "
                        "188, 0 whole contact\\(s\\), 0 unstarted lift\\(s\\), ended: read error, answered reMarkable "
                        "after [0-9]+ ms\n")))
        << err;

    // A dump that cannot be written is said, and the question goes on.
    Program q(on("remarkable2", {BOOT_CHOOSER, "/dev/input/event2", "2", picture.path, "--dump", "/nonexistent/f.pgm"}),
              {{"ORVELL_RM2_DISPLAY", "tcon"}}, picture.dir.path / "err2");
    // The status is 0 here with or without the failed dump, so the message below is what shows
    // that the failure was reported.
    EXPECT_EQ(q.wait(), 0);
    EXPECT_TRUE(q.err().starts_with("boot-chooser: /nonexistent/f.pgm was not written: ")) << q.err();
}

TEST(ChooserProgram, SigtermEndsTheQuestion) {
    if (!have_umockdev() || !have_netpbm()) GTEST_SKIP() << "umockdev or netpbm is not installed";
    Picture picture;
    const fs::path bridge_log = picture.dir.path / "bridge.log";
    Program p(on("remarkable2", {BOOT_CHOOSER, "/dev/input/event2", "1", picture.path}),
              {{"ORVELL_VENDOR_BRIDGE", ORVELL_TESTDATA "/panel-bridge/fake-panel-bridge"},
               {"FAKE_BRIDGE_LOG", bridge_log.string()}},
              picture.dir.path / "err");
    // The question is on the glass; the node may or may not be read yet:
    // either way the stop ends the question.
    const auto guard = std::chrono::steady_clock::now() + 60s;
    // The newline is part of the search text, so a marker such as 10 is not taken for 1. The loop
    // also ends when the guard time passes, which is why the log is checked again after it.
    while (orvell_testing::slurp(bridge_log).find("got FULL 1\n") == std::string::npos &&
           std::chrono::steady_clock::now() < guard)
        std::this_thread::sleep_for(10ms);
    ASSERT_NE(orvell_testing::slurp(bridge_log).find("got FULL 1\n"), std::string::npos) << p.err();
    // The signal has to reach the chooser itself. p's own process is the testbed's runner, and
    // stopping that would not exercise the stop handler.
    const auto chooser = p.child();
    ASSERT_TRUE(chooser);
    ASSERT_EQ(::kill(*chooser, SIGTERM), 0);
    EXPECT_EQ(p.wait(), 0);
    EXPECT_NE(p.err().find(", ended: stopped, answered reMarkable after "), std::string::npos) << p.err();
    // The bridge was synced on its frame and told to go.
    const std::string log = orvell_testing::slurp(bridge_log);
    // The three lines must be adjacent, which fixes the order in Panel::finish: sync on the marker
    // of the last update, then quit, with no further update between them.
    EXPECT_NE(log.find("got FULL 1\ngot SYNC 1\ngot QUIT\n"), std::string::npos) << log;
}

// The boot path: a finger held on the glass at the check, boot-glass execs
// boot-chooser, which starts the test build of panel-bridge and reads the
// glass. A tap in the upper half is Orvell (3), in the lower half stock (0);
// no tap is stock once the question's time is up.
TEST(BootPath, AFingerAtBootAsksOnTheGlass) {
    if (!have_umockdev() || !have_netpbm()) GTEST_SKIP() << "umockdev or netpbm is not installed";
    Picture picture;
    struct Case {
        const char* events;
        int status;
        std::string ended;
        const char* whole;
    };
    // The lower tap and the missing tap both exit with 0, so only the text after "ended:" tells
    // them apart. The last case plays no events and runs to the chooser's 20-second deadline,
    // which fits inside the 40 seconds that wait allows.
    const std::vector<Case> cases = {
        {"chooser-upper-b", 3, "lift in tile, answered Orvell", "1"},
        {"chooser-lower-b", 0, "lift in tile, answered reMarkable", "1"},
        {"", 0, "bound, answered reMarkable", "0"},
    };
    for (const auto& c : cases) {
        const fs::path grab = picture.dir.path / "grab";
        // Removed before each case, so a frame left by the previous one cannot satisfy the
        // comparison at the end.
        fs::remove(grab);
        Program p(
            on("remarkable2-held", {BOOT_GLASS, "--chooser", BOOT_CHOOSER, "--chooser-asset", picture.path}, c.events),
            {{"ORVELL_VENDOR_BRIDGE", PANEL_BRIDGE_TEST}, {"ORVELL_STANDIN_GRAB", grab.string()}},
            picture.dir.path / "err");
        EXPECT_EQ(p.wait(), c.status) << c.events;
        // exec keeps standard error open, so this one file holds the lines of boot-glass followed
        // by those of the chooser that replaced it. The exit status is the chooser's for the same
        // reason.
        const std::string err = p.err();
        EXPECT_NE(err.find(", 32 slots, 1 with a tracking id (read window 1000 ms); asking on the glass\n"),
                  std::string::npos)
            << err;
        // boot-glass's descriptor does not survive the exec under umockdev,
        // so the chooser reads the node by its path.
        EXPECT_TRUE(std::regex_search(
            err, std::regex("boot-chooser: node /dev/input/event2 \\(opened by path, [0-9]+ record\\(s\\) from before "
                            "the frame thrown away, probe read 1 slot\\(s\\) held\\), mirrors x=false y=true, tiles "
                            "split 936 band 188, " +
                            std::string(c.whole) + " whole contact\\(s\\), [01] unstarted lift\\(s\\), ended: " +
                            c.ended + " after [0-9]+ ms\n$")))
            << err;
        EXPECT_TRUE(orvell_testing::slurp(grab) == picture.rgb565())
            << c.events << ": the question is not on the panel";
    }
}

}  // namespace
