#include "velmar_ui/panel/owner/display_backends.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "../../orvell-platform-linux/tests/capture.h"
#include "../../swtcon/tests/fake_scanout.h"
#include "../../swtcon/tests/runtime_support.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"
#include "orvell_testing/wait.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_platform::ErrorKind;
using orvell_testing::ScopedEnv;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using velmar_ui::display::BenchFault;
using velmar_ui::fb::OwnerPlaces;
using velmar_ui::fb::SessionPanel;

const fs::path kFakeBridge = fs::path(ORVELL_TESTDATA) / "panel-bridge" / "fake-panel-bridge";

const orvell_platform::DeviceProfile& profile_named(std::string_view model_name) {
    // Looks the profile up in the real table, so the tests follow the capabilities the program
    // itself uses; an unknown name aborts instead of returning a dangling reference.
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->model_name == model_name) return *e.profile;
    std::abort();
}
const orvell_platform::DeviceProfile& rm2() { return profile_named("reMarkable 2"); }
const orvell_platform::DeviceProfile& paper_pure() { return profile_named("reMarkable Paper Pure"); }

// Both back ends on this machine: a reMarkable 2 tree under a temporary
// root with a simulated scan-out, and the fake vendor bridge.
class Backends : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path r = dir_.path / "root";
        put(r / "sys/class/graphics/fb0/name", "mxs-lcdif\n");
        // The geometry files have to agree with each other: 260 pixels of 32 bits make the 1040
        // bytes of the stride file.
        put(r / "sys/class/graphics/fb0/virtual_size", "260,23936\n");
        put(r / "sys/class/graphics/fb0/bits_per_pixel", "32\n");
        put(r / "sys/class/graphics/fb0/stride", "1040\n");
        put(r / "dev/fb0", "");
        const auto wbf = swtcon::testing::standard_wbf().build();
        put(r / "var/lib/uboot/panel.wbf", std::string(wbf.begin(), wbf.end()));
        put(r / "sys/class/hwmon/hwmon0/name", "sy7636a_temperature\n");
        put(r / "sys/class/hwmon/hwmon0/temp0", "25\n");
        // The starting value matters: tests tell an opened controller ("performance") from an
        // untouched or sleeping one ("schedutil") by this file.
        put(r / "sys/devices/system/cpu/cpufreq/policy0/scaling_governor", "schedutil");
        fs::create_directories(r / "proc");

        places_.socket = dir_.path / "display.sock";
        places_.server.shot_path = dir_.path / "shot.pgm";
        places_.server.bench = std::nullopt;
        // The default comes from display::bench_fault(), so it is cleared here to keep a fault set
        // outside the test from leaking in.
        places_.bench = std::nullopt;
        places_.root = r;
        places_.bridge = {2000ms, 2000ms};
        places_.swtcon.realtime_probe = [] { return 0; };
        places_.swtcon.hold_over = orvell_platform_linux::swtcon::HoldOver{2000ms, false};
        places_.swtcon.settle_timeout = 10s;
        // Ignores the framebuffer path and opens on the shared fake scan-out. The lambda captures
        // the fixture, so a copy of places_ must not be used to open a panel after the test ends.
        places_.swtcon.open_controller = [this](const fs::path&, const fs::path& wbf, swtcon::SwtconConfig config) {
            // The controller must run at the tick the FakeScanout was built with, or their timings
            // would not match.
            config.runtime.tick_us = swtcon::testing::kPanelTick;
            swtcon::RuntimeHooks hooks = swtcon::RuntimeHooks::system();
            // Answers EPERM instead of asking the system, so the controller has to work without
            // real-time scheduling, as on an ordinary build machine.
            hooks.set_fifo = [](std::uint32_t, std::string_view) { return EPERM; };
            return swtcon::Swtcon::open_on(scanout_, wbf, std::move(config), scanout_->hooks(hooks));
        };
    }
    // PANEL_FAULT outlives a panel, so a fault provoked in one test would otherwise show up in the
    // next.
    void TearDown() override { velmar_ui::fb::PANEL_FAULT.store(false); }

    static void put(const fs::path& p, std::string_view text) {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    std::string governor() const {
        return slurp(places_.root / "sys/devices/system/cpu/cpufreq/policy0/scaling_governor");
    }
    std::vector<std::string> bridge_sent() const {
        std::vector<std::string> out;
        std::ifstream in(bridge_log_);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("got ", 0) == 0) out.push_back(line.substr(4));
        return out;
    }
    // One grey frame of the session's own, drawn and sent.
    static std::optional<std::uint32_t> draw(velmar_ui::fb::Framebuffer& fb, std::uint32_t waveform = 2) {
        // 0x8410 is a middle grey (red 16, green 32, blue 16), for which grey_of gives 129. The
        // request names no region, so the update covers the whole 1404x1872 panel.
        std::vector<std::uint16_t> pixels(1404 * 1872, 0x8410);
        return fb.paint({waveform, 0, true},
                        [&](velmar_ui::fb::Paint& p) { p.frame(pixels.data(), pixels.size(), 1404); });
    }

    // Must stay the first member: the log path is initialised from it, and the FAKE_BRIDGE_LOG
    // variable from that path in turn.
    TempDir dir_;
    OwnerPlaces places_;
    std::shared_ptr<swtcon::testing::FakeScanout> scanout_ =
        std::make_shared<swtcon::testing::FakeScanout>(swtcon::testing::kPanelTick);
    fs::path bridge_log_ = dir_.path / "bridge.log";
    ScopedEnv bridge_{"ORVELL_VENDOR_BRIDGE", kFakeBridge.string()};
    ScopedEnv bridge_mode_{"FAKE_BRIDGE_MODE", "normal"};
    ScopedEnv bridge_logged_{"FAKE_BRIDGE_LOG", bridge_log_.string()};
    // Both switches start unset whatever the calling shell holds; tests override them with a
    // ScopedEnv of their own.
    ScopedEnv choice_{"ORVELL_RM2_DISPLAY", std::nullopt};
    ScopedEnv dry_{"ORVELL_DISPLAY_DRY_RUN", std::nullopt};
};

