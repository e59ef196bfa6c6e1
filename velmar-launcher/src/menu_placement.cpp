#include "velmar_launcher/menu_placement.h"

#include <algorithm>

namespace velmar_launcher {

MenuPlacement place_side_menu(std::uint32_t rows, float ax, float ay, float w) {
    MenuPlacement p;
    float h = 18.0f + 91.0f * static_cast<float>(rows);
    if (ax + 41.0f + w <= 1196.0f) {
        p.x = ax + 41.0f;
        p.pointer_side = 2;
    } else {
        p.x = std::max(ax - 41.0f - w, 67.0f);
        p.pointer_side = 3;
    }
    p.y = std::min(std::max(ay - h / 2.0f, 160.0f), 1553.0f - h);
    p.pointer_offset = std::min(std::max(ay - p.y, 20.0f), h - 20.0f);
    p.width = w;
    return p;
}

}  // namespace velmar_launcher
