#include "touch_dispatch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "velmar_ui/toolkit/host.h"

namespace velmar_launcher::slate_session {

namespace input = orvell_platform_linux::input;

namespace {

// The fraction of an axis's range, 0..1.
double fraction(std::int32_t raw, std::int32_t min, std::int32_t max) {
    if (max <= min) return 0;
    return std::clamp((static_cast<double>(raw) - min) / (static_cast<double>(max) - min), 0.0, 1.0);
}

int whole(double v) { return static_cast<int>(std::trunc(v)); }

}  // namespace

QPointF window_point(const TouchSpace& space, std::int32_t raw_x, std::int32_t raw_y) {
    double fx = fraction(raw_x, space.x_min, space.x_max);
    double fy = fraction(raw_y, space.y_min, space.y_max);
    if (space.mirror_x) fx = 1 - fx;
    if (space.mirror_y) fy = 1 - fy;
    double x = fx * (kPanelWidth - 1);
    double y = fy * (kPanelHeight - 1);
    if (space.rotation != velmar_ui::fb::Rotation::None) {
        const auto turned = space.rotation.to_logical(static_cast<std::uint32_t>(std::max(whole(x), 0)),
                                                      static_cast<std::uint32_t>(std::max(whole(y), 0)),
                                                      kPanelWidth, kPanelHeight);
        x = turned.x;
        y = turned.y;
    }
    const double scale = space.scale > 0 ? space.scale : 1;
    return {x / scale, y / scale};
}

SwipeResult TouchDispatch::decide(const std::optional<Origin>& from, QPointF to, const SwipeContext& context) {
    if (!from) return {};
    const int dx = whole(to.x()) - from->x;
    const int dy = whole(to.y()) - from->y;
    if (context.home_idle && std::abs(dx) >= kSwipeDistance && std::abs(dy) < std::abs(dx)) {
        // A finger moving left brings the next book into the centre.
        return {Swipe::Carousel, dx < 0 ? 1 : -1};
    }
    if (context.list_paging && std::abs(dy) >= kSwipeDistance && std::abs(dx) < std::abs(dy)) {
        return {Swipe::List, dy < 0 ? 1 : -1};
    }
    return {};
}

SwipeResult TouchDispatch::handle(const input::Event& event, const TouchSpace& space, const std::string& page,
                                  const std::function<SwipeContext()>& context) {
    switch (event.kind) {
    case input::EventKind::TouchDown: {
        const QPointF at = window_point(space, event.x(), event.y());
        if (std::abs(at.x() - kPagingBarX) <= kPagingBarReach) {
            origin_.reset();
        } else {
            origin_ = Origin{whole(at.x()), whole(at.y()), page};
        }
        host_.pointer_move(at);
        host_.pointer_press(at);
        pressed_ = true;
        return {};
    }
    case input::EventKind::TouchMove:
        host_.pointer_move(window_point(space, event.x(), event.y()));
        return {};
    case input::EventKind::TouchUp: {
        const QPointF at = window_point(space, event.x(), event.y());
        const SwipeResult swipe = decide(origin_, at, context ? context() : SwipeContext{});
        pressed_ = false;
        origin_.reset();
        if (swipe.kind == Swipe::None) {
            host_.pointer_release(at);
            return swipe;
        }
        // Taken back: the button under the finger sees its press leave it
        // and end far away, so it does not react.
        const QPointF away(-1000, -1000);
        host_.pointer_move(away);
        host_.pointer_release(away);
        host_.pointer_exit();
        return swipe;
    }
    default:
        return {};
    }
}

}  // namespace velmar_launcher::slate_session
