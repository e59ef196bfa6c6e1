// The question asked in this process: the reMarkable 2 testbed's touch node
// with taps replayed into it, on the simulated timing controller the swtcon
// tests drive, on the test build of panel-bridge (whose stand-in plug-in
// shows what reached the vendor's queue), and on the script bridge for the
// bridge's failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "../../../swtcon/tests/fake_scanout.h"
#include "../../../swtcon/tests/runtime_support.h"
#include "asset.h"
#include "chooser.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace boot_chooser::chooser;
using boot_chooser::chooser_panel::Options;
using boot_chooser::chooser_panel::Panel;
using namespace std::chrono_literals;
using orvell_testing::kGuard;
using orvell_testing::ScopedEnv;

#define REQUIRE_TESTBED(tb)                                                  \
    do {                                                                     \
        if (!orvell_testbed::preload_active()) GTEST_SKIP() << (tb).error(); \
        ASSERT_TRUE((tb).ok()) << (tb).error();                              \
    } while (0)

const orvell_platform::DeviceProfile* rm2() { return orvell_platform::profile_for_model("reMarkable 2.0"); }

// The reMarkable 2's geometry: its glass's y runs against the panel's.
Geometry rm2_geometry() { return Geometry::for_panel(1404, 1872, false, true); }

// A reMarkable 2's tree for the timing controller, and the simulated panel
// it drives.
struct SimulatedPanel {
    orvell_testing::TempDir tree;
    fs::path root = tree.path;
    orvell_platform_linux::swtcon::PanelSeams seams;
    std::shared_ptr<swtcon::testing::FakeScanout> scanout =
        std::make_shared<swtcon::testing::FakeScanout>(swtcon::testing::kPanelTick);

    SimulatedPanel() {
        put("sys/class/graphics/fb0/name", "mxs-lcdif\n");
        put("sys/class/graphics/fb0/virtual_size", "260,23936\n");
        put("sys/class/graphics/fb0/bits_per_pixel", "32\n");
        put("sys/class/graphics/fb0/stride", "1040\n");
        put("dev/fb0", "");
        const auto wbf = swtcon::testing::standard_wbf().build();
        put("var/lib/uboot/panel.wbf", std::string(wbf.begin(), wbf.end()));
        put("sys/class/hwmon/hwmon0/name", "sy7636a_temperature\n");
        put("sys/class/hwmon/hwmon0/temp0", "25\n");
        put("sys/devices/system/cpu/cpufreq/policy0/scaling_governor", "schedutil");
        fs::create_directories(root / "proc");
        seams.profile = rm2();
        seams.realtime_probe = [] { return 0; };
        seams.settle_timeout = 10s;
        auto panel = scanout;
        seams.open_controller = [panel](const fs::path&, const fs::path& wbf, swtcon::SwtconConfig config) {
            config.runtime.tick_us = swtcon::testing::kPanelTick;
            swtcon::RuntimeHooks hooks = swtcon::RuntimeHooks::system();
            hooks.set_fifo = [](std::uint32_t, std::string_view) { return EPERM; };
            return swtcon::Swtcon::open_on(panel, wbf, std::move(config), panel->hooks(hooks));
        };
    }
    void put(const std::string& rel, std::string_view text) { orvell_testing::put(root / rel, text); }
    std::string governor() const {
        return orvell_testing::slurp(root / "sys/devices/system/cpu/cpufreq/policy0/scaling_governor");
    }
    PanelOpener opener(std::string display = "swtcon") {
        return [this, display] {
            Options o;
            o.display = display;
            o.root = root;
            o.seams = seams;
            return Panel::open_with(o);
        };
    }
};

// A question picture: a grey level per row, so every row differs.
struct Picture {
    orvell_testing::TempDir dir;
    fs::path path = dir.path / "chooser.pgm";
    orvell_formats::face::Grey grey = orvell_formats::face::Grey::paper(1404, 1872);
    Picture() {
        for (std::uint32_t y = 0; y < 1872; ++y)
            std::fill_n(grey.pixels.begin() + std::size_t{y} * 1404, 1404, static_cast<std::uint8_t>(y * 7));
        orvell_testing::put(path, grey.pgm());
    }
    std::string rgb565() const {
        std::string out(grey.pixels.size() * 2, '\0');
        for (std::size_t i = 0; i < grey.pixels.size(); ++i) {
            const auto c = boot_chooser::rgb565_of(grey.pixels[i]);
            out[2 * i] = static_cast<char>(c & 0xFF);
            out[2 * i + 1] = static_cast<char>(c >> 8);
        }
        return out;
    }
};

