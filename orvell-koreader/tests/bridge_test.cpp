// The bridge in the test's own process: every board by its profile, the
// display owner in a thread of the test (tests/host_test.cpp loads the built
// library into hosts instead), and the reMarkable 1's framebuffer through
// the screen-information seam and the EPDC recorder. What is process-wide
// (handlers, the parent binding, the panel-fault flag) runs in a forked
// child.
#include "bridge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "display.h"
#include "frames.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "orvell_testing/process.h"
#include "velmar_ui/panel/fb.h"
#include "velmar_ui/testing/display_test_owner.h"

namespace {

namespace ko = orvell_koreader;
namespace fb = velmar_ui::fb;
namespace display = velmar_ui::display;
namespace mxcfb = orvell_platform_linux::mxcfb;
using orvell_koreader_testing::blocked_in_read;
using orvell_koreader_testing::pattern;
using orvell_platform::DeviceProfile;
using orvell_testing::count;
using orvell_testing::in_child;
using orvell_testing::ScopedEnv;
using orvell_testing::TempDir;

// The panel in its upright, unturned form. Their product, 1404 * 1872 = 2,628,288 pixels, is the
// length that update() demands for whichever way the picture is turned, so W * H recurs in the
// calls below.
constexpr std::uint32_t W = 1404, H = 1872;

// Looks a board up by its exact model name. A name missing from the table gives nullptr, which the
// bridge takes as an unsupported device, so a misspelt name shows up as a refusal and not as a
// lookup error.
const DeviceProfile* profile(std::string_view model_name) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->model_name == model_name) return e.profile;
    return nullptr;
}
const DeviceProfile* kobo() { return profile("Kobo Libra 2"); }
const DeviceProfile* rm1() { return profile("reMarkable 1"); }
const DeviceProfile* rm2() { return profile("reMarkable 2"); }

// Builds the exact form say() writes, prefix and newline included, so that the tests compare whole
// lines and would notice a second or a truncated one.
std::string line(std::string_view message) { return "orvell-koreader: " + std::string(message) + "\n"; }

// The lines this library wrote, without the panel layer's own.
std::string bridge_lines(const std::string& err) {
    std::string out;
    std::size_t at = 0;
    // Walks the text one line at a time; at is the start of a line on each round and stays below
    // err.size(), which keeps compare() and substr() within their range.
    while (at < err.size()) {
        std::size_t end = err.find('\n', at);
        // Keeps the newline with its line; a last line without one runs to the end of the text.
        end = end == std::string::npos ? err.size() : end + 1;
        // 17 is the length of the prefix, its closing space included. Only a line that begins with
        // it counts, not one that mentions it further in.
        if (err.compare(at, 17, "orvell-koreader: ") == 0) out += err.substr(at, end - at);
        at = end;
    }
    return out;
}

// What f made this library say (the owner in the test's thread has its own
// lines).
template <class F>
std::string said(F&& f) {
    // The capture takes standard error for the whole process, other threads included, hence the
    // filter on the way out. GoogleTest allows one capture at a time, so calls of said() must not
    // nest.
    testing::internal::CaptureStderr();
    f();
    return bridge_lines(testing::internal::GetCapturedStderr());
}

bool handler_installed(int sig) {
    // Zeroed first, so that a query that fails reads as SIG_DFL, that is, as no handler. Passing
    // nullptr as the new action makes sigaction only report, without changing anything.
    struct sigaction sa {};
    ::sigaction(sig, nullptr, &sa);
    return sa.sa_handler != SIG_DFL && sa.sa_handler != SIG_IGN;
}

// A display owner serving from a thread of the test, named by
// ORVELL_DISPLAY_SOCKET while it lives (named before its thread starts: a
// variable added beside a running thread may move the environment under it).
struct Owner {
    // The member order matters: destruction runs backwards, so the owner goes first, then the
    // variable that names its socket, and the directory holding the socket last.
    TempDir dir;
    std::optional<ScopedEnv> socket;
    std::unique_ptr<display::TestOwner> owner;

    Owner() {
        socket.emplace("ORVELL_DISPLAY_SOCKET", (dir / "display.sock").string());
        auto started = display::TestOwner::start(dir / "display.sock");
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // start is thrown; the directory and the variable are already built and get cleaned up on
        // the way out.
        if (!started) throw std::runtime_error(started.error().message);
        owner = std::move(*started);
    }
    // Not to be used once a test has reset owner, since the pointer is null from then on.
    display::TestOwner* operator->() { return owner.get(); }
};