TEST(DryRun, OnlyASingleOneCounts) {
    // Near misses such as "01" and a trailing space must not count, and the null entry tests an
    // unset variable apart from an empty one.
    for (auto [value, want] : {std::pair<const char*, bool>{"1", true},
                               {"true", false},
                               {"01", false},
                               {"1 ", false},
                               {"", false},
                               {nullptr, false}}) {
        ScopedEnv env("ORVELL_DISPLAY_DRY_RUN", value ? std::optional<std::string>(value) : std::nullopt);
        EXPECT_EQ(velmar_ui::fb::dry_run(), want) << (value ? value : "unset");
    }
}

TEST_F(Backends, TheBoardAndTheVariableChooseTheBackEnd) {
    struct Case {
        const orvell_platform::DeviceProfile* profile;
        std::optional<std::string> choice;
        const char* want;  // "bridge", "swtcon" or an error
    };
    // An empty choice counts as vendor, the match is case-sensitive, and Paper Pure takes the
    // bridge even when the variable says "swtcon".
    const Case cases[] = {
        {&rm2(), std::nullopt, "bridge"},
        {&rm2(), "", "bridge"},
        {&rm2(), "vendor", "bridge"},
        {&rm2(), "swtcon", "swtcon"},
        {&rm2(), "SWTCON", "ORVELL_RM2_DISPLAY must be vendor or swtcon"},
        {&paper_pure(), "swtcon", "bridge"},
        {&paper_pure(), std::nullopt, "bridge"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile->model_name) + " / " + c.choice.value_or("unset"));
        ScopedEnv env("ORVELL_RM2_DISPLAY", c.choice);
        // The cases share one socket path; the panel is destroyed at the end of its iteration,
        // before the next case binds.
        auto panel = velmar_ui::fb::open_session_panel(*c.profile, places_);
        // A wanted text that names no back end is the error message the open must fail with.
        if (std::string(c.want) != "bridge" && std::string(c.want) != "swtcon") {
            ASSERT_FALSE(panel);
            EXPECT_EQ(panel.error().text(), c.want);
            continue;
        }
        ASSERT_TRUE(panel) << panel.error().text();
        EXPECT_EQ(panel->bridge != nullptr, std::string(c.want) == "bridge");
        EXPECT_EQ(panel->swtcon != nullptr, std::string(c.want) == "swtcon");
        EXPECT_TRUE(panel->framebuffer.take_server());
        EXPECT_EQ(panel->framebuffer.layout(),
                  (velmar_ui::fb::Layout{1404, 1872, 16, 2808, velmar_ui::fb::Rotation::None}));
    }
}

