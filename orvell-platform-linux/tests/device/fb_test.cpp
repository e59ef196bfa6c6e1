// The testbeds' framebuffer (testing/fb_emulation.c) as a program meets it
// through testdata/devices/run: "/dev/fb0" answers with the device's own
// geometry, its memory maps, the EPDC calls of the device's kernel land on
// the glass (and in the panel's log, with region, waveform and marker), the
// other kernel's are unknown, and two processes one after the other share
// the panel as the session and its child do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/testbed_panel.h"

namespace {

namespace fs = std::filesystem;

class TestbedFramebuffer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
        const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT");
        if (!fanout || !*fanout) GTEST_SKIP() << "ORVELL_TESTBED_FANOUT is not set (ctest sets it)";
    }
    // The probe's steps on a device, the panel in this test's folder.
    std::string probe(const std::string& device, const std::string& steps) {
        const auto said = orvell_testing::run(
            "ORVELL_TESTBED_GLASS=" + orvell_testing::sh(glass.string()) + " " +
            orvell_testing::sh((fs::path(ORVELL_TESTDATA) / "devices/run").string()) + " " + device + " -- " +
            orvell_testing::sh(FB_PROBE) + " " + steps + " 2>&1");
        EXPECT_TRUE(said) << device << ": " << steps;
        return said.value_or("");
    }
    // The glass as the device is held upright: one grey byte a pixel.
    int at(int x, int y, int width) const {
        const auto g = orvell_testing::TestbedPanel(glass, width, 0).grey();
        const std::size_t i = std::size_t(y) * std::size_t(width) + std::size_t(x);
        return i < g.size() ? g[i] : -1;
    }
    std::vector<orvell_testing::PanelCall> of(const std::string& word) const {
        return orvell_testing::TestbedPanel(glass, 0, 0).calls(word);
    }
    orvell_testing::TempDir dir;
    fs::path glass = dir.path / "glass";
};

struct Device {
    const char* name;
    const char* facts;  // what the probe prints of the screen information
    int width, height;  // the glass, upright
    const char* other;  // the other kernel's update call
};
const Device kDevices[] = {
    {"kobo-libra2", "facts 1264 1680 1280 3584 32 3 5120 18350080 mxc_epdc_fb", 1264, 1680, "0x4048462e"},
    {"remarkable1", "facts 1404 1872 1408 3840 16 1 2816 10813440 mxc_epdc_fb", 1404, 1872, "0x4040462e"},
};

// The screen as the device reports it, a rectangle drawn and updated, its
// wait: the rectangle where it was drawn on the upright glass, the update
// and the wait in the log, the PNG the glass.
TEST_F(TestbedFramebuffer, EachDeviceReportsItsGeometryAndAnUpdateReachesTheGlass) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        fs::remove_all(glass);
        const std::string w = std::to_string(d.width), h = std::to_string(d.height);
        const std::string said =
            probe(d.name, "facts fill:0,0," + w + "," + h + ",255 fill:100,200,300,40,0 update:0,0," + w + "," + h +
                              ",257,7 wait:7");
        EXPECT_NE(said.find(std::string(d.facts) + "\n"), std::string::npos) << said;
        EXPECT_NE(said.find("update OK\nwait OK\n"), std::string::npos) << said;
        EXPECT_EQ(at(99, 220, d.width), 255);
        EXPECT_EQ(at(100, 200, d.width), 0);
        EXPECT_EQ(at(399, 239, d.width), 0);
        EXPECT_EQ(at(400, 220, d.width), 255);
        EXPECT_EQ(at(250, 240, d.width), 255);

        const auto updates = of("update");
        ASSERT_EQ(updates.size(), 1u);
        const auto& u = updates[0];
        EXPECT_EQ(u["n"], "1");
        EXPECT_EQ(u["left"], "0");
        EXPECT_EQ(u["top"], "0");
        EXPECT_EQ(u["width"], w);
        EXPECT_EQ(u["height"], h);
        EXPECT_EQ(u["waveform"], "257");
        EXPECT_EQ(u["marker"], "7");
        EXPECT_EQ(u["png"], "update-000001.png");
        const auto waits = of("wait");
        ASSERT_EQ(waits.size(), 1u);
        EXPECT_EQ(waits[0]["marker"], "7");
        EXPECT_EQ(waits[0]["sent"], "yes");
        // The PNG, read by netpbm, is the glass.
        if (orvell_testing::have("pngtopnm")) {
            const auto pgm = orvell_testing::run("pngtopnm " + orvell_testing::sh((glass / "glass.png").string()));
            ASSERT_TRUE(pgm);
            const std::string head = "P5\n" + w + " " + h + "\n255\n";
            ASSERT_TRUE(pgm->starts_with(head)) << pgm->substr(0, 20);
            EXPECT_EQ(pgm->substr(head.size()), orvell_testing::slurp(glass / "glass.grey"));
            EXPECT_EQ(orvell_testing::slurp(glass / "glass.png"), orvell_testing::slurp(glass / "update-000001.png"));
        }
    }
}

