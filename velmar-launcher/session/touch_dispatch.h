// How the session hands the touch panel to its window: a raw touch point
// becomes a point of the 1264-wide window (the input's axis ranges, the
// device's mirroring, the panel's rotation, the window's scale), a press
// and a release reach the window as pointer events, and a release far
// enough from its press is a swipe instead: the carousel turns on an idle
// Home, a paged list turns its page, and the press is taken back so that
// no button under the finger reacts.
//
//     TouchDispatch touches(host);
//     for (const auto& e : input.poll()) {
//         const auto swipe = touches.handle(e, space, [&] { return context_now(); });
//         if (swipe.kind == Swipe::Carousel) window.invoke_carousel_swiped(swipe.step);
//         else if (swipe.kind == Swipe::List) turn_the_list(swipe.step);
//     }
//
// The swipe's conditions are the session's (Home idle, which list pages):
// the caller says them at the release. Nothing here blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <QPointF>

#include "orvell_platform_linux/input/event.h"
#include "velmar_ui/fb_rotation.h"

namespace velmar_ui::toolkit {
class Host;
}

namespace velmar_launcher::slate_session {

// The panel the session lays its window out on (the reMarkables' glass),
// and the window's width.
inline constexpr int kPanelWidth = 1404;
inline constexpr int kPanelHeight = 1872;
inline constexpr int kWindowWidth = 1264;

// What turns raw touch units into window points.
struct TouchSpace {
    std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;  // the touchscreen's axis ranges
    bool mirror_x = false, mirror_y = false;                  // the device profile's
    velmar_ui::fb::Rotation rotation = velmar_ui::fb::Rotation::None;
    double scale = static_cast<double>(kPanelWidth) / kWindowWidth;  // panel pixels a window pixel
};

// The window point of a raw touch: each axis's fraction of its range
// (clamped to 0..1, turned over where the device mirrors it) across the
// panel's pixels, turned by the panel's rotation, divided by the scale.
QPointF window_point(const TouchSpace& space, std::int32_t raw_x, std::int32_t raw_y);

enum class Swipe : std::uint8_t { None, Carousel, List };

struct SwipeResult {
    Swipe kind = Swipe::None;
    int step = 0;  // the carousel: +1 towards the next book; a list: +1 the next page
    friend bool operator==(const SwipeResult&, const SwipeResult&) = default;
};

// What decides a swipe at the release, as the session sees it then.
struct SwipeContext {
    bool home_idle = false;     // Home on top in a carousel layout, nothing over it
    bool list_paging = false;   // the page shows a list that turns by swipes
};

// A move of this many window pixels (or more) along one axis, more than
// along the other, is a swipe.
inline constexpr int kSwipeDistance = 97;
// Presses this close to the paging bars' axis (x 1193) are never swipes:
// the bar's thumb is dragged there.
inline constexpr int kPagingBarX = 1193;
inline constexpr int kPagingBarReach = 65;

class TouchDispatch {
public:
    explicit TouchDispatch(velmar_ui::toolkit::Host& host) : host_(host) {}

    // One input event: touches go to the window (others are not the
    // dispatch's and give None). `page` is the window's page at the press;
    // `context` is asked at the release only.
    SwipeResult handle(const orvell_platform_linux::input::Event& event, const TouchSpace& space,
                       const std::string& page, const std::function<SwipeContext()>& context);

    // From a press to its release.
    bool pressed() const noexcept { return pressed_; }

    // Where the press that may become a swipe began (whole window pixels)
    // and on which page; none when it began at the paging bars or there was
    // none.
    struct Origin {
        int x = 0;
        int y = 0;
        std::string page;
    };
    const std::optional<Origin>& origin() const noexcept { return origin_; }

    // Whether a release at `to` after a press at `from` is a swipe, and
    // which (no press origin: none).
    static SwipeResult decide(const std::optional<Origin>& from, QPointF to, const SwipeContext& context);

private:
    velmar_ui::toolkit::Host& host_;
    bool pressed_ = false;
    std::optional<Origin> origin_;
};

}  // namespace velmar_launcher::slate_session