TEST_F(Backends, TheTimingControllerServesOwnFramesAndChildren) {
    ScopedEnv env("ORVELL_RM2_DISPLAY", "swtcon");
    StderrCapture err;
    auto panel = velmar_ui::fb::open_session_panel(rm2(), places_);
    ASSERT_TRUE(panel) << panel.error().text();
    // The size is 2808 bytes a row times 1872 rows.
    EXPECT_EQ(err.count("velmar-launcher2: fb: the display owner is up on " + places_.socket.string() +
                        " (5256576 bytes of shared surface)"),
              1);
    EXPECT_EQ(governor(), "performance");
    auto server = panel->framebuffer.take_server();
    ASSERT_TRUE(server);
    // The server can be taken once; after that the framebuffer has none to give.
    EXPECT_FALSE(panel->framebuffer.take_server());

    // The session's own frame goes straight to the controller.
    scanout_->clear_records();
    auto marker = draw(panel->framebuffer);
    ASSERT_TRUE(marker);
    EXPECT_EQ(*marker, 1u);
    EXPECT_TRUE(panel->framebuffer.explicit_updates());
    ASSERT_TRUE(panel->framebuffer.wait_for_update(*marker));
    EXPECT_EQ(scanout_->scanned().size(), 35u);  // Gc16

    // A child attaches, draws and waits through the owner.
    std::atomic<bool> client_done{false};
    // Written by the child thread and read after join(), so these need no lock; the atomic flag
    // just ends the pumping loop.
    std::optional<velmar_ui::display::Verdict> update, waited;
    std::thread child([&] {
        auto client = velmar_ui::display::Client::connect(places_.socket, 1404, 1872);
        if (client) {
            auto u = client->ask(velmar_ui::display::RequestKind::Update, 0, 0, 0, 64, 64, 1, 0, 0);
            if (u) update = *u;
            // Waits on the marker the update returned; if the update failed it asks for marker 0,
            // and the check on update fails after the join.
            auto w = client->ask(velmar_ui::display::RequestKind::Wait, 0, 0, 0, 0, 0, 0, 0, u ? u->marker : 0);
            if (w) waited = *w;
        }
        client_done = true;
    });
    // The server answers only while it is pumped, and the child blocks in ask() until then, so
    // this thread pumps until the child is done or the guard time runs out.
    orvell_testing::within(
        orvell_testing::kGuard, [&] { return client_done.load(); },
        [&] {
            ASSERT_TRUE(server->pump());
            std::this_thread::sleep_for(5ms);
        });
    child.join();
    ASSERT_TRUE(update);
    // The child gets marker 2 because the session's own frame took 1: both go through the same
    // controller and share its numbering.
    EXPECT_EQ(*update, velmar_ui::display::Verdict::of_marker(2));
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->kind, velmar_ui::display::Verdict::Kind::Marker);

    // Sleep and wake.
    ASSERT_TRUE(panel->framebuffer.quiesce());
    EXPECT_TRUE(panel->swtcon->is_parked());
    EXPECT_EQ(governor(), "schedutil");
    ASSERT_TRUE(velmar_ui::fb::resume_session_panel(*panel));
    EXPECT_FALSE(panel->swtcon->is_parked());
    EXPECT_TRUE(draw(panel->framebuffer, 1));
}

