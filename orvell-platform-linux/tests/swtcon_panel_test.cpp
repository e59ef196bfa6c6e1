/*
 * Runs the software TCON panel against a fake scanout and a temporary directory tree that stands
 * for the board's sysfs, proc and dev files. The fixture builds a healthy board, and a test then
 * spoils one file or one seam and checks the exact error text, the CPU governor file and the
 * frames the fake scanout recorded. The panel reads its board from the tree and its pixels from
 * the fixture's surface, while the controller is opened through a hook that swaps in the fake.
 * Seams have to be set before open() is called, since that is when they are handed over.
 */
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "../../swtcon/tests/fake_scanout.h"
#include "../../swtcon/tests/runtime_support.h"
#include "capture.h"
#include "orvell_panels/swtcon.h"
#include "orvell_platform_linux/way_out.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using namespace std::chrono_literals;
using orvell_platform::ErrorKind;
using orvell_platform_linux::swtcon::BoardProbe;
using orvell_platform_linux::swtcon::close_on_exec_for;
using orvell_platform_linux::swtcon::find_holders;
using orvell_platform_linux::swtcon::HoldOver;
using orvell_platform_linux::swtcon::PanelSeams;
using orvell_platform_linux::swtcon::probe_board_on;
using orvell_platform_linux::swtcon::SwtconPanel;
using swtcon::testing::FakeScanout;
using swtcon::testing::PanAction;

// Polls with a zero wait. An error from wait_done counts as not done yet, so a failed panel shows
// up here as a plain false once the polling gives up.
bool eventually_done(SwtconPanel& panel) {
    return swtcon::testing::eventually([&] {
        auto r = panel.wait_done(std::chrono::milliseconds(0));
        return r && *r;
    });
}

// Returns null when no profile has that name, and the board check reads a null profile as a device
// without an adapter, so a misspelt name surfaces as that message.
const orvell_platform::DeviceProfile* profile_named(std::string_view model_name) {
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->model_name == model_name) return e.profile;
    return nullptr;
}

// A reMarkable 2's tree under a temporary root: the LCD controller's
// framebuffer, the waveform file, the temperature chip, one CPU policy.
class Rm2Board : public ::testing::Test {
protected:
    void SetUp() override {
        put("sys/class/graphics/fb0/name", "mxs-lcdif\n");
        // The geometry files agree with each other: 260 pixels of 32 bits make the stride of 1040
        // bytes below.
        put("sys/class/graphics/fb0/virtual_size", "260,23936\n");
        put("sys/class/graphics/fb0/bits_per_pixel", "32\n");
        put("sys/class/graphics/fb0/stride", "1040\n");
        put("dev/fb0", "");
        const auto wbf = swtcon::testing::standard_wbf().build();
        put("var/lib/uboot/panel.wbf", std::string(wbf.begin(), wbf.end()));
        put("sys/class/hwmon/hwmon0/name", "sy7636a_temperature\n");
        // The panel works with 23 C from this reading, because the configuration applies an offset
        // of -2.
        put("sys/class/hwmon/hwmon0/temp0", "25\n");
        // Written without a newline, since the tests compare the whole file with "schedutil" after
        // the governor is put back.
        put("sys/devices/system/cpu/cpufreq/policy0/scaling_governor", "schedutil");
        fs::create_directories(root_ / "proc");
        surface_.assign(swtcon::kSurfaceBytes, 0xFF);

        seams_.profile = profile_named("reMarkable 2");
        // Zero means real-time scheduling is granted; an errno such as EPERM means it is refused.
        seams_.realtime_probe = [] { return 0; };
        // Long enough that no loaded machine passes it by accident; the
        // tests move the time past it themselves.
        seams_.hold_over = HoldOver{std::chrono::minutes(10), false};
        seams_.settle_timeout = 10s;
        // Captures the fixture by reference through this, so a panel must not outlive the fixture.
        seams_.open_controller = [this](const fs::path& node, const fs::path& wbf, swtcon::SwtconConfig config) {
            opened_node_ = node;
            // The copy is taken before tick_us is replaced, so the tests see the values the panel
            // asked for (11761) and not the fake's tick.
            opened_config_ = config;
            config.runtime.tick_us = swtcon::testing::kPanelTick;
            swtcon::RuntimeHooks hooks = swtcon::RuntimeHooks::system();
            // The test's own threads are refused real-time priority here, so the run needs no
            // privilege; the panel's earlier check goes through realtime_probe instead and still
            // passes.
            hooks.set_fifo = [](std::uint32_t, std::string_view) { return EPERM; };
            return swtcon::Swtcon::open_on(scanout_, wbf, std::move(config), scanout_->hooks(hooks));
        };
    }