// Each test starts and ends with this thread's slot parked.
class Bridge : public testing::Test {
protected:
    // The slot is per thread and the test bodies run on one thread, so a display left open by one
    // test would still be there for the next.
    Bridge() { ko::close(); }
    ~Bridge() override { ko::close(); }
    // A turn set in the shell that runs the tests would change the sizes and regions expected
    // below. A test that wants a turn puts its own ScopedEnv over this one, and that one ends
    // first.
    ScopedEnv no_rotation{"VELMAR_FB_ROTATE", nullptr};
    ScopedEnv no_choice{"ORVELL_RM2_DISPLAY", nullptr};
};

// ---- the board, the parent and the handlers --------------------------------

TEST_F(Bridge, InitRefusesBoardsItIsNotForAndChangesNothing) {
    // The two refusals differ: no profile at all is an unsupported device, while a board that is
    // in the table but is no reMarkable gets the line about supervision.
    const struct {
        const DeviceProfile* p;
        std::string_view want;
    } cases[] = {{nullptr, ko::kUnsupportedDevice}, {kobo(), ko::kNotSupervised}};
    for (const auto& c : cases) {
        // init changes signal handlers and the parent binding of the whole process, so it runs in
        // a child. The exit status tells which check failed: 1 for the answer, 2 for a handler
        // left behind, 3 for an open display.
        auto child = in_child([&] {
            if (ko::init(c.p) != -1) return 1;
            if (handler_installed(SIGUSR1) || handler_installed(SIGTERM)) return 2;
            return ko::width() == 0 ? 0 : 3;
        });
        EXPECT_EQ(child.status, 0) << c.want;
        // The child's whole standard error is compared, unfiltered, so one line and nothing else
        // may have been written.
        EXPECT_EQ(child.err, line(c.want));
    }
}

TEST_F(Bridge, ParentThatIsInitCannotBeBoundTo) {
    // A new PID namespace gives the test an init of its own: its first
    // process is pid 1 there, and that process's child is the bridge's host.
    auto child = in_child([] {
        // The new user namespace is what lets an unprivileged process create a PID namespace. The
        // caller itself stays in its old PID namespace; only children forked afterwards are in the
        // new one, which is why two forks follow.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
            // qemu's user mode keeps threads of its own, and the kernel makes
            // no user namespace for a process with threads.
            const int e = errno;
            const auto emulator = orvell_testing::emulator();
            std::fprintf(stderr, "%s%s\n", std::strerror(e),
                         emulator ? (", under the emulator " + *emulator).c_str() : "");
            // 77 is set apart from the failure codes and becomes a skip below, as a machine
            // without these namespaces says nothing about the bridge.
            return 77;
        }
        const pid_t ns_init = ::fork();
        if (ns_init < 0) return 10;
        if (ns_init == 0) {
            // The bridge's host has to be the grandchild: the first child is pid 1 of the
            // namespace, and only its own child sees getppid() give 1, which the host checks
            // before it calls init.
            const pid_t host = ::fork();
            if (host == 0) {
                if (::getppid() != 1) ::_exit(11);
                // A supported board with a profile gets past the board check, so the refusal here
                // comes from the parent. The handler check after it shows that binding comes
                // before the handlers are installed. _exit skips the exit handlers inherited from
                // the test program.
                if (ko::init(rm2()) != -1) ::_exit(12);
                ::_exit(handler_installed(SIGUSR1) ? 13 : 0);
            }
            // Each level passes the exit status of its child upward, so the codes 11 to 13 of the
            // host reach the test. 14 and 15 mean that the host or the namespace's init died
            // without exiting normally.
            int status = 0;
            ::waitpid(host, &status, 0);
            ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 14);
        }
        int status = 0;
        ::waitpid(ns_init, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 15;
    });
    if (child.status == 77) GTEST_SKIP() << "no user and PID namespaces here: " << child.err;
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(child.err, line(ko::kNotBound));
}

