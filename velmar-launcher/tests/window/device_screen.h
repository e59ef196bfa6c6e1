// The session window as the panel's client on a device testbed: the window
// made on the app platform of the device (its profile, touch node and
// mirroring from testdata/devices), attached to an in-memory display owner
// (velmar_ui::display::TestOwner) as a program attaches to the session's
// panel, drawn onto its glass and touched by recorded fingers (evemu files
// written from window points by testdata/devices/generate.py).
//
//     auto screen = DeviceScreen::open(dir, "remarkable2");  // skips without umockdev
//     screen->window().set_current_page(QStringLiteral("handover"));
//     screen->draw();                                       // onto the glass
//     screen->owner().write_png(dir / "glass.png");
//     screen->play("touch", "session-back-rm2");
//     screen->pump_until([&] { return ...; }, 5s);          // input into the window
//
// The program that uses it restarts itself under umockdev's preload
// (orvell_testbed::ensure_preload in main). One screen per process.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orvell_platform_linux/input.h"
#include "orvell_testbed/testbed.h"
#include "session_window/main_window.h"
#include "velmar_ui/display_test_owner.h"
#include "velmar_ui/toolkit/app_platform.h"

namespace session_test {

class DeviceScreen {
public:
    // Builds the testbed, the owner (its socket in `dir`) and the window;
    // none, with the reason in `why`, when one of them cannot be had.
    static std::unique_ptr<DeviceScreen> open(const std::filesystem::path& dir, std::string_view device,
                                              std::string* why);
    ~DeviceScreen();

    velmar_launcher::ui::MainWindow& window() { return *window_; }
    velmar_ui::toolkit::AppPlatform& platform() { return *platform_; }
    velmar_ui::display::TestOwner& owner() { return *owner_; }
    orvell_testbed::Testbed& testbed() { return *testbed_; }

    // Renders what changed and sends it to the panel (the whole frame when
    // `full`), then waits until the glass shows it.
    bool draw(bool full = true);
    // Replays a recorded file on the device's node.
    bool play(std::string_view role, std::string_view events);
    // Hands the touches that arrive to the window, drawing after each, until
    // `done` holds or the time is up.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit);

private:
    DeviceScreen() = default;

    std::unique_ptr<orvell_testbed::Testbed> testbed_;
    std::unique_ptr<velmar_ui::display::TestOwner> owner_;
    std::unique_ptr<velmar_ui::toolkit::AppPlatform> platform_;
    std::unique_ptr<orvell_platform_linux::input::Input> input_;
    std::optional<velmar_launcher::ui::MainWindow> window_;
};

}  // namespace session_test