    void put(const std::string& rel, std::string_view text) { orvell_testing::put(root_ / rel, text); }
    std::string get(const std::string& rel) const { return slurp(root_ / rel); }
    // Hands over the address of surface_, so while a panel is open the vector may be written in
    // place but must not be resized.
    orvell_platform::Result<std::unique_ptr<SwtconPanel>> open() {
        return SwtconPanel::open_with(seams_, root_, std::nullopt, std::nullopt, surface_.data(), surface_.size());
    }
    // Probes the tree afresh on each call, so a change to a file or to the profile shows in the
    // next verdict.
    std::string verdict() const {
        auto v = probe_board_on(seams_.profile, root_, std::nullopt, std::nullopt).verdict();
        return v ? std::string("ok") : v.error().text();
    }

    // Has to stay declared before root_, which is initialised from its path; members are
    // initialised in declaration order.
    TempDir tree_;
    const fs::path root_ = tree_.path;
    std::vector<std::uint8_t> surface_;
    PanelSeams seams_;
    // Shared with the controller, so a test can hold pans, script failures and read frames while
    // the panel is running.
    std::shared_ptr<FakeScanout> scanout_ = std::make_shared<FakeScanout>(swtcon::testing::kPanelTick);
    fs::path opened_node_;
    swtcon::SwtconConfig opened_config_;
};

TEST_F(Rm2Board, TheBoardCheckNamesTheFirstThingThatIsWrong) {
    EXPECT_EQ(verdict(), "ok");
    const std::string graphics = (root_ / "sys/class/graphics/fb0").string();

    seams_.profile = profile_named("reMarkable Paper Pure");
    EXPECT_EQ(verdict(), "reMarkable Paper Pure does not drive its panel with the software TCON");
    seams_.profile = nullptr;
    EXPECT_EQ(verdict(), "No verified Orvell adapter for this device");
    seams_.profile = profile_named("reMarkable 2");

    put("sys/class/graphics/fb0/name", "mxsfb\n");
    EXPECT_EQ(verdict(), graphics + "/name reads mxsfb, not the proved mxs-lcdif");
    put("sys/class/graphics/fb0/name", "mxs-lcdif\n");

    fs::remove(root_ / "sys/class/graphics/fb0/stride");
    EXPECT_EQ(verdict(), graphics + "/stride: No such file or directory (os error 2)");
    put("sys/class/graphics/fb0/stride", "1040\n");

    // The stock interface still holding the node.
    fs::create_directories(root_ / "proc/4242/fd");
    // The link names /dev/fb0 without the temporary root, as a real proc entry would, and is still
    // matched to the node under root_.
    fs::create_symlink("/dev/fb0", root_ / "proc/4242/fd/7");
    put("proc/4242/comm", "xochitl\n");
    fs::create_directories(root_ / "proc/self/fd");
    EXPECT_EQ(verdict(), (root_ / "dev/fb0").string() +
                             " is held by pid 4242 (xochitl). (stop xochitl before Orvell drives the panel)");
    EXPECT_EQ(find_holders(root_, root_ / "dev/fb0"), (std::vector<std::string>{"pid 4242 (xochitl)"}));
    fs::remove_all(root_ / "proc/4242");

    // A second waveform file makes the choice ambiguous, and the check refuses to pick one. It is
    // removed again before the next step.
    put("var/lib/uboot/other.wbf", "x");
    EXPECT_EQ(verdict(),
              "2 .wbf files under " + (root_ / "var/lib/uboot").string() + ": which panel this is cannot be guessed");
    fs::remove(root_ / "var/lib/uboot/other.wbf");
    // A waveform path given explicitly replaces the search, and a directory is rejected as one.
    auto probe = probe_board_on(seams_.profile, root_, std::nullopt, root_ / "var/lib/uboot");
    EXPECT_EQ(probe.verdict().error().text(), (root_ / "var/lib/uboot").string() + ": not a file");

    fs::remove_all(root_ / "sys/class/hwmon/hwmon0");
    EXPECT_EQ(verdict(), "no hwmon named sy7636a_temperature under " + (root_ / "sys/class/hwmon").string());

    // The temperature chip is still missing at this point, yet the verdict names the node, so the
    // node comes earlier in the order of checks.
    fs::remove(root_ / "dev/fb0");
    probe = probe_board_on(seams_.profile, root_, std::nullopt, std::nullopt);
    EXPECT_EQ(probe.verdict().error().text(), (root_ / "dev/fb0").string() + " does not exist");
    EXPECT_TRUE(probe.holders.empty());
}

