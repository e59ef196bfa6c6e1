// Where a small popup menu opens beside a row, on the 1264 x 1680 portrait
// layout: to the right of the anchor when it fits before x 1196, else to
// its left, kept between y 160 and y 1553, rows 91 pixels tall.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace velmar_launcher {

struct MenuPlacement {
    float x = 0;
    float y = 0;
    float width = 0;
    std::int32_t pointer_side = 2;  // 1 top, 2 left, 3 right
    float pointer_offset = 0;
    friend bool operator==(const MenuPlacement&, const MenuPlacement&) = default;
};

MenuPlacement place_side_menu(std::uint32_t rows, float anchor_x, float anchor_y, float width);

}  // namespace velmar_launcher

namespace velmar_launcher::library {

// One entry of a popup menu. The detail is a figure shown beside the label
// (the filter menu's counts); empty elsewhere.
struct MenuRow {
    std::string detail;
    std::string label;
    bool marked = false;
    friend bool operator==(const MenuRow&, const MenuRow&) = default;
};
MenuRow menu_row(std::string label, bool marked = false, std::string detail = {});

// A menu under a page-header button: its top at y 327 with the pointer on
// top, its left edge at x (or at the right end of the band when right
// aligned) kept inside 67 .. 1196 - width, the pointer under pointer_x but
// at least 20 from either corner. Widths below 40 are not supported.
MenuPlacement place_header_menu(bool right_aligned, float x, float pointer_x, float width);

// The points a row's side menu is anchored at: a library list row, a
// 120-pixel row of the grouping lists, and a tile of the library's cover
// view (four tiles a row).
std::pair<float, float> list_row_anchor(std::uint32_t row);
std::pair<float, float> group_row_anchor(std::uint32_t row);
std::pair<float, float> cover_tile_anchor(std::uint32_t tile);

}  // namespace velmar_launcher::library