TEST_F(Backends, TheBridgeServesOwnFramesAndStartsAgainAfterSleep) {
    auto panel = velmar_ui::fb::open_session_panel(paper_pure(), places_);
    ASSERT_TRUE(panel) << panel.error().text();
    // A freshly opened bridge framebuffer shows white.
    const std::uint8_t* map = panel->framebuffer.map();
    // Holds because the surface is filled with 0xFF before the bridge is opened, and nothing has
    // been drawn yet.
    EXPECT_TRUE(std::all_of(map, map + panel->framebuffer.map_len(), [](std::uint8_t b) { return b == 0xFF; }));

    auto marker = draw(panel->framebuffer, 1);
    ASSERT_TRUE(marker);
    EXPECT_EQ(*marker, 1u);
    ASSERT_TRUE(panel->framebuffer.wait_for_update(*marker));
    // Waveform 1 reaches the bridge as FAST, and the wait sends a SYNC with the marker of that
    // same update.
    EXPECT_EQ(bridge_sent(), (std::vector<std::string>{"FAST 1", "SYNC 1"}));

    ASSERT_TRUE(panel->framebuffer.quiesce());
    EXPECT_TRUE(panel->bridge->is_parked());
    ASSERT_TRUE(velmar_ui::fb::resume_session_panel(*panel));
    EXPECT_FALSE(panel->bridge->is_parked());
    // The number goes on from 1 to 2, so stopping and starting the bridge must not restart the
    // markers.
    EXPECT_EQ(draw(panel->framebuffer), std::optional<std::uint32_t>(2));
}

