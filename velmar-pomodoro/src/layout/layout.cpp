/*
 * Works out the dial's arc paths and the window's two-tone rectangles from fixed measurements and
 * the window size. A window wider than it is high gets a 630-pixel dial on the left; otherwise the
 * dial is 720 and centred.
 */
#include "layout/layout.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace velmar_pomodoro {

std::string ring_segment_path(int i) {
    // Segments step by 6 degrees and span 4, leaving gaps of 2. Segment 0 runs from -89 to -85,
    // just past the top at -90.
    const double a1 = (6.0 * i - 89.0) * std::numbers::pi / 180.0;
    const double a2 = (6.0 * i - 85.0) * std::numbers::pi / 180.0;
    char buf[128];
    std::snprintf(buf, sizeof buf, "M %.3f %.3f A 336 336 0 0 1 %.3f %.3f", 360 + 336 * std::cos(a1),
                  360 + 336 * std::sin(a1), 360 + 336 * std::cos(a2), 360 + 336 * std::sin(a2));
    return buf;
}

std::vector<std::string> ring_segment_paths() {
    std::vector<std::string> out;
    for (int i = 0; i < 60; ++i) out.push_back(ring_segment_path(i));
    return out;
}

velmar_ui::twotone::Zones timer_zones(std::uint32_t w, std::uint32_t h, bool settings_open) {
    velmar_ui::twotone::Zones zones(velmar_ui::twotone::shipped());
    // Stops at 0, as unsigned subtraction would wrap on a small window.
    const auto sub = [](std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0u; };
    if (settings_open) {
        zones.add({64, 280, sub(w, 128), sub(h, 330)});
        return zones;
    }
    const bool wide = w > h;
    const std::uint32_t d = wide ? 630 : 720;
    const std::uint32_t x = wide ? 84 : sub(w, 720) / 2;
    const std::uint32_t y = wide ? 439 : 407;
    zones.add({64, 267, sub(w, 128), 100});
    // Centred across the dial: at width 1404, x is 342 and this zone starts at 502.
    zones.add({x + (d - 400) / 2, y + d * 22 / 100, 400, 70});
    zones.add({x + (d - 500) / 2, y + d * 34 / 100, 500, 190});
    zones.add({x + (d - 400) / 2, y + d * 3 / 4, 400, 62});
    if (wide)
        zones.add({794, 524, sub(w, 878), 400});
    else
        zones.add({64, 1159, sub(w, 128), 400});
    return zones;
}

}  // namespace velmar_pomodoro
