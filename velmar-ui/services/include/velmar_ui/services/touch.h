// The one touch mapping of the system: a raw point of the touchscreen as a
// point of the window, for the session, the reader and every app.
//
//     const auto ranges = velmar_ui::touch::Ranges::of(input);   // axis ranges, the device's mirroring
//     const velmar_ui::touch::Point at = velmar_ui::touch::to_window(ranges, panel, e.x(), e.y(), scale);
//     const velmar_ui::fb::Point px = velmar_ui::touch::to_pixel(ranges, panel, e.x(), e.y());
//
// Each axis is taken as a fraction of its range (clamped to it; a range of
// one value is its start), stretched over the panel's own extent less one,
// as the framebuffer reports it (the touch layer covers the glass as the
// panel is built, so a landscape-built panel turned a quarter still lands
// every corner on a corner of the window), and mirrored where the device
// profile mirrors it (x on the Kobo and the reMarkable 1, y on both
// reMarkables; VELMAR_TOUCH_MIRROR_X/Y override). The panel's rotation then
// turns the whole pixel into window coordinates.
//
// to_pixel gives the whole pixel of the logical surface the finger is on,
// computed in integers (floating point used to lose a pixel now and then on
// a point that falls exactly on one), the pixel index mirrored. to_window
// gives the point itself: with no rotation the mirrored fraction is kept
// (the session logs it), turned it is the whole pixel; both divided by the
// window's scale (a 1264-wide layout on a 1404-wide panel).
#pragma once

#include <cstdint>

#include "orvell_platform/profile.h"
#include "orvell_platform_linux/input.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::touch {

// The touch device's axis ranges and the device's mirroring.
struct Ranges {
    std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;
    bool mirror_x = false;
    bool mirror_y = false;

    // The input's touchscreen ranges (read each time: a touchscreen may come
    // late) and the mirroring of the profile, or of the running device.
    static Ranges of(const orvell_platform_linux::input::Input& input, const orvell_platform::DeviceProfile* profile);
    static Ranges of(const orvell_platform_linux::input::Input& input);
};

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

fb::Point to_pixel(const Ranges& ranges, const fb::Framebuffer& panel, std::int32_t raw_x, std::int32_t raw_y);
// The same on a panel of that size with no rotation (a program with no panel
// open yet).
fb::Point to_pixel(const Ranges& ranges, std::uint32_t width, std::uint32_t height, std::int32_t raw_x,
                   std::int32_t raw_y);
Point to_window(const Ranges& ranges, const fb::Framebuffer& panel, std::int32_t raw_x, std::int32_t raw_y,
                double scale = 1.0);

}  // namespace velmar_ui::touch
