// The framebuffer as every program opens it, on the two testbeds whose
// programs drive their panel themselves (testdata/devices/run with the
// testbeds' framebuffer): the geometry it lays out for, the picture upright
// on the glass where it was drawn, each pass's one update with its region,
// waveform and marker, and the wait for that marker. On the Kobo, whose
// kernel its launcher leaves turned to portrait, the panel is put back to
// its own scan while the program has it and turned back when it lets go.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "orvell_testing/files.h"
#include "orvell_testing/process.h"
#include "orvell_testing/testbed_panel.h"

namespace {

namespace fs = std::filesystem;

struct Device {
    const char* name;
    int width, height;                      // the glass, upright, and the logical page
    const char* facts;                      // what panel_facts says
    std::string frame_region;               // the first pass's update: left top width height
    std::string box_region;                 // the two-tone pass's
    bool turned;                            // the kernel's rotation put back to the scan and back
};

const Device kDevices[] = {
    // Cw90 from the 1680 x 1264 scan: logical (x, y, w, h) is panel
    // (1680 - y - h, x, h, w).
    {"kobo-libra2", 1264, 1680, "facts 1680 1264 Cw90", "0 0 1680 1264", "748 500 32 64", true},
    {"remarkable1", 1404, 1872, "facts 1404 1872 None", "0 0 1404 1872", "500 900 64 32", false},
};

std::string region(const orvell_testing::PanelCall& u) {
    return u["left"] + " " + u["top"] + " " + u["width"] + " " + u["height"];
}

TEST(FramebufferOnTheTestbed, ThePictureStandsUprightWhereItWasDrawnAndEachPassIsOneUpdate) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT");
    if (!fanout || !*fanout) GTEST_SKIP() << "ORVELL_TESTBED_FANOUT is not set (ctest sets it)";
    for (const Device& d : kDevices) {
        SCOPED_TRACE(d.name);
        orvell_testing::TempDir dir;
        const orvell_testing::TestbedPanel panel(dir.path / "glass", d.width, d.height);
        const auto said = orvell_testing::run(
            "ORVELL_TESTBED_GLASS=" + orvell_testing::sh(panel.folder().string()) + " " +
            orvell_testing::sh((fs::path(ORVELL_TESTDATA) / "devices/run").string()) + " " + d.name + " -- " +
            orvell_testing::sh(FB_TESTBED_PROBE) + " 2>" + orvell_testing::sh((dir.path / "err").string()));
        ASSERT_TRUE(said) << orvell_testing::slurp(dir.path / "err");
        const std::string w = std::to_string(d.width), h = std::to_string(d.height);
        // Touches come in the upright frame the glass shows, and a point of
        // it is the same logical point.
        EXPECT_EQ(*said, std::string(d.facts) + "\nlogical " + w + " " + h + "\ntouch " + w + " " + h + " 100,200\n" +
                             (d.turned ? "frame 2 waited\nbox 3 waited\n" : "frame 1 waited\nbox 2 waited\n"))
            << orvell_testing::slurp(dir.path / "err");

        // Upright where it was drawn, the two-tone box beside it.
        const auto g = panel.grey();
        ASSERT_EQ(g.size(), std::size_t(d.width) * std::size_t(d.height));
        const auto at = [&](int x, int y) { return int(g[std::size_t(y) * std::size_t(d.width) + std::size_t(x)]); };
        EXPECT_EQ(at(100, 200), 0);
        EXPECT_EQ(at(399, 239), 0);
        EXPECT_EQ(at(99, 200), 255);
        EXPECT_EQ(at(100, 240), 255);
        EXPECT_EQ(at(500, 900), 0);
        EXPECT_EQ(at(563, 931), 0);
        EXPECT_EQ(at(564, 931), 255);
        EXPECT_EQ(at(10, d.height - 10), 255);

        auto updates = panel.updates();
        if (d.turned) {
            // The take-over: one unchanged pixel, before the first frame.
            ASSERT_FALSE(updates.empty());
            EXPECT_EQ(region(updates.front()), "0 0 1 1");
            EXPECT_EQ(updates.front()["marker"], "1");
            updates.erase(updates.begin());
        }
        ASSERT_EQ(updates.size(), 2u);
        EXPECT_EQ(region(updates[0]), d.frame_region);
        EXPECT_EQ(updates[0]["waveform"], "257");
        EXPECT_EQ(updates[0]["mode"], "0");
        EXPECT_EQ(region(updates[1]), d.box_region);
        EXPECT_EQ(updates[1]["waveform"], "1") << "a pass drawn in two tones goes as the direct update";
        const auto waits = panel.calls("wait");
        ASSERT_EQ(waits.size(), 2u);
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(waits[i]["marker"], updates[i]["marker"]);
            EXPECT_EQ(waits[i]["sent"], "yes");
        }
        // Every update while the program had it was drawn in the scan.
        for (const auto& u : panel.updates()) EXPECT_EQ(u["rotate"], d.turned ? "0" : "1");
        const auto puts = panel.calls("put");
        if (d.turned) {
            ASSERT_EQ(puts.size(), 2u);
            EXPECT_EQ(puts[0]["rotate"], "0");
            EXPECT_EQ(puts[0]["xres"], "1680");
            EXPECT_EQ(puts[1]["rotate"], "3") << "the launcher's rotation was not put back";
            EXPECT_EQ(puts[1]["xres"], "1264");
        } else {
            EXPECT_TRUE(puts.empty());
        }
    }
}