TEST_F(Backends, ADryRunLeavesTheBoardAloneAndRecordsTheUpdates) {
    ScopedEnv dry("ORVELL_DISPLAY_DRY_RUN", "1");
    {
        ScopedEnv env("ORVELL_RM2_DISPLAY", "swtcon");
        StderrCapture err;
        auto panel = velmar_ui::fb::open_session_panel(rm2(), places_);
        ASSERT_TRUE(panel) << panel.error().text();
        EXPECT_EQ(err.count("velmar-launcher2: fb: ORVELL_DISPLAY_DRY_RUN=1: the panel, the governor and /dev/fb0 are "
                            "left alone; this session records its updates instead of driving them"),
                  1);
        EXPECT_FALSE(panel->swtcon);
        EXPECT_FALSE(panel->framebuffer.take_server());
        EXPECT_TRUE(draw(panel->framebuffer));
        // The update is recorded by the framebuffer, while the empty scan-out events and the
        // unchanged governor show that no controller was opened.
        EXPECT_EQ(panel->framebuffer.sent().size(), 1u);
        EXPECT_TRUE(scanout_->events().empty());
        EXPECT_EQ(governor(), "schedutil");
    }
    auto bridge = velmar_ui::fb::open_session_panel(paper_pure(), places_);
    ASSERT_TRUE(bridge);
    EXPECT_FALSE(bridge->bridge);
    const std::uint8_t* map = bridge->framebuffer.map();
    // The white fill comes before the dry-run check in open_bridge, so a dry run starts from the
    // same picture as a real one.
    EXPECT_TRUE(std::all_of(map, map + bridge->framebuffer.map_len(), [](std::uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(draw(bridge->framebuffer));
    EXPECT_EQ(bridge->framebuffer.sent().size(), 1u);
    EXPECT_FALSE(fs::exists(bridge_log_));  // the bridge was never started
}

TEST_F(Backends, TheSurfaceBenchRefusesBothPaths) {
    ScopedEnv env("ORVELL_RM2_DISPLAY", "swtcon");
    // This fault leaves the surface unsealed. Both paths must refuse it, each with its own text.
    places_.bench = BenchFault::Seals;
    auto swtcon_path = velmar_ui::fb::open_session_panel(rm2(), places_);
    ASSERT_FALSE(swtcon_path);
    EXPECT_EQ(swtcon_path.error().kind, ErrorKind::Unsupported);
    EXPECT_EQ(swtcon_path.error().text(),
              "the panel surface would not seal on this kernel, so a child could freeze or shrink it under the "
              "generator; refusing to drive the panel at all");
    auto bridge_path = velmar_ui::fb::open_session_panel(paper_pure(), places_);
    ASSERT_FALSE(bridge_path);
    EXPECT_EQ(bridge_path.error().text(), "Paper Pure requires a sealed shared surface");
    // The surface is made before the controller, so a refusal comes before the governor is
    // touched.
    EXPECT_EQ(governor(), "schedutil");

    // Here creating the surface fails, and that error must come through unchanged instead of being
    // replaced by the sealing text.
    places_.bench = BenchFault::Memfd;
    EXPECT_EQ(velmar_ui::fb::open_session_panel(rm2(), places_).error().text(),
              "the bench asked for memfd_create to fail");
}

TEST_F(Backends, FailedDrivesOfOwnFramesSetThePanelFault) {
    // The bench fails the timing controller's drive before the panel is
    // asked for anything.
    {
        ScopedEnv env("ORVELL_RM2_DISPLAY", "swtcon");
        places_.bench = BenchFault::Drive;
        auto panel = velmar_ui::fb::open_session_panel(rm2(), places_);
        ASSERT_TRUE(panel) << panel.error().text();
        // Clears what opening the panel scanned, so the empty event list further down proves that
        // the failed drive never reached the scan-out.
        scanout_->clear_records();
        StderrCapture err;
        EXPECT_FALSE(draw(panel->framebuffer));
        EXPECT_TRUE(velmar_ui::fb::panel_fault_seen());
        EXPECT_EQ(err.count("velmar-launcher2: fb: ORVELL_DISPLAY_FAULT=drive: failing this drive on purpose, as a "
                            "missed deadline would. The panel was not asked for anything."),
                  1);
        // The second line is the one a real timeout would print; it names the whole panel and the
        // waveform that draw() uses by default.
        EXPECT_EQ(err.count("velmar-launcher2: fb: the panel failed driving 0,0 1404x1872 (waveform 2, mode 0): the "
                            "bench asked for a drive fault. This frame is in the surface and NOT on the glass."),
                  1);
        EXPECT_TRUE(scanout_->events().empty());
        places_.bench = std::nullopt;
        // Cleared by hand because the next block checks that a refusal leaves the flag unset, and
        // TearDown runs only after the whole test.
        velmar_ui::fb::PANEL_FAULT.store(false);
    }
    // A waveform the controller cannot serve is refused, not a fault.
    {
        ScopedEnv env("ORVELL_RM2_DISPLAY", "swtcon");
        auto panel = velmar_ui::fb::open_session_panel(rm2(), places_);
        ASSERT_TRUE(panel);
        StderrCapture err;
        // The refusal is not a timeout, so it is logged and gives no marker, but the flag stays
        // clear.
        EXPECT_FALSE(draw(panel->framebuffer, 4));
        EXPECT_FALSE(velmar_ui::fb::panel_fault_seen());
        EXPECT_EQ(err.count("velmar-launcher2: fb: the software TCON refused 0,0 1404x1872 (waveform 4, mode 0): "
                            "waveform 4 has no reMarkable 2 mapping."),
                  1);
    }
    // A bridge that answers the wrong marker.
    ScopedEnv wrong("FAKE_BRIDGE_MODE", "wrong_ok");
    auto bridge = velmar_ui::fb::open_session_panel(paper_pure(), places_);
    ASSERT_TRUE(bridge);
    StderrCapture err;
    EXPECT_FALSE(draw(bridge->framebuffer));
    EXPECT_TRUE(velmar_ui::fb::panel_fault_seen());
    EXPECT_EQ(err.count("Paper Pure update failed: Paper Pure bridge: Paper Pure marker mismatch"), 1);
}

TEST_F(Backends, InstalledBackEndsAreWhatOpenForChooses) {
    ScopedEnv socket("ORVELL_DISPLAY_SOCKET", "");  // empty counts as unset: this process becomes the owner
    // Stores a copy of the places for the whole process, including the lambda that points back at
    // this fixture.
    velmar_ui::fb::install_owner_backends(places_);
    auto fb = velmar_ui::fb::Framebuffer::open_for(paper_pure(), "/dev/fb0");
    ASSERT_TRUE(fb) << fb.error().text();
    EXPECT_TRUE(fb->take_server());
    // Drawing works although the SessionPanel was dropped inside the opener: the framebuffer alone
    // keeps the bridge alive.
    EXPECT_EQ(draw(*fb), std::optional<std::uint32_t>(1));
    // Takes the opener out again, so a later open_for in this process does not reach the copied
    // places once the fixture and its directory are gone.
    velmar_ui::fb::Framebuffer::set_owner_side_opener(nullptr);
}

}  // namespace
