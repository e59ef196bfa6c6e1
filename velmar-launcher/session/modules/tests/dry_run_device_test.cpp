// The dry run's software-TCON path on a reMarkable 2 testbed: the board is
// probed the way a start would, and nothing is opened.
#include <gtest/gtest.h>

#include "modules/dry_run.h"
#include "orvell_testbed/testbed.h"
#include "orvell_testing/env.h"
#include "orvell_testing/files.h"

namespace {

namespace fs = std::filesystem;
namespace ss = velmar_launcher::modules::power_states;

TEST(DryRunOnRm2, TheSwtconChecksInTheirOrder) {
    // Before the testbed's thread runs.
    orvell_testing::ScopedEnv display("ORVELL_RM2_DISPLAY", "swtcon");
    orvell_testbed::Testbed tb("remarkable2");
    // Without the preload the test is skipped and not failed; with it, a testbed that did not come
    // up is a failure.
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    const orvell_platform::DeviceProfile* rm2 = nullptr;
    for (const auto& e : orvell_platform::profile_table())
        if (e.profile->remarkable == orvell_platform::RemarkableGeneration::Remarkable2) rm2 = e.profile;
    orvell_testing::TempDir d;
    // The stride follows from the width: 1404 pixels of 16 bits, or 2 bytes, make 2808 bytes.
    const auto r = ss::DryRunReport::collect(*rm2, {1404, 1872, 0, 16, 2808, false}, {3, 0, 1403, 0, 1871}, d / "root");
    std::vector<std::string> names;
    for (const auto& c : r.checks) names.push_back(c.name);
    // Guards the indexes 0 to 6 used below. Further checks may follow them, so the exact number is
    // left open.
    ASSERT_GE(names.size(), 7u);
    EXPECT_EQ(names[0], "the board, and the backend its profile asks for");
    EXPECT_EQ(r.checks[0].detail, "reMarkable 2 on Remarkable2Swtcon");
    EXPECT_EQ(names[1], "fb0 driver (a precondition: the ring and the pan ioctl are mxsfb's)");
    EXPECT_TRUE(names[2].starts_with("fb0 geometry ("));
    // A check that is not required is reported but cannot make the run incomplete.
    EXPECT_FALSE(r.checks[2].required);
    EXPECT_EQ(names[3], "the fb0 node");
    EXPECT_EQ(names[4], "who else holds /dev/fb0 (xochitl is expected here, and must be gone before Orvell boots)");
    EXPECT_TRUE(r.checks[4].passed);
    EXPECT_EQ(names[5], "the panel waveform file");
    EXPECT_EQ(names[6], "the sy7636a hwmon, by name");
    // The testbed has no framebuffer node: the start would be refused.
    EXPECT_FALSE(r.checks[3].passed);
    // The verdict does not rest on the node alone: the tree at d / "root" is not created in this
    // test, so its storage folders are missing too.
    EXPECT_FALSE(r.is_complete());
    const std::string text = r.print();
    EXPECT_NE(text.find("  device: reMarkable 2 (i.MX7D), package target remarkable-2\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  display: the fb0 node: REFUSED: "), std::string::npos) << text;
}

}  // namespace