// A program killed while it had the Kobo's panel (a reader SIGKILLed) leaves
// the kernel in the panel's own scan, the launcher's portrait never put
// back. Every later start, and the one after a clean exit of that one, still
// lays out the portrait page and takes touches in the launcher's portrait,
// the frame the touch layer lies over: a point of it is the same logical
// point, the right third of the page is the right third. Nothing is turned,
// and nothing put back at the exit but what the start found.
TEST(FramebufferOnTheTestbed, AfterAKilledProgramLeftTheKoboInItsScanTouchesStayUpright) {
    if (!orvell_testing::have("umockdev-run")) GTEST_SKIP() << "umockdev is not installed";
    const char* fanout = std::getenv("ORVELL_TESTBED_FANOUT");
    if (!fanout || !*fanout) GTEST_SKIP() << "ORVELL_TESTBED_FANOUT is not set (ctest sets it)";
    orvell_testing::TempDir dir;
    const orvell_testing::TestbedPanel panel(dir.path / "glass", 1264, 1680);
    fs::create_directories(panel.folder());
    std::string facts = orvell_testing::slurp(fs::path(ORVELL_TESTDATA) / "devices/kobo-libra2/fb");
    const auto at = facts.find("\nrotate=3\n");
    ASSERT_NE(at, std::string::npos) << facts;
    facts.replace(at, 10, "\nrotate=0\n");
    orvell_testing::spill(panel.folder() / "facts", facts);
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        const auto said = orvell_testing::run(
            "ORVELL_TESTBED_GLASS=" + orvell_testing::sh(panel.folder().string()) + " " +
            orvell_testing::sh((fs::path(ORVELL_TESTDATA) / "devices/run").string()) + " kobo-libra2 -- " +
            orvell_testing::sh(FB_TESTBED_PROBE) + " 2>" + orvell_testing::sh((dir.path / "err").string()));
        ASSERT_TRUE(said) << orvell_testing::slurp(dir.path / "err");
        EXPECT_EQ(said->substr(0, said->find("frame ")),
                  "facts 1680 1264 Cw90\nlogical 1264 1680\ntouch 1264 1680 100,200\n")
            << orvell_testing::slurp(dir.path / "err");
        EXPECT_TRUE(panel.calls("put").empty()) << "the kernel was turned: it was in the scan already";
        for (const auto& u : panel.updates()) EXPECT_EQ(u["rotate"], "0");
    }
    const auto g = panel.grey();
    ASSERT_EQ(g.size(), std::size_t(1264) * 1680);
    EXPECT_EQ(g[std::size_t(200) * 1264 + 100], 0) << "the picture does not stand upright";
}

}  // namespace
