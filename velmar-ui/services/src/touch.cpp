#include "velmar_ui/services/touch.h"

#include <algorithm>

#include "velmar_ui/services/gesture.h"

namespace velmar_ui::touch {

namespace {

// The axis value as a numerator over the range's span, mirrored when asked:
// the position is numerator * (pixels - 1) / span. A range of one value
// counts every raw value as its start. Each factor is below 2^32, so their
// product never leaves 64 unsigned bits, whatever a device reports.
struct Share {
    std::uint64_t part;
    std::uint64_t span;
};

Share share_of(std::int32_t raw, std::int32_t lo, std::int32_t hi, bool mirror) {
    if (hi <= lo) return {mirror ? 1u : 0u, 1u};
    const std::int64_t span = std::int64_t{hi} - lo;
    const std::int64_t part = std::clamp<std::int64_t>(std::int64_t{raw} - lo, 0, span);
    const auto s = static_cast<std::uint64_t>(span), p = static_cast<std::uint64_t>(part);
    return {mirror ? s - p : p, s};
}

std::uint64_t extent(std::uint32_t pixels) { return pixels > 0 ? std::uint64_t{pixels} - 1 : 0; }

}  // namespace

Ranges Ranges::of(const orvell_platform_linux::input::Input& in, const orvell_platform::DeviceProfile* profile) {
    return Ranges{in.x_min,
                  in.x_max,
                  in.y_min,
                  in.y_max,
                  orvell_platform::touch_mirror_x_of(profile),
                  orvell_platform::touch_mirror_y_of(profile)};
}

Ranges Ranges::of(const orvell_platform_linux::input::Input& in) { return of(in, orvell_platform::current()); }

fb::Point to_pixel(const Ranges& r, std::uint32_t width, std::uint32_t height, std::int32_t raw_x, std::int32_t raw_y) {
    // The pixel under the finger on the glass as built, then its mirror
    // image: the pixel index is mirrored, not the fraction, so the recorded
    // strokes of the testbeds (written the other way round) land on the
    // pixel they were written from.
    const auto axis = [](std::int32_t raw, std::int32_t lo, std::int32_t hi, bool mirror, std::uint32_t pixels) {
        const Share s = share_of(raw, lo, hi, false);
        const std::uint64_t last = extent(pixels);
        const std::uint64_t p = s.part * last / s.span;
        return static_cast<std::uint32_t>(mirror ? last - p : p);
    };
    return {axis(raw_x, r.x_min, r.x_max, r.mirror_x, width), axis(raw_y, r.y_min, r.y_max, r.mirror_y, height)};
}

fb::Point to_pixel(const Ranges& r, const fb::Framebuffer& panel, std::int32_t raw_x, std::int32_t raw_y) {
    const fb::Point frame = panel.touch_size();
    const fb::Point p = to_pixel(r, frame.x, frame.y, raw_x, raw_y);
    return panel.touch_to_logical(p.x, p.y);
}

Point to_window(const Ranges& r, const fb::Framebuffer& panel, std::int32_t raw_x, std::int32_t raw_y, double scale) {
    Point p;
    if (panel.rotation() == fb::Rotation::None && !panel.touch_turned()) {
        const Share sx = share_of(raw_x, r.x_min, r.x_max, r.mirror_x);
        const Share sy = share_of(raw_y, r.y_min, r.y_max, r.mirror_y);
        // One rounding: a point that falls on a whole pixel stays whole.
        p.x = static_cast<double>(sx.part * extent(panel.xres())) / static_cast<double>(sx.span);
        p.y = static_cast<double>(sy.part * extent(panel.yres())) / static_cast<double>(sy.span);
    } else {
        const fb::Point px = to_pixel(r, panel, raw_x, raw_y);
        p = {static_cast<double>(px.x), static_cast<double>(px.y)};
    }
    if (scale > 0 && scale != 1.0) {
        p.x /= scale;
        p.y /= scale;
    }
    return p;
}

}  // namespace velmar_ui::touch

namespace velmar_ui::gesture {

std::optional<Direction> swipe(double dx, double dy, double threshold, Axes axes) noexcept {
    const double across = dx < 0 ? -dx : dx, along = dy < 0 ? -dy : dy;
    if (across > along) {
        if (axes == Axes::Vertical || across < threshold) return std::nullopt;
        return dx < 0 ? Direction::Left : Direction::Right;
    }
    if (along > across) {
        if (axes == Axes::Horizontal || along < threshold) return std::nullopt;
        return dy < 0 ? Direction::Up : Direction::Down;
    }
    return std::nullopt;
}

}  // namespace velmar_ui::gesture
