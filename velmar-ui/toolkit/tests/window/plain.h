// The test window's plain row, as the logic holds it (no Qt).
#pragma once

#include <string>

namespace velmar_ui::toolkit::window_test {

struct PlainItem {
    std::string name;
    int size = 0;
    bool operator==(const PlainItem&) const = default;
};

}  // namespace velmar_ui::toolkit::window_test