std::string joined(const std::vector<std::string>& messages) {
    std::string s;
    for (const auto& m : messages) s += m + "\n";
    return s;
}

// The question asked on a thread of its own, so that the test acts once it
// waits for a finger (the frame on the glass, the node drained), whenever
// that comes, and not at a time written in a recording.
class Asking {
public:
    explicit Asking(std::function<Outcome(Report&)> ask)
        : thread_([this, ask = std::move(ask)] {
              tid_ = ::gettid();
              out_ = ask(report_);
          }) {}
    ~Asking() {
        if (thread_.joinable()) thread_.join();
    }
    // Whether it came to wait in its loop: first the frame, as shown tells of
    // it (the wait for the panel is no poll), then the loop's poll.
    bool waits_for_a_finger(const std::function<bool()>& shown) {
        if (!orvell_testing::within(kGuard, [&] { return tid_.load() != 0 && shown(); })) return false;
        return orvell_testing::waits_in_poll(tid_.load(), kGuard);
    }
    // Its outcome and report, once it ended.
    std::pair<Outcome, Report> end() {
        thread_.join();
        return {out_, report_};
    }

private:
    std::atomic<int> tid_{0};
    Outcome out_;
    Report report_;
    std::thread thread_;
};

// A tap in the upper tile (Orvell) or the lower one (the stock system), at
// once, written for Testbed::send.
std::string tap_at(const fs::path& dir, Answer tile) {
    // Raw y runs against the panel's: raw 1500 is row 371, raw 500 row 1371.
    const char* y = tile == Answer::Orvell ? "1500" : "500";
    const fs::path file = dir / (tile == Answer::Orvell ? "upper.events" : "lower.events");
    orvell_testing::put(file, std::string("# EVEMU 1.3\n") +
                                  "E: 0.000000 0003 002f 0\n"
                                  "E: 0.000000 0003 0039 31\n"
                                  "E: 0.000000 0003 0035 700\n"
                                  "E: 0.000000 0003 0036 " +
                                  y +
                                  "\n"
                                  "E: 0.000000 0000 0000 0\n"
                                  "E: 0.020000 0003 0039 -1\n"
                                  "E: 0.020000 0000 0000 0\n");
    return file.string();
}

TEST(ChooserRun, ATapOnTheSimulatedPanelsGlassAnswers) {
    // One testbed for both questions: a second would put UMOCKDEV_DIR,
    // which umockdev takes away with the first, back into the environment
    // beside the threads the first question left.
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    for (const Answer tile : {Answer::Orvell, Answer::Stock}) {
        SimulatedPanel panel;
        Picture picture;
        const std::string node = tb.node("touch");
        // The deadline only guards a question that never ends: the tap comes
        // once the frame is on the glass, however long that took.
        Asking asking([&](Report& report) {
            return run_on(panel.opener(), Clock::now() + kGuard, rm2_geometry(), picture.path, node, std::nullopt,
                          report);
        });
        ASSERT_TRUE(asking.waits_for_a_finger([&] { return !panel.scanout->scanned().empty(); }));
        ASSERT_TRUE(tb.send("touch", tap_at(picture.dir.path, tile))) << tb.error();
        const auto [out, report] = asking.end();
        EXPECT_EQ(out.answer, tile) << joined(out.messages);
        EXPECT_EQ(out.reason, EndReason::LiftInTile);
        EXPECT_EQ(out.messages, std::vector<std::string>{});
        EXPECT_TRUE(report.node_opened);
        EXPECT_FALSE(report.own_descriptor);
        EXPECT_EQ(report.whole_contacts, 1u);
        EXPECT_TRUE(report.frame_time);
        // The panel was quiesced at the end: the clock went back.
        EXPECT_EQ(panel.governor(), "schedutil");
    }
}

