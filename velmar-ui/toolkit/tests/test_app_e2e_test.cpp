// The test app end to end, as every app is run on a reMarkable 2: the real
// program on the device testbed, the test display owner (velmar-test-owner)
// as its panel, and a recorded finger whose taps were written from window
// points through the device's y mirroring. The template of each app's own
// end-to-end test.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QImage>

#include "orvell_testbed/testbed.h"
#include "orvell_testing/files.h"
#include "orvell_testing/log.h"
#include "velmar_ui/testing/app_e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using orvell_testing::slurp;
using orvell_testing::TempDir;
using velmar_ui::e2e::Child;
using velmar_ui::e2e::grey_at;
using velmar_ui::e2e::within;

TEST(TestAppEndToEnd, ARecordedTapCountsAndTheBackControlLeaves) {
    orvell_testbed::Testbed tb("remarkable2");
    if (!orvell_testbed::preload_active()) GTEST_SKIP() << "umockdev's preload is needed: " << tb.error();
    ASSERT_TRUE(tb.ok()) << tb.error();
    TempDir dir;
    const fs::path socket = dir.path / "display.sock", glass = dir.path / "glass.png", ready = dir.path / "ready";

    Child owner;
    ASSERT_TRUE(owner.start({VELMAR_TEST_OWNER, "--socket", socket.string(), "--png", glass.string(), "--ready",
                             ready.string(), "--timeout", "60"},
                            {}, dir.path / "owner.log"));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return fs::exists(ready); })) << slurp(dir.path / "owner.log");

    const fs::path log = dir.path / "app.log";
    Child app;
    ASSERT_TRUE(app.start({VELMAR_TEST_APP},
                          {{"ORVELL_DISPLAY_SOCKET", socket.string()}, {"VELMAR_APP_BACK_LABEL", "My Apps"}}, log));
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] {
        return slurp(log).find("open on a 1404x1872 surface") != std::string::npos;
    })) << slurp(log);
    // The first full update is on the glass: the count's box framed in ink
    // and still paper inside, the button's frame.
    ASSERT_TRUE(within(orvell_testing::kGuard, [&] { return grey_at(glass, 65, 401) == 0; })) << slurp(log);
    EXPECT_EQ(grey_at(glass, 702, 500), 255);
    EXPECT_LT(grey_at(glass, (1404 - 700) / 2 + 1, 1372 + 100), 128);
    // Past the touch inhibit of the start, the finger: the button, then back.
    ASSERT_TRUE(orvell_testing::wait_past_the_inhibit([&] { return slurp(log); })) << slurp(log);
    ASSERT_TRUE(tb.play("touch", "app-taps-rm2")) << tb.error();
    ASSERT_TRUE(app.wait(15s)) << slurp(log);
    ASSERT_TRUE(WIFEXITED(app.status)) << slurp(log);
    EXPECT_EQ(WEXITSTATUS(app.status), 0) << slurp(log);
    const std::string said = slurp(log);
    EXPECT_NE(said.find("velmar-test-app: tap 1\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("tap 2"), std::string::npos) << said;
    EXPECT_NE(said.find("velmar-test-app: back: leaving."), std::string::npos) << said;
    // The count's box turned to ink on the glass with the tap.
    EXPECT_EQ(grey_at(glass, 702, 500), 0);
    EXPECT_EQ(grey_at(glass, 80, 416), 0);
}

}  // namespace

int main(int argc, char** argv) {
    orvell_testbed::ensure_preload(argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