TEST_F(Rm2Board, OpenRefusesWhatItCannotDriveAndLeavesTheClockAlone) {
    // One byte short: 1404 * 1872 * 2 = 5256576, and the message has to give both sizes.
    surface_.pop_back();
    auto short_surface = open();
    ASSERT_FALSE(short_surface);
    EXPECT_EQ(short_surface.error().text(),
              "the panel surface handed to the software TCON is 5256575 bytes and this panel is 1404x1872 at 2 bytes "
              "a pixel, which is 5256576");
    // The size is right here, so the null pointer alone is the reason for the refusal.
    EXPECT_EQ(SwtconPanel::open_with(seams_, root_, std::nullopt, std::nullopt, nullptr, swtcon::kSurfaceBytes)
                  .error()
                  .text(),
              "the panel surface handed to the software TCON is a null pointer");
    surface_.push_back(0xFF);

    seams_.realtime_probe = [] { return EPERM; };
    auto no_rt = open();
    ASSERT_FALSE(no_rt);
    EXPECT_EQ(no_rt.error().text(),
              "SCHED_FIFO is refused for this process (Operation not permitted (os error 1)); the software TCON needs "
              "its generator and vsync threads at real-time priority and has never been run without them");
    // The governor file has to read the same after a refusal, or a failed open would leave the CPU
    // at full clock.
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "schedutil");
    seams_.realtime_probe = [] { return 0; };

    // The controller would not open: the governor goes back.
    put("sys/class/hwmon/hwmon0/temp0", "0\n");
    // A reading of 0 is treated as a failed measurement and not as 0 C, so no waveform table is
    // chosen from it.
    auto cold = open();
    ASSERT_FALSE(cold);
    EXPECT_EQ(cold.error().text(),
              "the software TCON would not open: temperature: sy7636a temp0 read 0 with the rails up; refusing to "
              "pick a table");
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "schedutil");
}

