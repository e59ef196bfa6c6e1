// The width, in logical pixels, every window is laid out at: the Kobo's
// panel width. A panel of another width shows the window scaled (the
// profile's layout_scale), so the screens of every program write no width
// of their own but read this one (QML through `Look.window_width`).
#pragma once

#include <cstdint>

namespace orvell_platform {

inline constexpr std::uint32_t kLayoutWidth = 1264;

}  // namespace orvell_platform