TEST(ChooserRun, TheBridgeShowsThePictureThePanelGets) {
    // The variables before the testbed's thread starts.
    Picture picture;
    const fs::path log = picture.dir.path / "standin.log", grab = picture.dir.path / "standin.grab";
    ScopedEnv bridge("ORVELL_VENDOR_BRIDGE", PANEL_BRIDGE_TEST);
    ScopedEnv standin_log("ORVELL_STANDIN_LOG", log.string());
    ScopedEnv standin_grab("ORVELL_STANDIN_GRAB", grab.string());
    ScopedEnv display("ORVELL_RM2_DISPLAY", nullptr);
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    const std::string node = tb.node("touch");
    const std::string shown = picture.rgb565();
    Asking asking([&](Report& report) {
        return run(Clock::now() + kGuard, rm2_geometry(), picture.path, node, std::nullopt, report);
    });
    // The stand-in grabs the frame the vendor's queue got before it answers
    // done (the bridge's start, which may poll, is over by then).
    ASSERT_TRUE(asking.waits_for_a_finger([&] {
        std::error_code ec;
        return fs::file_size(grab, ec) == shown.size() && !ec;
    }));
    ASSERT_TRUE(tb.send("touch", tap_at(picture.dir.path, Answer::Orvell))) << tb.error();
    const auto [out, report] = asking.end();
    EXPECT_EQ(out.answer, Answer::Orvell) << joined(out.messages);
    EXPECT_EQ(out.messages, std::vector<std::string>{});
    // The frame at the vendor's queue is the picture, grey to RGB565.
    EXPECT_TRUE(orvell_testing::slurp(grab) == shown) << "the panel shows something else";
    // One full update with its ghost removal, its drain, and the closing
    // SYNC's.
    EXPECT_EQ(orvell_testing::slurp(log), "instance\nghost mode=4\nsync mode=4\nsync mode=4\n");
}

TEST(ChooserRun, TheDescriptorItIsGivenOrThePath) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    SimulatedPanel panel;
    Picture picture;
    const std::string node = tb.node("touch");
    struct Case {
        const char* what;
        int fd;
        bool own;
    };
    const int ours = ::open(node.c_str(), O_RDONLY | O_NONBLOCK);
    int pipe_ends[2];
    ASSERT_EQ(::pipe(pipe_ends), 0);
    ASSERT_TRUE(prepare_stop_wake());
    for (const Case& c : {Case{"the node, open", ours, true}, Case{"a closed descriptor", 987, false},
                          Case{"a pipe", pipe_ends[0], false}}) {
        // Each question is ended by a stop once it waits on whichever
        // descriptor it chose; the deadline only guards.
        const std::size_t frames = panel.scanout->scanned().size();
        Asking asking([&](Report& report) {
            return run_on(panel.opener(), Clock::now() + kGuard, rm2_geometry(), picture.path, node, c.fd, report);
        });
        ASSERT_TRUE(asking.waits_for_a_finger([&] { return panel.scanout->scanned().size() > frames; })) << c.what;
        request_stop();
        const auto [out, report] = asking.end();
        stop_requested = false;
        EXPECT_EQ(out.reason, EndReason::Stopped) << c.what << joined(out.messages);
        EXPECT_EQ(out.answer, Answer::Stock);
        EXPECT_TRUE(report.node_opened) << c.what;
        EXPECT_EQ(report.own_descriptor, c.own) << c.what;
    }
    // The run closed the descriptor it took; the pipe it did not take is open.
    EXPECT_EQ(::fcntl(ours, F_GETFD), -1);
    EXPECT_GE(::fcntl(pipe_ends[0], F_GETFD), 0);
    ::close(pipe_ends[0]);
    ::close(pipe_ends[1]);
}