TEST_F(Rm2Board, DrivesUpdatesAndHoldsTheClockAroundThem) {
    StderrCapture err;
    auto opened = open();
    ASSERT_TRUE(opened) << opened.error().text();
    SwtconPanel& panel = **opened;
    EXPECT_EQ(opened_node_, root_ / "dev/fb0");
    EXPECT_EQ(err.count("orvell-platform-linux: swtcon: open on " + (root_ / "dev/fb0").string() + " with " +
                        (root_ / "var/lib/uboot/panel.wbf").string() +
                        " (23 C, table 7); 1404x1872, phases Du 9 Gc16 35 Gl16 12 Gc16Regal 5 Gl16Regal 5 A2 5 Du4 5"),
              1);
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "performance");

    // What the controller was asked to run with.
    const auto& rc = opened_config_.runtime;
    EXPECT_TRUE(rc.realtime);
    EXPECT_EQ(rc.vsync_priority, 98u);
    EXPECT_EQ(rc.generator_priority, 49u);
    EXPECT_EQ(rc.row_base, 4u);
    EXPECT_EQ(rc.missed_frame_budget, 16u);
    EXPECT_EQ(rc.prefetch, 8u);
    EXPECT_EQ(rc.generator_threads, 2u);
    EXPECT_EQ(rc.tick_us, 11761u);
    EXPECT_EQ(opened_config_.temp.window, (std::pair{1, 50}));
    EXPECT_EQ(opened_config_.temp.hwmon, root_ / "sys/class/hwmon");
    EXPECT_EQ(opened_config_.temp.offset, -2);

    // Words this panel cannot serve.
    auto no_map = panel.update({0, 0, 8, 8}, 4, 0);
    EXPECT_EQ(no_map.error().kind, ErrorKind::Unsupported);
    EXPECT_EQ(no_map.error().text(), "waveform 4 has no reMarkable 2 mapping");
    EXPECT_EQ(panel.update({0, 0, 8, 8}, 2, 2).error().text(), "update mode 2 is neither partial (0) nor full (1)");
    // Rectangles are given as top, left, width, height, so this one starts at x 1404, just past
    // the last column. One that starts inside and runs over the edge is clipped instead, as the
    // update at 1400 shows.
    auto outside = panel.update({0, 1404, 10, 10}, 2, 0);
    EXPECT_EQ(outside.error().kind, ErrorKind::Other);
    EXPECT_EQ(outside.error().text(), "update rect 10x10 at 1404,0 is outside the 1404x1872 panel");

    // Gl16, partial, clipped at the panel's edge: surface x 1400 to 1403 are
    // panel rows 3 to 0.
    scanout_->clear_records();
    scanout_->set_probes({{0, 1871}, {3, 1871}, {4, 1871}});
    for (unsigned x = 1398; x < 1404; ++x) surface_[2 * x] = 4 << 1;
    // Holding the pans keeps the update unfinished for certain, so the false from wait_done and
    // the absent first-pass line do not depend on timing.
    scanout_->hold_pans();
    ASSERT_EQ(panel.update({0, 1400, 10, 10}, 257, 0).value_or(0), 1u);
    EXPECT_EQ(*panel.wait_done(0ms), false);
    EXPECT_EQ(err.count("first pass after the governor raise"), 0);
    scanout_->release_pans();
    ASSERT_TRUE(panel.wait_done(10s).value_or(false));
    EXPECT_EQ(err.count("first pass after the governor raise: "), 1);
    const auto frames = scanout_->scanned();
    // One scanned frame for each of the 12 Gl16 phases listed in the open message.
    ASSERT_EQ(frames.size(), 12u);
    for (unsigned p = 0; p < 12; ++p) {
        EXPECT_EQ(frames[p].codes[0], swtcon::testing::test_value(3, p, 15, 4));
        EXPECT_EQ(frames[p].codes[1], swtcon::testing::test_value(3, p, 15, 4));
        EXPECT_EQ(frames[p].codes[2], 0u);  // row 4 is surface x 1399: outside the update
    }

    // The hold: raised once at open, given back once the hold-over passed
    // with the panel idle, taken again by the next drive.
    EXPECT_EQ(panel.hold_counts(), (std::pair<std::uint32_t, std::uint32_t>{1, 0}));
    // Taken after the update finished, so adding the full hold-over to it is past the deadline
    // without the test having to wait ten minutes.
    const auto now = std::chrono::steady_clock::now();
    EXPECT_FALSE(panel.release_if_due(now));
    EXPECT_TRUE(panel.release_if_due(now + seams_.hold_over.duration));
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "schedutil");
    EXPECT_EQ(*panel.update({0, 0, 1404, 1872}, 1, 1), 2u);
    // The pair counts raises and releases: the release made it 1 and 1, and this update raised the
    // clock a second time.
    EXPECT_EQ(panel.hold_counts(), (std::pair<std::uint32_t, std::uint32_t>{2, 1}));
    ASSERT_TRUE(panel.flush());
    EXPECT_EQ(err.count("first pass after the governor raise: "), 2);

    // Sleep and wake.
    EXPECT_FALSE(panel.is_parked());
    ASSERT_TRUE(panel.quiesce());
    EXPECT_TRUE(panel.is_parked());
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "schedutil");
    EXPECT_EQ(err.count("quiesced: panel parked on the neutral slot, rails off, threads stopped, governor restored"),
              1);
    ASSERT_TRUE(panel.resume(false));
    EXPECT_FALSE(panel.is_parked());
    EXPECT_EQ(err.count("resumed at 23 C (table 7)"), 1);
    // Numbering carries on across quiesce and resume: this is 3 after 1 and 2.
    EXPECT_EQ(*panel.update({0, 0, 8, 8}, 9, 0), 3u);
    ASSERT_TRUE(panel.flush());

    std::vector<std::uint8_t> shot(surface_.size());
    panel.snapshot(shot);
    EXPECT_EQ(shot, surface_);

    // The hold-over of ten minutes has not passed since the last update, so destroying the panel
    // has to give the governor back itself.
    opened->reset();
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "schedutil");
}

