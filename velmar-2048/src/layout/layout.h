// The 2048 page's geometry, worked out in whole pixels from the logical
// surface: the board and its tile, the score, best and status boxes, the
// "New game" cap with its touch target, and where a swipe may start. A
// surface too small for finger-sized tiles and targets is refused with a
// sentence.
//
//     auto layout = Layout::for_surface(1264, 1680);   // tile 279
//     if (!layout) fatal(layout.error());
//     if (layout->in_swipe_area(x, y)) ...
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "game/tilesboard.h"

namespace velmar_2048 {

// The least tile side and the least side of a touch target.
inline constexpr std::int32_t finger = 101;
// The page header's band, where no swipe starts.
inline constexpr std::int32_t header_height = 223;

struct Box {
    std::int32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

enum class CapKind : std::uint8_t { NewGame };

struct Cap {
    CapKind kind = CapKind::NewGame;
    std::string label;
    Box drawn = {};
    Box hit = {};
    bool accent = false;
    friend bool operator==(const Cap&, const Cap&) = default;
};

// "NewGame": the cap's name in messages.
const char* kind_name(CapKind kind);

struct Layout {
    std::int32_t width = 0, height = 0;
    bool landscape = false;
    std::int32_t board_x = 0, board_y = 0;
    std::int32_t tile = 0;
    Box score, best, status;
    std::vector<Cap> caps;

    static std::expected<Layout, std::string> for_surface(std::int32_t width, std::int32_t height);

    // Where a swipe may start: x in [0, right), y in [223, bottom).
    Box swipe_area() const;
    bool in_swipe_area(double x, double y) const;
    // The swipe from p0 to p1 by the page's rule (a tile's travel along one
    // axis, strictly less across), or nothing: the touch is a tap.
    std::optional<tilesboard::Direction> swipe(double x0, double y0, double x1, double y1) const;

    friend bool operator==(const Layout&, const Layout&) = default;
};

}  // namespace velmar_2048
