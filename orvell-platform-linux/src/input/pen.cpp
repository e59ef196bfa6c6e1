/*
 * Turns a pen digitiser's evdev records into touch events inside a target rectangle. Axis and key
 * records only update state; a SYN_REPORT then compares that state with what was last sent and
 * yields at most one event: a down, a move or an up. A frame's position and contact therefore take
 * effect together. After SYN_DROPPED, input is ignored until the hardware reports the pen's lift.
 */
#include "orvell_platform_linux/input/pen.h"

#include <algorithm>

#include "orvell_platform_linux/log.h"

namespace orvell_platform_linux::input::pen {
namespace {

// The offset of the value within the axis, clamped to it, and the range;
// none when the axis has no extent.
std::optional<std::pair<std::int64_t, std::int64_t>> offset_in(const AxisInfo& a) {
    // Widened before subtracting, since the distance between two 32-bit limits may not fit in 32
    // bits.
    const std::int64_t range = static_cast<std::int64_t>(a.maximum) - a.minimum;
    if (range <= 0) return std::nullopt;
    const std::int64_t off = std::clamp<std::int64_t>(static_cast<std::int64_t>(a.value) - a.minimum, 0, range);
    return std::pair{off, range};
}

// Maps an offset of 0 to range linearly onto lo to hi, both ends included; range must be above
// zero. With lo 100, hi 300, off 50 and range 200, step is 200 * 50 / 200 = 50, which gives 150,
// or 250 when mirrored.
std::int32_t scale(std::int32_t lo, std::int32_t hi, std::int64_t off, std::int64_t range, bool mirror) {
    const std::int64_t span = static_cast<std::int64_t>(hi) - lo;
    const std::int64_t step = span * off / range;
    return static_cast<std::int32_t>(mirror ? hi - step : lo + step);
}

}  // namespace

Pen::Pen(AxisInfo x_axis, AxisInfo y_axis, orvell_platform::PenMap map) : map_(map), x_axis_(x_axis), y_axis_(y_axis) {
    if (!map.checked) {
        log::say(orvell_platform_linux::log::prefix() +
                 "pen: this board's map is carried from another and has not been checked on its "
                 "glass; a pen tap may land somewhere else");
    }
}

std::optional<std::pair<std::int32_t, std::int32_t>> Pen::position(const Target& t) const {
    auto dx = offset_in(x_axis_);
    auto dy = offset_in(y_axis_);
    if (!dx || !dy || !(t.x0 < t.x1) || !(t.y0 < t.y1)) return std::nullopt;
    // With swap_xy the digitiser's y runs along the panel's x.
    const auto& along_x = map_.swap_xy ? *dy : *dx;
    const auto& along_y = map_.swap_xy ? *dx : *dy;
    return std::pair{scale(t.x0, t.x1, along_x.first, along_x.second, map_.mirror_x),
                     scale(t.y0, t.y1, along_y.first, along_y.second, map_.mirror_y)};
}

void Pen::feed(std::uint16_t type, std::uint16_t code, std::int32_t value, std::vector<Event>& out,
               const Target& target) {
    if (dropped_) {
        // Whatever arrives between the drop and the hardware's own lift
        // belongs to a stroke whose middle is lost.
        if (type == EV_KEY && code == BTN_TOUCH && value == 0) {
            // The lift ends the drop but sends nothing itself: if a touch was down, down_ is still
            // set and the next SYN_REPORT emits its touch_up.
            dropped_ = false;
            touching_ = false;
        }
        return;
    }
    if (type == EV_ABS) {
        if (code == ABS_X)
            x_axis_.value = value;
        else if (code == ABS_Y)
            y_axis_.value = value;
        return;
    }
    if (type == EV_KEY) {
        if (code == BTN_TOOL_PEN) {
            in_range_ = value != 0;
            if (value == 0) touching_ = false;
        } else if (code == BTN_TOOL_RUBBER) {
            in_range_ = value != 0;
            rubber_ = value != 0;
            if (value == 0) touching_ = false;
        } else if (code == BTN_TOUCH) {
            // Contact made with the rubber is not a touch. This is judged when BTN_TOUCH arrives,
            // from rubber_ as it stands then.
            touching_ = value != 0 && !rubber_;
        }
        return;
    }
    if (type != EV_SYN) return;
    if (code == SYN_DROPPED) {
        touching_ = false;
        in_range_ = false;
        dropped_ = true;
        return;
    }
    if (code != SYN_REPORT) return;
    const auto pos = position(target);
    const bool pressing = touching_ && !dropped_;
    if (down_) {
        if (!pressing) {
            // The lift repeats the last position sent, so it goes out even when position() has
            // none, as with an empty target.
            out.push_back(Event::touch_up(last_.first, last_.second));
            down_ = false;
        } else if (pos && *pos != last_) {
            last_ = *pos;
            out.push_back(Event::touch_move(pos->first, pos->second));
        }
    } else if (pressing && pos) {
        down_ = true;
        last_ = *pos;
        out.push_back(Event::touch_down(pos->first, pos->second));
    }
}

}  // namespace orvell_platform_linux::input::pen
