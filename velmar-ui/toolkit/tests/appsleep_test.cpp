// The app sleep shell's wait over the real toolkit host: it runs the
// window's due timers and comes back for the next one without any input.
#include "velmar_ui/services/appsleep.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "velmar_ui/testing/harness.h"

#include "orvell_testing/wait.h"

namespace app = velmar_ui::appsleep;
namespace fb = velmar_ui::fb;
namespace input = orvell_platform_linux::input;
using velmar_ui::toolkit::harness::Scene;

TEST(AppSleepToolkit, WaitRunsTheWindowsTimers) {
    ::unsetenv("ORVELL_IDLE_WORK_LOCK");
    ::unsetenv("VELMAR_APP_READY_FILE");
    auto scene = Scene::from_text(R"(
        import QtQuick
        Item {
            property int fired: 0
            Timer { interval: 40; repeat: true; running: true; onTriggered: parent.fired += 1 }
        })",
                                  100, 100);
    ASSERT_TRUE(scene) << scene.error().text();
    auto shell = app::AppSleep::open_with("/dev/fb0", [](const std::filesystem::path&) {
        return orvell_platform::Result<fb::Framebuffer>(
            fb::Framebuffer::over_memory(fb::Layout{100, 100, 16, 200, fb::Rotation::None}));
    });
    ASSERT_TRUE(shell.has_value()) << shell.error().text();
    auto in = input::Input::detached(input::InputKind::Basic, nullptr);
    auto& host = velmar_ui::toolkit::harness::host();

    // No input comes: only the timer can end each wait.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(orvell_testing::within(
        orvell_testing::kGuard, [&] { return (*scene)->get("fired").toInt() >= 3; },
        [&] { ASSERT_TRUE(shell->wait(in, {}, -1, true, host).has_value()); }));
    EXPECT_GE((*scene)->get("fired").toInt(), 3);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}
