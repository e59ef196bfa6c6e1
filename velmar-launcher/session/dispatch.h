// The session's input dispatch: each turn the loop hands it the events the
// input layer decoded, in order. Touches become pointer events at window
// points (through the touch ranges, the device's mirroring, the panel's
// rotation and the window's scale); a release decides whether the finger
// swiped the Home carousel or a paged list; the page keys, the Home key and
// the power key act on the window and the modules. Nothing here blocks.
#pragma once

// Before any Qt header (see session_state.h).
#include "orvell_platform_linux/input.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "velmar_ui/fb.h"

namespace velmar_launcher::slate_session {

struct Session;
struct PressOrigin;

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

// A raw touch point as a window point: each axis as a fraction of its range
// (clamped, mirrored as the device asks) times the panel's extent less one,
// turned by the panel's rotation when it has one, divided by the scale.
WindowPoint map_touch(const TouchRanges& ranges, const velmar_ui::fb::Framebuffer& panel, std::int32_t raw_x,
                      std::int32_t raw_y, double scale);

// A press this close to x = 1193 (the pages' right-hand column of row
// controls) never starts a swipe.
inline constexpr int kEdgeX = 1193;
inline constexpr int kEdgeReach = 65;
bool near_row_controls(int x);

// A finger that travelled this far (logical pixels) along one axis, more
// than along the other, swiped.
inline constexpr int kSwipeTravel = 97;

struct Swipe {
    enum class Kind { None, Carousel, List };
    Kind kind = Kind::None;
    int step = 0;
    bool operator==(const Swipe&) const = default;
};
// The release at (x, y) after a press at origin. A carousel swipe counts
// only while carousel_idle, a list swipe only while list_pages.
Swipe decide_swipe(const std::optional<PressOrigin>& origin, int x, int y, bool carousel_idle, bool list_pages);

// An event as the log shows it ("TouchDown { x: 300, y: 400 }"); with
// `positions` false a touch's coordinates are left out.
std::string event_text(const orvell_platform_linux::input::Event& event, bool positions = true);

// Whether taps on the page show what is typed: the PIN page, or any page
// while a text entry has the keyboard. The log says nothing of where such
// taps land.
bool taps_are_private(const std::string& page, bool text_input_active);

// Hands one batch of events to the window and the modules.
void dispatch(Session& session, std::span<const orvell_platform_linux::input::Event> events);

}  // namespace velmar_launcher::slate_session
