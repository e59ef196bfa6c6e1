// The session window as the panel's client on a device testbed: the window
// made on the app platform of the device (its profile, touch node and
// mirroring from testdata/devices), attached to an in-memory display owner
// (velmar_ui::display::TestOwner) as a program attaches to the session's
// panel, drawn onto its glass and touched by recorded fingers (evemu files
// written from window points by testdata/devices/generate.py), which reach
// the window as the session dispatches them: through the device's axes,
// mirroring and the window's scale, taps as presses and releases, swipes
// as the carousel's turn (the window's carousel_swiped) or a list's.
//
//     auto screen = DeviceScreen::open(dir, "remarkable2");  // skips without umockdev
//     screen->window().set_current_page(QStringLiteral("handover"));
//     screen->draw();                                       // onto the glass
//     screen->owner().write_png(dir / "glass.png");
//     screen->play("touch", "session-back-rm2");            // a shared recording
//     screen->touch({{{200, 600}}, {{600, 800}, {450, 800}}}); // or one of window points
//     screen->pump_until([&] { return ...; }, 5s);          // input into the window
//
// umockdev replays one recording on a node in a testbed's life: a test
// plays all its touches at once (they follow each other 1.5 s apart).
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
#include <vector>

#include "orvell_platform_linux/input.h"

#include "dispatch.h"
#include "orvell_testbed/testbed.h"
#include "window/main_window.h"

#include <QPointF>
#include "velmar_ui/testing/display_test_owner.h"
#include "velmar_ui/toolkit/app_platform.h"

namespace session_test {

class DeviceScreen {
public:
    // Builds the testbed, the owner (its socket in `dir`) and the window;
    // none, with the reason in `why`, when one of them cannot be had.
    // The screen's variables (its owner's socket in dir, tesseract's one
    // thread), set in the environment: open() does it before its threads
    // start; a test that starts threads of its own before open() calls it
    // first (a variable added beside a running thread may move the
    // environment under it).
    static void name_environment(const std::filesystem::path& dir);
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
    // Writes a recording of strokes of window points (a stroke of one point
    // is a tap, of more a drag through them) with generate.py and replays
    // it on the touch node.
    using Stroke = std::vector<QPointF>;
    bool touch(const std::vector<Stroke>& strokes);

    // How the session sees the touch panel: the touchscreen's ranges and the
    // profile's mirroring (the panel's rotation and the window's scale come
    // from the platform and the window).
    velmar_launcher::slate_session::TouchRanges touch_ranges() const;
    // What decides a swipe, read from the window as the session reads its
    // own state: Home idle (Home on top in a carousel, no menu, panel or
    // notice); no list turns by swipes unless a test says so.
    std::function<velmar_launcher::slate_session::SwipeConditions()> swipe_conditions;
    // A list swipe's step (the session turns the list's page).
    std::function<void(int)> on_list_swipe;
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
    std::optional<velmar_launcher::slate_session::PressOrigin> press_origin_;
    std::filesystem::path dir_;
    std::string device_;
    int recordings_ = 0;
};

}  // namespace session_test