TEST_F(Bridge, HandlersRestartInterruptedCallsAndSetThePendingBits) {
    auto child = in_child([] {
        // Started inside the child because fork copies only the calling thread; an owner started
        // before it would have no serving thread here. Without an owner the last step of init
        // could not open the display.
        Owner owner;
        if (ko::init(rm2()) != 0) return 1;
        for (int sig : {SIGUSR1, SIGUSR2, SIGTERM}) {
            struct sigaction sa {};
            ::sigaction(sig, nullptr, &sa);
            if (sa.sa_handler == SIG_DFL || sa.sa_handler == SIG_IGN) return 2;
            // SA_RESTART keeps a blocking call of the host, such as a read, from failing with
            // EINTR when one of these signals arrives.
            if (!(sa.sa_flags & SA_RESTART)) return 3;
            // The handler must hold back no other signal while it runs. sigismember can also
            // answer -1 for a number it rejects, so only an answer of 1 counts as a member.
            for (int other = 1; other < SIGRTMAX; ++other)
                if (sigismember(&sa.sa_mask, other) == 1) return 4;
        }
        ::raise(SIGUSR1);
        ::raise(SIGTERM);
        // raise returns only after the handler has run in this thread, so no waiting is needed.
        // SIGUSR1 and SIGTERM give 1 + 4 = 5, and the next call gives 0 because taking the bits
        // clears them.
        if (ko::take_signals() != 5) return 5;
        if (ko::take_signals() != 0) return 6;
        ::raise(SIGUSR2);
        ::raise(SIGUSR2);
        // The bits are flags and not counters: two SIGUSR2 before one call still give 2.
        if (ko::take_signals() != 2) return 7;

        // A read blocked in another thread goes on through a SIGUSR1 and
        // returns what comes after it.
        int fds[2];
        if (::pipe(fds) != 0) return 8;
        // Neither a byte count nor the -1 of a failed read, so the value itself shows when read
        // never returned.
        ssize_t got = -2;
        int read_errno = 0;
        // 0 means that the reader has not yet published its thread id; the main thread needs the
        // id to find the reader under /proc.
        std::atomic<pid_t> tid{0};
        std::thread reader([&] {
            tid = static_cast<pid_t>(::gettid());
            char c;
            got = ::read(fds[0], &c, 1);
            read_errno = errno;
        });
        while (tid.load() == 0) std::this_thread::yield();
        // The signal has to hit the read while it sleeps; sent earlier, it would prove nothing
        // about restarting. The result is kept and judged only at the end, after the reader has
        // been given its byte and joined.
        const bool blocked = blocked_in_read("/proc/self/task/" + std::to_string(tid.load()), std::chrono::seconds(5));
        ::pthread_kill(reader.native_handle(), SIGUSR1);
        // Leaves the handler time to run before the byte arrives, so that the read is interrupted
        // first and satisfied afterwards.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (::write(fds[1], "x", 1) != 1) return 9;
        reader.join();
        // Without a restart this would be -1 with EINTR; with it, the read returns the single byte
        // written after the signal.
        if (got != 1) {
            std::fprintf(stderr, "read gave %zd (%s)\n", got, std::strerror(read_errno));
            return 10;
        }
        // The handler ran in the reader thread, yet the bit is taken here: pending signals belong
        // to the process, unlike the display slot.
        if (ko::take_signals() != 1) return 11;
        return blocked ? 0 : 12;
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(bridge_lines(child.err), "");
}

// ---- drawing through the display owner -------------------------------------

TEST_F(Bridge, DrawsWholeFramesAndRectanglesThroughTheOwner) {
    Owner owner;
    // resume is used in place of init wherever only the display matters, as it leaves the handlers
    // and the parent binding of the test process alone.
    ASSERT_EQ(ko::resume(rm2()), 0);
    EXPECT_EQ(ko::width(), 1404);
    EXPECT_EQ(ko::height(), 1872);

    const auto first = pattern(W, H, 1);
    // With flag 1 the whole frame is drawn, whatever the rectangle says; the 1 by 1 rectangle is
    // there because it must be valid all the same.
    const std::int32_t m1 = ko::update(first.data(), W * H, 0, 0, 1, 1, 1);
    ASSERT_GT(m1, 0);
    EXPECT_EQ(ko::wait(static_cast<std::uint32_t>(m1)), 0);
    EXPECT_TRUE(owner->pixels() == first);

    const auto second = pattern(W, H, 2);
    // With flag 0 only the rectangle is drawn, but the buffer is still a whole frame and the
    // length counts all of it.
    const std::int32_t m2 = ko::update(second.data(), W * H, 10, 20, 30, 40, 0);
    ASSERT_GT(m2, m1);
    // Outside columns 10 to 39 and rows 20 to 59 the first frame must remain, which shows that the
    // partial update copied no more than its rectangle.
    auto expected = first;
    for (std::uint32_t y = 20; y < 60; ++y)
        for (std::uint32_t x = 10; x < 40; ++x) expected[y * W + x] = second[y * W + x];
    EXPECT_TRUE(owner->pixels() == expected);

    // A region lists top before left, so x 10, y 20, width 30, height 40 appears as {20, 10, 30,
    // 40}. The field after the waveform is 1 for the whole frame and 0 for the rectangle.
    const std::vector<display::Driven> want{{{0, 0, W, H}, fb::kWaveformAuto, 1, static_cast<std::uint32_t>(m1)},
                                            {{20, 10, 30, 40}, fb::kWaveformAuto, 0, static_cast<std::uint32_t>(m2)}};
    EXPECT_EQ(owner->updates(), want);
}

TEST_F(Bridge, QuarterTurnSwapsTheSizeButNotTheLength) {
    // Set ahead of the owner, whose thread must not be running when a variable is added.
    ScopedEnv rotate("VELMAR_FB_ROTATE", "90");
    Owner owner;
    ASSERT_EQ(ko::resume(rm2()), 0);
    ASSERT_EQ(ko::width(), 1872);
    ASSERT_EQ(ko::height(), 1404);

    const auto frame = pattern(H, W, 3);  // logical rows are 1872 wide
    ASSERT_EQ(frame.size(), 2'628'288u);
    // The size is swapped but the pixel count is not, so one pixel less than W * H is refused here
    // just as it is upright.
    std::string err = said([&] { EXPECT_EQ(ko::update(frame.data(), W * H - 1, 0, 0, 1, 1, 1), -1); });
    EXPECT_EQ(err, line(ko::kInvalid));
    const std::int32_t m = ko::update(frame.data(), W * H, 0, 0, 1, 1, 1);
    ASSERT_GT(m, 0);
    const auto glass = owner->pixels();
    const fb::Rotation turn = fb::Rotation::Cw90;
    std::size_t wrong = 0;
    // The loops run over the logical picture, 1404 rows of 1872 pixels. The frame is therefore
    // indexed with a row length of H and the glass with W. Mismatches are counted, since one
    // expectation per pixel could print millions of failures.
    for (std::uint32_t ly = 0; ly < W; ++ly)
        for (std::uint32_t lx = 0; lx < H; ++lx) {
            const fb::Point p = turn.to_panel(lx, ly, W, H);
            wrong += glass[std::size_t{p.y} * W + p.x] != frame[std::size_t{ly} * H + lx];
        }
    EXPECT_EQ(wrong, 0u);

    // 1800 + 72 = 1872 ends exactly on the logical width and lies beyond the panel's 1404 columns,
    // so the call succeeds only if the bounds are checked against the turned size.
    ASSERT_GT(ko::update(frame.data(), W * H, 1800, 5, 72, 13, 0), m);
    const fb::Rect panel = turn.rect_to_panel({1800, 5, 72, 13}, W, H);
    ASSERT_EQ(owner->updates().size(), 2u);
    // The owner gets panel coordinates: the rectangle has been turned by the time it arrives, and
    // is written top first.
    EXPECT_EQ(owner->updates()[1].region, (display::Region{panel.y, panel.x, panel.w, panel.h}));
}

TEST_F(Bridge, RejectsBadBuffersAndRectangles) {
    Owner owner;
    ASSERT_EQ(ko::resume(rm2()), 0);
    const auto frame = pattern(W, H, 4);
    // Two bytes more than a frame, so that the odd address one byte in still has a whole frame of
    // memory behind it and the address is the only thing wrong with that case.
    std::vector<std::uint8_t> bytes(frame.size() * 2 + 2);
    const auto* odd = reinterpret_cast<const std::uint16_t*>(bytes.data() + 1);
    // Used for sums that overflow 32 bits: x 2 plus width kMax - 1 wraps to 0, and y kMax plus
    // height 2 wraps to 1. A plain x + w <= width would accept both.
    constexpr std::uint32_t kMax = UINT32_MAX;
    const struct {
        const char* what;
        const std::uint16_t* pixels;
        std::uint32_t length, x, y, w, h;
        std::int32_t flag;
        bool valid;
    } cases[] = {
        {"empty width", frame.data(), W * H, 0, 0, 0, 5, 0, false},
        {"empty height", frame.data(), W * H, 0, 0, 5, 0, 0, false},
        {"a whole frame still needs a rectangle", frame.data(), W * H, 0, 0, 0, 0, 1, false},
        {"no pixels", nullptr, W * H, 0, 0, 1, 1, 0, false},
        {"odd pixel address", odd, W * H, 0, 0, 1, 1, 0, false},
        {"one pixel short", frame.data(), W * H - 1, 0, 0, 1, 1, 0, false},
        {"one pixel long", frame.data(), W * H + 1, 0, 0, 1, 1, 0, false},
        {"one column past the width", frame.data(), W * H, W - 10, 0, 11, 1, 0, false},
        {"starting at the width", frame.data(), W * H, W, 0, 1, 1, 0, false},
        {"one row past the height", frame.data(), W * H, 0, H - 1, 1, 2, 0, false},
        {"width that wraps around", frame.data(), W * H, 2, 0, kMax - 1, 1, 0, false},
        {"height that wraps around", frame.data(), W * H, 0, kMax, 1, 2, 0, false},
        {"ending on the last column and row", frame.data(), W * H, W - 10, H - 3, 10, 3, 0, true},
        {"the whole frame as a rectangle", frame.data(), W * H, 0, 0, W, H, 0, true},
    };
    for (const auto& c : cases) {
        // Taken before each call, so that a refused call is shown to have sent nothing to the
        // owner and an accepted one to have sent exactly one update.
        const std::size_t before = owner->updates().size();
        std::int32_t rc = 0;
        const std::string err = said([&] { rc = ko::update(c.pixels, c.length, c.x, c.y, c.w, c.h, c.flag); });
        if (c.valid) {
            EXPECT_GT(rc, 0) << c.what;
            EXPECT_EQ(err, "") << c.what;
            EXPECT_EQ(owner->updates().size(), before + 1) << c.what;
        } else {
            EXPECT_EQ(rc, -1) << c.what;
            EXPECT_EQ(err, line(ko::kInvalid)) << c.what;
            EXPECT_EQ(owner->updates().size(), before) << c.what;
        }
    }
}

TEST_F(Bridge, UpdatesTheOwnerDoesNotShowAreNotAccepted) {
    const auto frame = pattern(W, H, 5);
    using Other = std::optional<display::Client>;
    // Each before() runs once the display is open, so the trouble it causes meets the update and
    // not the opening. The lambdas capture nothing and so fit a plain function pointer; what they
    // need comes in as arguments.
    const struct {
        const char* what;
        void (*before)(Owner&, Other&);
    } cases[] = {
        {"refused", [](Owner& o, Other&) { o->panel().fail_next_update(orvell_platform::Error::invalid_input("no")); }},
        {"parked: not now", [](Owner& o, Other&) { o->panel().set_parked(true); }},
        {"busy: another program holds the claim",
         [](Owner& o, Other& other) {
             // A second client of the same socket, put into other so that its connection, and with
             // it the claim taken by its update, outlives this lambda and is still held when the
             // bridge draws.
             auto c = display::Client::connect(o.dir / "display.sock", W, H);
             ASSERT_TRUE(c.has_value());
             other.emplace(std::move(*c));
             auto v = other->ask(display::RequestKind::Update, 0, 0, 0, 1, 1, 257, 0, 0);
             ASSERT_TRUE(v && v->kind == display::Verdict::Kind::Marker);
         }},
        {"the owner went away", [](Owner& o, Other&) { o.owner.reset(); }},
    };
    for (const auto& c : cases) {
        // Every case has a fresh owner, so a parked panel or a stopped owner does not carry over
        // into the next one.
        Owner owner;
        Other other;
        ASSERT_EQ(ko::resume(rm2()), 0) << c.what;
        c.before(owner, other);
        std::int32_t rc = 0;
        const std::string err = said([&] { rc = ko::update(frame.data(), W * H, 0, 0, 8, 8, 0); });
        EXPECT_EQ(rc, -1) << c.what;
        // Four different causes give the same single line; the caller of update learns only that
        // the frame was not shown.
        EXPECT_EQ(err, line(ko::kNotAccepted)) << c.what << "\n" << err;
        // The display stays in the slot; the next frame may do better.
        EXPECT_EQ(ko::width(), 1404) << c.what;
        ko::close();
    }
}

TEST_F(Bridge, WaitsForTheMarkerWhileThePanelIsBusy) {
    Owner owner;
    ASSERT_EQ(ko::resume(rm2()), 0);
    const auto frame = pattern(W, H, 6);
    const std::int32_t m = ko::update(frame.data(), W * H, 0, 0, W, H, 1);
    ASSERT_GT(m, 0);
    // Set after the update, so that the three "not yet" answers are left for the wait to use up.
    owner->panel().stay_busy_for(3);
    EXPECT_EQ(ko::wait(static_cast<std::uint32_t>(m)), 0);
    // Every "not yet" was used up before the wait came back: the panel
    // answers done to the next question at once.
    auto done = owner->panel().wait_done(std::chrono::milliseconds(0));
    ASSERT_TRUE(done.has_value());
    EXPECT_TRUE(*done);
}

TEST_F(Bridge, CloseParksAndResumeOpensAgain) {
    Owner owner;
    ASSERT_EQ(ko::resume(rm2()), 0);
    const auto frame = pattern(W, H, 7);
    ko::close();
    ko::close();  // a parked slot: nothing to do
    // The size calls and wait(0) are silent on a parked slot, marker 0 being nothing to wait for.
    // update and wait(3) each fail with a line, which makes the two lines expected below.
    std::string err = said([&] {
        EXPECT_EQ(ko::width(), 0);
        EXPECT_EQ(ko::height(), 0);
        EXPECT_EQ(ko::wait(0), 0);
        EXPECT_EQ(ko::update(frame.data(), W * H, 0, 0, 1, 1, 0), -1);
        EXPECT_EQ(ko::wait(3), -1);
    });
    EXPECT_EQ(err, line(ko::kParked) + line(ko::kParked));
    EXPECT_TRUE(owner->updates().empty());

    ASSERT_EQ(ko::resume(rm2()), 0);
    EXPECT_EQ(ko::width(), 1404);
    EXPECT_GT(ko::update(frame.data(), W * H, 0, 0, 1, 1, 0), 0);
}

TEST_F(Bridge, FailedOpeningKeepsTheDisplayItHad) {
    // The board's default back end, named before the owner's thread runs so
    // that the case below replaces it in place.
    ScopedEnv vendor("ORVELL_RM2_DISPLAY", "vendor");
    Owner owner;
    ASSERT_EQ(ko::resume(rm2()), 0);
    {
        // The directory exists but nothing has made this socket in it, so connecting fails with
        // error 2. The inner scope puts the real socket's name back before the next case.
        ScopedEnv gone("ORVELL_DISPLAY_SOCKET", (owner.dir / "nobody.sock").string());
        const std::string err = said([] { EXPECT_EQ(ko::resume(rm2()), -1); });
        EXPECT_EQ(err, line("No such file or directory (os error 2)"));
    }
    {
        ScopedEnv unset("ORVELL_DISPLAY_SOCKET", "");  // empty counts as unset
        // With no owner named, the choice of back end falls to what this library was built with,
        // which does not include the software timing controller.
        ScopedEnv swtcon("ORVELL_RM2_DISPLAY", "swtcon");
        const std::string err = said([] { EXPECT_EQ(ko::resume(rm2()), -1); });
        EXPECT_EQ(err, line("this binary was built without the remarkable2 feature, so it carries no software TCON "
                            "and cannot drive this board's panel"));
    }
    // resume replaces the slot's display only after a successful opening. The earlier connection
    // is still there, and the single update counted below shows that the frame went to the first
    // owner.
    EXPECT_EQ(ko::width(), 1404);
    const auto frame = pattern(W, H, 8);
    EXPECT_GT(ko::update(frame.data(), W * H, 0, 0, 1, 1, 0), 0);
    EXPECT_EQ(owner->updates().size(), 1u);
}

TEST_F(Bridge, DisplayBelongsToTheThreadThatOpenedIt) {
    Owner owner;
    const auto frame = pattern(W, H, 9);
    ASSERT_EQ(ko::resume(rm2()), 0);
    // The starting values differ from the expected 0 and -1, so a thread that never made the calls
    // could not pass.
    std::int32_t other_width = -1, other_update = 0;
    std::string other_err;
    std::thread([&] {
        other_err = said([&] {
            other_width = ko::width();
            other_update = ko::update(frame.data(), W * H, 0, 0, 1, 1, 0);
        });
    }).join();
    EXPECT_EQ(other_width, 0);
    EXPECT_EQ(other_update, -1);
    EXPECT_EQ(other_err, line(ko::kParked));
    // Gives up this thread's own connection first, so that the display opened next belongs to the
    // other thread alone.
    ko::close();

    // A thread that opened, drew (taking the owner's claim) and ended took
    // its display with it: this thread's new connection is not kept waiting
    // behind a claim nobody holds.
    std::int32_t drawn = 0;
    std::thread([&] {
        if (ko::resume(rm2()) == 0) drawn = ko::update(frame.data(), W * H, 0, 0, W, H, 1);
    }).join();
    ASSERT_GT(drawn, 0);
    EXPECT_EQ(ko::width(), 0);
    ASSERT_EQ(ko::resume(rm2()), 0);
    // Being accepted shows that the ended thread's claim is gone. The marker is greater than drawn
    // because the owner goes on counting from one connection to the next.
    std::string err = said([&] { EXPECT_GT(ko::update(frame.data(), W * H, 0, 0, 1, 1, 0), drawn); });
    EXPECT_EQ(err, "");
}

// ---- the reMarkable 1: the framebuffer device ------------------------------

// The device the seam hands out: a plain file standing for /dev/fb0 with
// the screen information a test chose.
struct FakeDevice {
    // Static because the seam takes a plain function pointer, which cannot carry an object. It
    // follows that only one FakeDevice may live at a time.
    static inline std::filesystem::path file;
    static inline fb_var_screeninfo var{};
    static inline fb_fix_screeninfo fix{};
    static inline std::vector<std::string> asked;

    static orvell_platform::Result<fb::ScreenInfo> open(const std::filesystem::path& device) {
        asked.push_back(device.string());
        fb::ScreenInfo info;
        // Opened afresh for each call; info owns the descriptor, so it goes wherever the screen
        // information is moved.
        info.fd.reset(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        if (!info.fd) return orvell_platform::fail_errno(errno);
        info.var = var;
        info.fix = fix;
        return info;
    }

    TempDir dir;
    FakeDevice(std::uint32_t xres, std::uint32_t yres, std::uint32_t bpp, std::uint32_t line) {
        file = dir / "fb0";
        // The file is filled to line * yres bytes before anything maps it, because touching a
        // mapping past the end of its file raises SIGBUS.
        orvell_testing::put(file, std::string(std::size_t{line} * yres, '\0'));
        // The static records still hold the previous device's values, so they are cleared before
        // the new ones go in.
        var = {};
        var.xres = xres;
        var.yres = yres;
        var.xres_virtual = xres;
        var.yres_virtual = yres;
        var.bits_per_pixel = bpp;
        fix = {};
        fix.line_length = line;
        asked.clear();
        ko::set_screeninfo_source(&FakeDevice::open);
    }
    // The seam is process-wide; left in place, it would hand later tests a file that vanishes with
    // this object's directory.
    ~FakeDevice() { ko::set_screeninfo_source(nullptr); }
    std::string bytes() const { return orvell_testing::slurp(file); }
};

mxcfb::MxcfbUpdateDataRm1 rm1_record(const mxcfb::IoctlCall& call) {
    mxcfb::MxcfbUpdateDataRm1 r{};
    EXPECT_EQ(call.bytes.size(), sizeof r);
    // Copies no more than the call recorded, so a record of the wrong size fails the expectation
    // above without being read past its end; the remaining fields stay zero.
    std::memcpy(&r, call.bytes.data(), std::min(call.bytes.size(), sizeof r));
    return r;
}

TEST_F(Bridge, ReMarkable1DrawsThroughTheFramebufferDevice) {
    Owner owner;  // named by ORVELL_DISPLAY_SOCKET, and not used on this board
    // 2816 bytes a line is 1404 * 2 = 2808 bytes of pixels plus 8 of padding, so a copy that takes
    // the line length for the width is found out.
    FakeDevice device(W, H, 16, 2816);
    // Stands in for the driver: a plain file cannot answer the display's ioctl calls, so they are
    // recorded here.
    mxcfb::IoctlRecorder recorder;
    ASSERT_EQ(ko::resume(rm1()), 0);
    EXPECT_EQ(FakeDevice::asked, std::vector<std::string>{"/dev/fb0"});
    EXPECT_EQ(ko::width(), 1404);
    EXPECT_EQ(ko::height(), 1872);

    const auto frame = pattern(W, H, 10);
    const std::int32_t m = ko::update(frame.data(), W * H, 0, 0, 1, 1, 1);
    ASSERT_GT(m, 0);
    ASSERT_EQ(recorder.calls().size(), 1u);
    EXPECT_EQ(recorder.calls()[0].request, mxcfb::MXCFB_SEND_UPDATE_RM1);
    auto sent = rm1_record(recorder.calls()[0]);
    EXPECT_EQ(sent.update_marker, static_cast<std::uint32_t>(m));
    EXPECT_EQ(sent.update_mode, mxcfb::UPDATE_MODE_FULL);
    EXPECT_EQ(sent.update_region.width, W);
    EXPECT_EQ(sent.update_region.height, H);
    // Every row landed in its line of the mapping, padding untouched.
    const std::string mapped = device.bytes();
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < H; ++y) {
        // The mapping is addressed in bytes and the frame in 16-bit pixels, hence the different
        // offsets for the same row.
        wrong += std::memcmp(mapped.data() + std::size_t{y} * 2816, frame.data() + std::size_t{y} * W, W * 2) != 0;
        wrong += mapped.compare(std::size_t{y} * 2816 + W * 2, 8, std::string(8, '\0')) != 0;
    }
    EXPECT_EQ(wrong, 0u);

    const std::int32_t m2 = ko::update(frame.data(), W * H, 100, 200, 30, 40, 0);
    ASSERT_GT(m2, m);
    auto partial = rm1_record(recorder.calls()[1]);
    EXPECT_EQ(partial.update_mode, mxcfb::UPDATE_MODE_PARTIAL);
    EXPECT_EQ(partial.update_region.left, 100u);
    EXPECT_EQ(partial.update_region.top, 200u);
    EXPECT_EQ(partial.update_region.width, 30u);
    EXPECT_EQ(partial.update_region.height, 40u);

    // The wait goes through a signal that interrupts it, and reports a
    // driver that fails.
    recorder.set_fail_with(EINTR);
    std::thread clear([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        recorder.set_fail_with(0);
    });
    EXPECT_EQ(ko::wait(static_cast<std::uint32_t>(m2)), 0);
    clear.join();
    std::size_t waits = 0;
    for (const auto& c : recorder.calls()) {
        // The two updates are in the same record and are passed over, leaving just the waits.
        if (c.request != mxcfb::MXCFB_WAIT_FOR_UPDATE_COMPLETE_RM1) continue;
        ++waits;
        mxcfb::MxcfbUpdateMarkerData data{};
        std::memcpy(&data, c.bytes.data(), sizeof data);
        EXPECT_EQ(data.update_marker, static_cast<std::uint32_t>(m2));
    }
    // At least one interrupted attempt and the one that succeeded; all of them must have named the
    // same marker.
    EXPECT_GE(waits, 2u);
    // Unlike EINTR, an I/O error is not retried: the wait gives -1 and the system's message
    // becomes the line.
    recorder.set_fail_with(EIO);
    const std::string err = said([&] { EXPECT_EQ(ko::wait(static_cast<std::uint32_t>(m2)), -1); });
    EXPECT_EQ(err, line("Input/output error (os error 5)"));
    EXPECT_TRUE(owner->updates().empty());
}

TEST_F(Bridge, ReMarkable1TurnsAsAskedAndRefusesFormatsItCannotPack) {
    {
        // The inner scope ends this device before the next is made, as both use the same static
        // fields. At 32 bits a pixel the line is 1404 * 4 = 5616 bytes, without padding.
        FakeDevice device(W, H, 32, W * 4);
        mxcfb::IoctlRecorder recorder;
        ScopedEnv rotate("VELMAR_FB_ROTATE", "270");
        ASSERT_EQ(ko::resume(rm1()), 0);
        EXPECT_EQ(ko::width(), 1872);
        EXPECT_EQ(ko::height(), 1404);
        const auto frame = pattern(H, W, 11);
        ASSERT_GT(ko::update(frame.data(), W * H, 3, 4, 5, 6, 0), 0);
        auto partial = rm1_record(recorder.calls().back());
        const fb::Rect want = fb::Rotation(fb::Rotation::Cw270).rect_to_panel({3, 4, 5, 6}, W, H);
        EXPECT_EQ(partial.update_region.left, want.x);
        EXPECT_EQ(partial.update_region.top, want.y);
        EXPECT_EQ(partial.update_region.width, want.w);
        EXPECT_EQ(partial.update_region.height, want.h);
        // Drops the display while its device and recorder still exist, and leaves the slot parked,
        // so that the width of 0 at the end shows the refused format opened nothing.
        ko::close();
    }
    FakeDevice device(W, H, 12, 4000);
    const std::string err = said([] { EXPECT_EQ(ko::resume(rm1()), -1); });
    EXPECT_EQ(err, line("unsupported framebuffer bits_per_pixel"));
    EXPECT_EQ(ko::width(), 0);
}

TEST_F(Bridge, AFaultOnceSeenMarksEveryShownFrame) {
    // The fault flag is process-wide and outlasts the display that raised it; set in the test
    // process, it would make the updates of later tests fail.
    auto child = in_child([] {
        const auto frame = pattern(W, H, 12);
        {
            Owner owner;
            if (ko::resume(rm2()) != 0) return 1;
            // A missed deadline counts as a panel fault, which the check of panel_fault_seen()
            // confirms. The plain refusal in the earlier test did not have to be kept in a child.
            owner->panel().fail_next_update(orvell_platform::Error::timed_out("missed a deadline"));
            if (ko::update(frame.data(), W * H, 0, 0, W, H, 1) != -1) return 2;
            if (!fb::panel_fault_seen()) return 3;
            ko::close();
        }
        // The next panel takes the frame, and it is still reported.
        FakeDevice device(W, H, 16, W * 2);
        mxcfb::IoctlRecorder recorder;
        if (ko::resume(rm1()) != 0) return 4;
        if (ko::update(frame.data(), W * H, 0, 0, W, H, 1) != -1) return 5;
        // One recorded call shows that the frame did go to the driver although update answered -1:
        // the fault changes the answer and does not stop the drawing.
        return recorder.calls().size() == 1 ? 0 : 6;
    });
    EXPECT_EQ(child.status, 0) << child.err;
    EXPECT_EQ(bridge_lines(child.err), line(ko::kNotAccepted) + line(ko::kPanelFault)) << child.err;
}

// ---- the C boundary ----------------------------------------------------------

TEST(Boundary, FaultsBecomeThePanicLineAndTheFallback) {
    // The third case throws an int, which a handler for std::exception would let through;
    // contained() has to catch everything.
    const struct {
        const char* what;
        std::int32_t (*body)();
    } cases[] = {
        {"a standard exception", []() -> std::int32_t { throw std::runtime_error("broken"); }},
        {"an allocation that failed", []() -> std::int32_t { throw std::bad_alloc(); }},
        {"something that is no exception class", []() -> std::int32_t { throw 7; }},
    };
    for (const auto& c : cases) {
        std::int32_t rc = 0;
        const std::string err = said([&] { rc = ko::contained<std::int32_t>(-1, c.body); });
        EXPECT_EQ(rc, -1) << c.what;
        EXPECT_EQ(err, line(ko::kPanic)) << c.what;
    }
    // Without an exception the body's own value comes back, not the fallback, and nothing is
    // written.
    std::string quiet = said([] { EXPECT_EQ(ko::contained<std::int32_t>(-1, [] { return 42; }), 42); });
    EXPECT_EQ(quiet, "");
}

}  // namespace
