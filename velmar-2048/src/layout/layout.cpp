/*
 * Turns a surface size into the page's boxes, then judges strokes against them. for_surface fills
 * a Layout by a landscape or a portrait rule and hands it out only when the tile and the touch
 * target are big enough, so its callers can rely on the figures. A swipe takes two questions:
 * in_swipe_area for where the finger went down, then swipe for which way it travelled.
 */
#include "layout/layout.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace velmar_2048 {

const char* kind_name(CapKind kind) {
    switch (kind) {
        case CapKind::NewGame:
            return "NewGame";
    }
    return "NewGame";
}

std::expected<Layout, std::string> Layout::for_surface(std::int32_t w, std::int32_t h) {
    Layout l;
    l.width = w;
    l.height = h;
    l.landscape = w > h;
    Cap cap{.kind = CapKind::NewGame, .label = "New game"};
    if (l.landscape) {
        // The 319 px are the 243 above the board, a gap of 20 and the 56 of the status line: 1404
        // high gives 1085 / 4 = 271, and the remainder stays empty at the bottom.
        l.tile = (h - 319) / 4;
        const std::int32_t column = 4 * l.tile + 92;
        const std::int32_t side = w - column - 52;
        if (side < finger)
            return std::unexpected(
                fmt::format("a {}x{} surface leaves {} px beside the board, which is under the {} px a finger needs", w,
                            h, side, finger));
        l.board_x = 52;
        l.board_y = 243;
        l.score = {column, 243, side, 72};
        l.best = {column, 335, side, 72};
        l.status = {52, 4 * l.tile + 263, 4 * l.tile, 56};
        cap.drawn = {column, h - 150, side, 130};
        cap.hit = {column, h - 150, w - column, 150};
    } else {
        // The tighter direction sets the tile: 1264x1680 gives min(1160, 1119) / 4 = 279, and
        // centring then puts board_x at 74.
        l.tile = std::min(w - 104, h - 561) / 4;
        l.board_x = (w - 4 * l.tile) / 2;
        l.board_y = 335;
        l.score = {52, 243, (w - 104) / 2, 72};
        l.best = {52 + (w - 104) / 2, 243, (w - 104) / 2, 72};
        l.status = {52, h - 206, w - 104, 56};
        cap.drawn = {0, h - 130, w, 130};
        cap.hit = cap.drawn;
    }
    if (l.tile < finger)
        return std::unexpected(fmt::format("a {}x{} surface gives a {} px tile, which is not a board", w, h, l.tile));
    l.caps.push_back(std::move(cap));
    for (const Cap& c : l.caps) {
        if (c.hit.width < finger || c.hit.height < finger)
            return std::unexpected(
                fmt::format("a {}x{} surface gives the {} cap a {}x{} target, which is under the {} px a finger needs",
                            w, h, kind_name(c.kind), c.hit.width, c.hit.height, finger));
    }
    return l;
}

Box Layout::swipe_area() const {
    std::int32_t right = width, bottom = height;
    // The minimum of an empty range is undefined, so without caps the area runs to the surface's
    // edges.
    if (!caps.empty()) {
        if (landscape) {
            right = std::ranges::min(caps, {}, [](const Cap& c) { return c.hit.x; }).hit.x;
        } else {
            bottom = std::ranges::min(caps, {}, [](const Cap& c) { return c.hit.y; }).hit.y;
        }
    }
    return {0, header_height, right, bottom - header_height};
}

bool Layout::in_swipe_area(double x, double y) const {
    const Box a = swipe_area();
    return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
}

std::optional<tilesboard::Direction> Layout::swipe(double x0, double y0, double x1, double y1) const {
    using tilesboard::Direction;
    const double dx = x1 - x0, dy = y1 - y0;
    const double threshold = std::max(tile, 1);
    const double ax = std::abs(dx), ay = std::abs(dy);
    // Exactly one tile of travel counts as a swipe; 351 across and 351 down is a tap, however
    // large the tile.
    if (ax == ay || std::max(ax, ay) < threshold) return std::nullopt;
    if (ax > ay) return dx > 0 ? Direction::Right : Direction::Left;
    return dy > 0 ? Direction::Down : Direction::Up;
}

}  // namespace velmar_2048
