// The session in this process on a mocked board: the reMarkable 1 through
// the framebuffer seam (umockdev cannot map a framebuffer), the geometry
// check of a landscape framebuffer, and the boot capture outliving the
// process that started it. Each test's run is a start of its own, on the
// testbed of its own device, as a second start in one process must be.
#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lines.h"
#include "modules/power_states.h"
#include "session_fixture.h"
#include "orvell_platform_linux/mxcfb.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"
#include "startup.h"
#include "touch.h"
#include "machinery/stop_flag.h"

namespace {

namespace ss = velmar_launcher::slate_session;
namespace fb = velmar_ui::fb;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A framebuffer device that is a plain file of its size.
fb::ScreenInfo plain_device(const fs::path& path, std::uint32_t xres, std::uint32_t yres) {
    fb::ScreenInfo si;
    const std::uint32_t line = xres * 2;
    si.fd.reset(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    EXPECT_EQ(::ftruncate(si.fd.get(), static_cast<off_t>(std::size_t{line} * yres)), 0);
    si.var.xres = xres;
    si.var.yres = yres;
    si.var.bits_per_pixel = 16;
    si.fix.line_length = line;
    return si;
}

struct SessionRun {
    orvell_testing::TempDir dir;
    // In the environment before the testbed's thread runs (a test makes its
    // run before its testbed).
    orvell_testing::ScopedEnv root{"ORVELL_REMARKABLE_ROOT", (dir / "root").c_str()};
    orvell_testing::ScopedEnv prefs{"VELMAR_PREFS_DIR", (dir / "prefs").c_str()};
    std::vector<std::string> out, err;
    orvell_platform::Status ran;
    int waits = 0;

    // The session on the given framebuffer, stopped after its first wait.
    void go(std::uint32_t xres, std::uint32_t yres) {
        fs::create_directories(dir / "root/books");
        fs::create_directories(dir / "root/run");
        fs::create_directories(dir / "prefs");
        // A device already set up: start-up shows Home.
        orvell_testing::put(dir / "prefs/home.conf", "setup-done=on\n");
        ss::set_line_writer(
            [this](ss::Stream s, std::string_view l) { (s == ss::Stream::Out ? out : err).emplace_back(l); });
        ss::RunOptions options;
        options.open_panel =
            [&](const orvell_platform::DeviceProfile& profile) -> orvell_platform::Result<fb::SessionPanel> {
            auto f = fb::Framebuffer::open_mapped(profile, dir / "fb0", plain_device(dir / "fb0", xres, yres));
            if (!f) return std::unexpected(f.error());
            return fb::SessionPanel{std::move(*f), nullptr, nullptr};
        };
        options.after_wait = [this](ss::Session&) {
            if (++waits == 1) ::raise(SIGTERM);
        };
        // The run makes the toolkit host: the one the session fixtures of
        // this program's other tests hand on goes first.
        session_test::let_the_host_go();
        ran = ss::run(options);
        ss::set_line_writer({});
        velmar_launcher::machinery::stop_flag().store(false);
    }
    bool said(const std::vector<std::string>& lines, const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
};

TEST(RemarkableOne, TheSessionRunsOnTheFramebufferSeamWithoutCaptureHeldNodeOrSplash) {
    // The environment before the testbed's thread runs.
    orvell_testing::ScopedEnv rotate("VELMAR_FB_ROTATE", std::nullopt);
    SessionRun r;
    orvell_testbed::Testbed tb("remarkable1");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    r.go(1404, 1872);
    ASSERT_TRUE(r.ran) << r.ran.error().text();
    EXPECT_TRUE(r.said(r.out, " ms (before the UI is built)"));
    EXPECT_TRUE(r.said(r.out, " ms (after ui.show() and the PIN gate)"));
    EXPECT_TRUE(r.said(r.out, "reMarkable preview: 1404x1872, touch=0..767,0..1023"));
    EXPECT_TRUE(r.said(r.out, "screen: home"));
    EXPECT_TRUE(r.said(r.out, "slate-session: a stop was asked for"));
    for (const char* never : {"boot capture", "touch-trace", "held open", "splash", "no display owner"}) {
        EXPECT_FALSE(r.said(r.out, never)) << never;
        EXPECT_FALSE(r.said(r.err, never)) << never;
    }
    // The first frame went to the panel through the EPDC calls.
    EXPECT_FALSE(recorder.calls().empty());
}

TEST(Geometry, ALandscapeFramebufferUnturnedIsRefused) {
    // The environment before the testbed's thread runs.
    orvell_testing::ScopedEnv rotate("VELMAR_FB_ROTATE", "0");
    SessionRun r;
    orvell_testbed::Testbed tb("remarkable1");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    r.go(1872, 1404);
    ASSERT_FALSE(r.ran);
    EXPECT_EQ(r.ran.error().text(), "Unexpected display orientation");
    EXPECT_EQ(r.waits, 0);
}

TEST(Geometry, ALandscapeFramebufferTurnedAQuarterPasses) {
    // The environment before the testbed's thread runs.
    orvell_testing::ScopedEnv rotate("VELMAR_FB_ROTATE", "90");
    SessionRun r;
    orvell_testbed::Testbed tb("remarkable1");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    orvell_platform_linux::mxcfb::IoctlRecorder recorder;
    r.go(1872, 1404);
    ASSERT_TRUE(r.ran) << r.ran.error().text();
    EXPECT_TRUE(r.said(r.out, "reMarkable preview: 1404x1872, "));
    EXPECT_EQ(r.waits, 1);
}

// The capture is started so that it outlives the session: the process that
// started it ends, and the capture runs on, its input the null device.
TEST(BootCapture, OutlivesTheProcessThatStartedIt) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    // qemu's user mode passes on only the prctl options it knows.
    const int reaper = ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    if (reaper != 0 && errno == EINVAL && orvell_testing::emulator())
        GTEST_SKIP() << "the emulator " << *orvell_testing::emulator() << " keeps this test from becoming a subreaper";
    ASSERT_EQ(reaper, 0) << std::strerror(errno);
    orvell_testing::TempDir dir;
    const fs::path tool = dir / "root/bin/touch-trace";
    fs::create_directories(tool.parent_path());
    // Once started it waits to be told to go on; going on, it says so.
    orvell_testing::spill(tool, "#!/bin/sh\necho \"$$ $1 $2\" > " + (dir / "started").string() + "\nwhile [ ! -e " +
                                    (dir / "go").string() + " ]; do sleep 0.02; done\necho on > " +
                                    (dir / "went-on").string() + "\nexec sleep 30\n");
    fs::permissions(tool, fs::perms::owner_all);
    const fs::path output = dir / "touch-boot.txt";
    const pid_t starter = ::fork();
    if (starter == 0) {
        ss::set_line_writer([](ss::Stream, std::string_view) {});
        const auto capture = ss::start_touch_capture(dir / "root", output);
        ::_exit(capture && capture->pid > 0 ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::string started;
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return !(started = orvell_testing::slurp(dir / "started")).empty(); }, 20ms);
    ASSERT_FALSE(started.empty());
    const pid_t pid = static_cast<pid_t>(std::stol(started));
    EXPECT_EQ(started.substr(started.find(' ') + 1), "/dev/input/event2 " + output.string() + "\n");
    // A capture that died with its starter was signalled before the starter
    // could be reaped: told to go on after that, it still hears and answers.
    orvell_testing::spill(dir / "go", "");
    EXPECT_TRUE(orvell_testing::wait_for_file(dir / "went-on", "on\n", std::chrono::seconds(60)))
        << "the capture went with the process that started it";
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/0", ec), "/dev/null");
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

}  // namespace
