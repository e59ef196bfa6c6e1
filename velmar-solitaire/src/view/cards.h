// One card or empty slot on the table as the logic writes it (the window's
// CardView row, field for field).
#pragma once

#include <string>

namespace velmar_solitaire {

struct CardRow {
    float height = 0;
    float width = 0;
    float x = 0;
    float y = 0;
    std::string label;
    std::string suit;
    bool back = false;
    bool blank = false;
    bool selected = false;
    bool operator==(const CardRow&) const = default;
};

}  // namespace velmar_solitaire
