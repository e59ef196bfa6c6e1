// The session's input dispatch: each turn the loop hands it the events the
// input layer decoded, in order. Touches become pointer events at window
// points (through the touch ranges, the device's mirroring, the panel's
// rotation and the window's scale); a release decides whether the finger
// swiped the Home carousel or a paged list; the page keys, the Home key and
// the power key act on the window and the modules. Nothing here blocks.
//
// The touch half (hand_touch) needs nothing of the session but a toolkit
// host, so the screen harnesses and benchmarks that stand in for the
// session hand their recorded touches to the window through it too:
//
//     std::optional<PressOrigin> origin;
//     for (const auto& e : input.poll()) {
//         const auto step = hand_touch(host, e, ranges, panel, scale, page, origin,
//                                      [&] { return SwipeConditions{home_idle(), false}; });
//         if (step.swipe.kind == Swipe::Kind::Carousel) window.invoke_carousel_swiped(step.swipe.step);
//     }
#pragma once

#include "orvell_platform_linux/input.h"
#include "press.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "velmar_ui/panel/fb.h"
#include "window/main_window.h"

namespace velmar_ui::toolkit {
class Host;
}

namespace velmar_launcher::slate_session {

struct Session;

// The touch device's axis ranges and the device's mirroring.
struct TouchRanges {
    std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool mirror_x = false;
    bool mirror_y = false;
};

// A point of the window (logical pixels of the 1264-wide layout).
struct WindowPoint {
    double x = 0;
    double y = 0;
    bool operator==(const WindowPoint&) const = default;
};

// A raw touch point as a window point, through the system's one touch
// mapping (velmar_ui::touch::to_window, which says how).
WindowPoint map_touch(const TouchRanges& ranges, const velmar_ui::fb::Framebuffer& panel, std::int32_t raw_x,
                      std::int32_t raw_y, double scale);

// A press this close to x = 1193 (the pages' right-hand column of row
// controls) never starts a swipe.
inline constexpr int kEdgeX = 1193;
inline constexpr int kEdgeReach = 65;
bool near_row_controls(double x);

struct Swipe {
    enum class Kind { None, Carousel, List };
    Kind kind = Kind::None;
    int step = 0;
    bool operator==(const Swipe&) const = default;
};
// The release at (x, y) after a press at origin. A carousel swipe counts
// only while carousel_idle, a list swipe only while list_pages.
Swipe decide_swipe(const std::optional<PressOrigin>& origin, int x, int y, bool carousel_idle, bool list_pages);

// What may turn at a release, as the caller sees its pages then.
struct SwipeConditions {
    bool carousel_idle = false;  // Home on top in a carousel layout, nothing over it
    bool list_pages = false;     // the page shows a list that turns by swipes
};

// One touch event handed to the host at its window point: a press (which
// remembers its origin and page, none at the row controls), a move, or a
// release, which is a swipe when decide_swipe says so under the conditions
// `at_release` gives (asked only at a release that has an origin): the
// press is then taken back (a move to (-1000, -1000), a release there and
// an exit) so no button under the finger reacts. Other events do nothing.
struct TouchStep {
    WindowPoint at;
    Swipe swipe;
};
TouchStep hand_touch(velmar_ui::toolkit::Host& host, const orvell_platform_linux::input::Event& event,
                     const TouchRanges& ranges, const velmar_ui::fb::Framebuffer& panel, double scale,
                     const std::string& page, std::optional<PressOrigin>& origin,
                     const std::function<SwipeConditions()>& at_release);

// An event as the log shows it ("TouchDown { x: 300, y: 400 }"); with
// `positions` false a touch's coordinates are left out.
std::string event_text(const orvell_platform_linux::input::Event& event, bool positions = true);

// Hands one batch of events to the window and the modules.
void dispatch(Session& session, std::span<const orvell_platform_linux::input::Event> events);

// A page key or swipe (-1 back, +1 forward) on the paged settings pages (the
// power and device pages, Add apps, the zone list, the Wi-Fi lists); nothing
// while a panel, the keyboard or a power choice list is open.
void turn_settings_page(const ui::MainWindow& window, int step);

}  // namespace velmar_launcher::slate_session
