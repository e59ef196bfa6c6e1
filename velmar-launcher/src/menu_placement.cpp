/*
 * Computes where menus open and where their pointers sit, keeping them within a fixed band of the
 * screen. The anchor functions turn a row or tile index into a point for a menu to open at.
 */
#include "velmar_launcher/menu_placement.h"

#include <algorithm>
#include <cmath>

namespace velmar_launcher {

namespace {

// The band every menu stays inside.
constexpr float kLeftEdge = 67.0f;
constexpr float kRightEdge = 1196.0f;

}  // namespace

MenuPlacement place_side_menu(std::uint32_t rows, float ax, float ay, float w) {
    MenuPlacement p;
    float h = 18.0f + 91.0f * static_cast<float>(rows);
    // The right side is tried first. With a width of 300, an anchor at 800 ends at 1141 and fits;
    // one at 900 would end at 1241, so the menu goes left, to 559.
    if (ax + 41.0f + w <= kRightEdge) {
        p.x = ax + 41.0f;
        p.pointer_side = 2;
    } else {
        p.x = std::max(ax - 41.0f - w, kLeftEdge);
        p.pointer_side = 3;
    }
    // Centres the menu on the anchor, then limits it to between 160 and 1553. The bottom limit is
    // applied last, so it wins for a menu too tall for both.
    p.y = std::min(std::max(ay - h / 2.0f, 160.0f), 1553.0f - h);
    p.pointer_offset = std::min(std::max(ay - p.y, 20.0f), h - 20.0f);
    p.width = w;
    return p;
}

}  // namespace velmar_launcher

namespace velmar_launcher::library {

MenuRow menu_row(std::string label, bool marked, std::string detail) {
    // MenuRow takes its detail first, unlike the parameters here.
    return {std::move(detail), std::move(label), marked};
}

MenuPlacement place_header_menu(bool right_aligned, float x, float pointer_x, float width) {
    MenuPlacement p;
    p.y = 327.0f;
    p.pointer_side = 1;
    p.width = width;
    const float largest = kRightEdge - width;
    float edge = right_aligned ? largest : std::min(x, largest);
    // A button that has not been measured yet reads as not-a-number; the
    // menu then starts at the band's left edge.
    if (std::isnan(x) && !right_aligned) edge = kLeftEdge;
    if (edge < kLeftEdge) edge = kLeftEdge;
    p.x = edge;
    const float offset = std::isnan(pointer_x) ? 20.0f : pointer_x - edge;
    // std::clamp requires the lower bound not to exceed the upper, so width must be at least 40.
    p.pointer_offset = std::clamp(offset, 20.0f, width - 20.0f);
    return p;
}

std::pair<float, float> list_row_anchor(std::uint32_t row) {
    return {1110.0f, static_cast<float>(std::round(319.5 + 242.5 * row) + 152.5 + 2.0)};
}

std::pair<float, float> group_row_anchor(std::uint32_t row) {
    return {1110.0f, 327.0f + 120.0f * static_cast<float>(row) + 60.0f};
}

std::pair<float, float> cover_tile_anchor(std::uint32_t tile) {
    // Tiles run four to a row: tile 5 is column 1 of row 1, giving 371 and 1449.
    return {102.0f + 269.0f * static_cast<float>(tile % 4), 445.0f + 575.0f * static_cast<float>(tile / 4) + 429.0f};
}

}  // namespace velmar_launcher::library