TEST_F(Rm2Board, AFailedPanelTurnsIntoTimeOutErrors) {
    auto opened = open();
    ASSERT_TRUE(opened);
    SwtconPanel& panel = **opened;
    // Pans to slot 16 succeed and those to other slots fail, so the update is accepted first and
    // fails while it is being driven.
    scanout_->set_pan_script(
        [](std::uint64_t, std::uint32_t slot) { return slot == 16 ? PanAction::Normal : PanAction::Fail; });
    ASSERT_TRUE(panel.update({0, 0, 64, 64}, 2, 0));
    auto waited = panel.wait_done(10s);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().kind, ErrorKind::TimedOut);
    // Searching backwards from position 0 is a prefix test; the rest of the message is left open.
    EXPECT_EQ(waited.error().text().rfind("the panel was not driven: deadline missed: ", 0), 0u)
        << waited.error().text();
    // The failure sticks: a later update is refused at once with the same cause, and resume does
    // not clear it either.
    auto next = panel.update({0, 0, 8, 8}, 2, 0);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().kind, ErrorKind::TimedOut);
    EXPECT_EQ(next.error().text().rfind("update Gc16 refused: deadline missed: ", 0), 0u);
    auto resumed = panel.resume(false);
    ASSERT_FALSE(resumed);
    EXPECT_EQ(resumed.error().text().rfind("the panel would not resume: ", 0), 0u);
}

// On a stop's way out a panel that will not settle is parked within what is
// left of the way out, not after the whole settle time.
TEST_F(Rm2Board, OnAStopsWayOutAPanelThatWillNotSettleIsParkedInTime) {
    // Far longer than the 200ms given to the way out, so the elapsed time tells which of the two
    // limits quiesce obeyed.
    seams_.settle_timeout = 120s;
    auto opened = open();
    ASSERT_TRUE(opened);
    SwtconPanel& panel = **opened;
    scanout_->hold_pans();
    ASSERT_TRUE(panel.update({0, 0, 1404, 1872}, 2, 1));
    orvell_platform_linux::way_out::begin(200ms);
    const auto asked = std::chrono::steady_clock::now();
    auto q = panel.quiesce();
    const auto took = std::chrono::steady_clock::now() - asked;
    // The way out is state shared by the whole process, so it is reset before the assertions; a
    // failing ASSERT returns early and would leave it on for later tests.
    orvell_platform_linux::way_out::reset_for_tests();
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().text(), "the panel would not quiesce cleanly: flush timed out");
    // A quiesce that reports an error has still parked the panel and restored the governor.
    EXPECT_TRUE(panel.is_parked());
    EXPECT_EQ(get("sys/devices/system/cpu/cpufreq/policy0/scaling_governor"), "schedutil");
    // Which wait applied, not how fast: the settle time is far beyond this.
    EXPECT_LT(took, 60s);
}

TEST_F(Rm2Board, AQuiesceThatDroppedUpdatesNeverReportsThemDone) {
    // With no time to settle, quiesce gives up on both queued updates straight away.
    seams_.settle_timeout = 0ms;
    auto opened = open();
    ASSERT_TRUE(opened);
    SwtconPanel& panel = **opened;
    // Held, the panel lets nothing finish before the quiesce stops the
    // generator.
    scanout_->hold_pans();
    ASSERT_TRUE(panel.update({0, 0, 1404, 1872}, 2, 1));
    ASSERT_TRUE(panel.update({0, 0, 1404, 1872}, 2, 1));
    auto q = panel.quiesce();
    ASSERT_FALSE(q);
    EXPECT_EQ(q.error().kind, ErrorKind::TimedOut);
    EXPECT_EQ(q.error().text(), "the panel would not quiesce cleanly: flush timed out");
    // Nothing is pending after the quiesce, but answering true would claim that two undrawn
    // updates reached the glass, so the wait fails and gives their number.
    auto w = panel.wait_done(0ms);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, ErrorKind::TimedOut);
    EXPECT_EQ(w.error().text(),
              "the panel was not driven: the last quiesce dropped 2 update(s) that had not been drawn");

    ASSERT_TRUE(panel.resume(true));
    // Resuming clears the dropped-updates error, so waiting can succeed again.
    EXPECT_TRUE(eventually_done(panel));
}

TEST(CloseOnExec, DescriptorsOnTheNodeDoNotCrossAnExec) {
    TempDir dir;
    const fs::path node = dir.file("fb-node", "");
    // Opened without O_CLOEXEC on purpose, and the flag is checked to be clear first; otherwise
    // the later check would pass without close_on_exec_for doing anything.
    const int fd = ::open(node.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    StderrCapture err;
    close_on_exec_for(node);
    EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(err.count("orvell-platform-linux: swtcon: 1 descriptor(s) on " + node.string() +
                        " will close across an exec, so a child holds a socket and a memfd and never the node"),
              1);
    ::close(fd);
}

}  // namespace