TEST(ChooserRun, NobodyAnsweringEndsAtTheDeadlineAndNotBefore) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    Picture picture;
    const std::string node = tb.node("touch");
    // The deadline counts from the run's start; the bound from the frame.
    // Which ends the wait is the earlier one, said by the loop's own clock
    // as it decided, so a slow frame changes only which of the two it is.
    struct Case {
        std::chrono::seconds deadline;
    };
    for (const Case& c : {Case{3s}, Case{kGuard}}) {
        SimulatedPanel panel;
        const auto deadline = Clock::now() + c.deadline;
        Report report;
        const auto out = run_on(panel.opener(), deadline, rm2_geometry(), picture.path, node, std::nullopt, report);
        if (!report.frame_time) {
            // Only the three-second deadline can meet a frame that slow, and
            // then the question says so and ends in the stock system.
            ASSERT_EQ(c.deadline, 3s) << joined(out.messages);
            EXPECT_EQ(out.reason, EndReason::ReadError);
            ASSERT_EQ(out.messages.size(), 1u);
            EXPECT_TRUE(out.messages[0].starts_with("the question did not reach the glass inside ")) << out.messages[0];
            EXPECT_FALSE(report.time_up);
            continue;
        }
        const auto bound = *report.frame_time + kBound;
        EXPECT_EQ(out.reason, deadline <= bound ? EndReason::Deadline : EndReason::Bound) << joined(out.messages);
        EXPECT_EQ(out.answer, Answer::Stock);
        ASSERT_TRUE(report.time_up);
        EXPECT_GE(*report.time_up, std::min(deadline, bound));
    }
}

TEST(ChooserRun, AStopEndsTheLoop) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    SimulatedPanel panel;
    Picture picture;
    // What SIGTERM does to the program, as its handler does it on another
    // thread than the loop's, at whatever moment of the question it comes:
    // before the loop looks or while it waits, the question ends stopped
    // (a stop the wait missed would end it at the deadline instead).
    ASSERT_TRUE(prepare_stop_wake());
    Report report;
    std::atomic<bool> opened{false};
    const int loop_thread = ::gettid();
    std::thread stopper([&] {
        while (!opened) std::this_thread::sleep_for(5ms);
        // Asked while the loop waits on the node, where only the pipe can
        // reach it (the guard only bounds a loop that never waits).
        (void)orvell_testing::waits_in_poll(loop_thread);
        request_stop();
    });
    auto opener = panel.opener();
    auto out = run_on(
        [&] {
            opened = true;
            return opener();
        },
        Clock::now() + 60s, rm2_geometry(), picture.path, tb.node("touch"), std::nullopt, report);
    stopper.join();
    stop_requested = false;
    EXPECT_EQ(out.reason, EndReason::Stopped) << joined(out.messages);
    EXPECT_EQ(out.answer, Answer::Stock);
    EXPECT_TRUE(report.node_opened);
}

TEST(ChooserRun, FailuresEndInTheStockSystemWithTheirMessage) {
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    Picture picture;
    const std::string node = tb.node("touch");
    auto go = [&](const PanelOpener& opener, const fs::path& asset, const std::string& on, Clock::time_point deadline,
                  Report& report) { return run_on(opener, deadline, rm2_geometry(), asset, on, std::nullopt, report); };
    const auto soon = [] { return Clock::now() + 10s; };
    {
        SimulatedPanel panel;
        Report report;
        auto out = go(panel.opener("tcon"), picture.path, node, soon(), report);
        EXPECT_EQ(out.messages,
                  std::vector<std::string>{"the panel would not open: ORVELL_RM2_DISPLAY must be vendor or "
                                           "swtcon"});
        EXPECT_EQ(out.reason, EndReason::ReadError);
        EXPECT_FALSE(report.node_opened);
    }
    {
        SimulatedPanel panel;
        fs::remove_all(panel.root / "sys/class/hwmon/hwmon0");
        Report report;
        auto out = go(panel.opener(), picture.path, node, soon(), report);
        EXPECT_EQ(out.messages, std::vector<std::string>{"the panel would not open: no hwmon named sy7636a_temperature "
                                                         "under " +
                                                         (panel.root / "sys/class/hwmon").string()});
    }
    {
        // The picture went between the entry's check and the run.
        SimulatedPanel panel;
        Report report;
        const fs::path gone = picture.dir.path / "gone.pgm";
        auto out = go(panel.opener(), gone, node, soon(), report);
        EXPECT_EQ(out.messages, std::vector<std::string>{gone.string() +
                                                         " could not be read: No such file or directory (os error 2)"});
        EXPECT_EQ(out.reason, EndReason::ReadError);
        EXPECT_EQ(panel.governor(), "schedutil");  // finished all the same
    }
    {
        SimulatedPanel panel;
        Report report;
        auto out = go(panel.opener(), picture.path, node, Clock::now() - 1s, report);
        EXPECT_EQ(out.messages, std::vector<std::string>{"the question did not reach the glass inside 0 ms"});
        EXPECT_FALSE(report.frame_time);
    }
    {
        SimulatedPanel panel;
        Report report;
        auto out = go(panel.opener(), picture.path, "/dev/input/event7", soon(), report);
        EXPECT_EQ(out.messages,
                  std::vector<std::string>{"/dev/input/event7 would not open: No such file or directory (os error 2)"});
        EXPECT_FALSE(report.node_opened);
    }
    {
        SimulatedPanel panel;
        Report report;
        const fs::path fifo = picture.dir.path / "event9";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        auto out = go(panel.opener(), picture.path, fifo.string(), soon(), report);
        ASSERT_EQ(out.messages.size(), 1u);
        EXPECT_TRUE(out.messages[0].starts_with(fifo.string() + " would not give its axis ranges: "))
            << out.messages[0];
    }
}