// What the driver refuses: the other kernel's record (an unknown call), a
// region past the screen's edge, a wait for marker 0; nothing reaches the
// glass.
TEST_F(TestbedFramebuffer, TheOtherKernelsCallARegionPastTheEdgeAndMarkerZeroAreRefused) {
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        fs::remove_all(glass);
        const std::string said = probe(
            d.name, "other-update update:0,0," + std::to_string(d.width + 1) + ",10,2,3 update:10,10,0,5,2,4 wait:0");
        EXPECT_EQ(said, "other-update ENOTTY\nupdate EINVAL\nupdate EINVAL\nwait EINVAL\n");
        ASSERT_EQ(of("unknown").size(), 1u);
        EXPECT_EQ(of("unknown")[0]["request"], d.other);
        const auto refused = of("refused");
        ASSERT_EQ(refused.size(), 2u);
        EXPECT_EQ(refused[0]["reason"], "region");
        EXPECT_EQ(refused[0]["marker"], "3");
        EXPECT_EQ(refused[1]["reason"], "region");
        EXPECT_TRUE(of("update").empty());
        EXPECT_EQ(at(5, 5, d.width), 255) << "the glass changed";
    }
}

// The Kobo turned back to its own scan: the landscape geometry with its
// padding, and a rectangle drawn in that memory stands a quarter turn
// counter-clockwise on the upright glass.
TEST_F(TestbedFramebuffer, TheKoboPutBackToItsOwnScanDrawsAQuarterTurnOnTheGlass) {
    const std::string said =
        probe("kobo-libra2", "put:0 facts fill:0,0,1680,1264,255 fill:100,200,300,40,0 update:0,0,1680,1264,257,1");
    EXPECT_NE(said.find("put OK\nfacts 1680 1264 1696 2560 32 0 6784 "), std::string::npos) << said;
    EXPECT_NE(said.find("update OK\n"), std::string::npos) << said;
    // Memory (x, y) of the 1680-wide scan is glass (y, 1679 - x).
    EXPECT_EQ(at(200, 1580 - 1, 1264), 0);
    EXPECT_EQ(at(239, 1280, 1264), 0);
    EXPECT_EQ(at(220, 1279, 1264), 255);
    EXPECT_EQ(at(240, 1400, 1264), 255);
    EXPECT_EQ(at(100, 200, 1264), 255);
    const auto puts = of("put");
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0]["rotate"], "0");
    EXPECT_EQ(puts[0]["line_length"], "6784");
}

// One process draws and leaves, the next sends the update: the panel is
// one, its memory, its rotation and its count of updates kept between them.
TEST_F(TestbedFramebuffer, TwoProcessesShareOnePanel) {
    probe("remarkable1", "fill:0,0,1404,1872,255 fill:500,600,50,50,0");
    EXPECT_EQ(at(520, 620, 1404), 255) << "drawn but not updated, and on the glass";
    const std::string said = probe("remarkable1", "update:500,600,50,50,1,2");
    EXPECT_EQ(said, "update OK\n");
    EXPECT_EQ(at(520, 620, 1404), 0);
    EXPECT_EQ(at(560, 620, 1404), 255);
    const auto opens = of("open");
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_NE(opens[0]["pid"], opens[1]["pid"]);
}

}  // namespace
