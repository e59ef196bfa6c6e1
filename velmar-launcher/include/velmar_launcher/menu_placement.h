// Where a small popup menu opens beside a row, on the 1264 x 1680 portrait
// layout: to the right of the anchor when it fits before x 1196, else to
// its left, kept between y 160 and y 1553, rows 91 pixels tall.
#pragma once

#include <cstdint>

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