TEST(ChooserRun, TheScriptBridgesFailures) {
    ScopedEnv bridge("ORVELL_VENDOR_BRIDGE", ORVELL_TESTDATA "/panel-bridge/fake-panel-bridge");
    // Each case below replaces it in place.
    ScopedEnv no_mode("FAKE_BRIDGE_MODE", "");
    orvell_testbed::Testbed tb("remarkable2");
    REQUIRE_TESTBED(tb);
    Picture picture;
    auto vendor = [](std::chrono::milliseconds patience) -> PanelOpener {
        return [patience] {
            Options o;
            o.bridge_limits = {patience, patience};
            return Panel::open_with(o);
        };
    };
    // Patience is the bridge's time to answer; only the silent bridge is
    // meant to run out of it, the others answer however slowly they start.
    struct Case {
        const char* mode;
        std::vector<std::string> messages;
        std::chrono::milliseconds deadline;
        EndReason reason;
        std::chrono::milliseconds patience = kGuard;
    };
    const std::vector<Case> cases = {
        {"ready3", {"the panel would not open: Paper Pure bridge startup: \"READY 3\""}, kGuard, EndReason::ReadError},
        {"silent",
         {"the panel would not open: Paper Pure bridge startup: Paper Pure bridge reply timed out"},
         kGuard,
         EndReason::ReadError,
         1000ms},
        {"wrong_ok",
         {"the question would not go on the glass: Paper Pure bridge: Paper Pure marker mismatch"},
         kGuard,
         EndReason::ReadError},
        // Its frame is never done: the question's own time runs out.
        {"no_done", {"the question did not reach the glass inside # ms"}, 1500ms, EndReason::ReadError},
        // The question was shown and the run stopped before anyone answered;
        // the bridge's bad exit at the end is said, and the answer stands.
        {"exit3", {"Paper Pure helper exited exit status: 3"}, kGuard, EndReason::Stopped},
    };
    for (const auto& c : cases) {
        ScopedEnv mode("FAKE_BRIDGE_MODE", c.mode);
        // The loop looks for a stop only once the question is on the glass.
        if (c.reason == EndReason::Stopped) request_stop();
        Report report;
        auto out = run_on(vendor(c.patience), Clock::now() + c.deadline, rm2_geometry(), picture.path, tb.node("touch"),
                          std::nullopt, report);
        stop_requested = false;
        std::vector<std::string> said;
        for (const auto& m : out.messages) {
            const auto at = m.find(" inside ");
            said.push_back(at == std::string::npos ? m : m.substr(0, at) + " inside # ms");
        }
        EXPECT_EQ(said, c.messages) << c.mode;
        EXPECT_EQ(out.reason, c.reason) << c.mode;
        EXPECT_EQ(out.answer, Answer::Stock) << c.mode;
        if (c.reason == EndReason::Stopped) {
            EXPECT_TRUE(report.frame_time) << c.mode;
        }
    }
}

}  // namespace
