// The keyboard tests' key rows and the keyboard shown over the window.
#pragma once

#include <vector>

#include "screen_fixture.h"

namespace velmar_reader::readerui::testing {

// A key whose touch box reaches `pad` pixels beyond its face on every side.
inline KeyCap key(const char* label, float x, float y, float width, float height, float pad = 8) {
    KeyCap k;
    k.label = QString::fromUtf8(label);
    k.cap_x = x;
    k.cap_y = y;
    k.cap_width = width;
    k.cap_height = height;
    k.hit_x = x - pad;
    k.hit_y = y - pad;
    k.hit_width = width + 2 * pad;
    k.hit_height = height + 2 * pad;
    return k;
}

class KeyboardTest : public ScreenTest {
protected:
    void show(std::vector<KeyCap> keys) {
        auto batch = w().batch();
        w().set_show_keyboard(true);
        w().set_keys(std::move(keys));
    }
    std::vector<QQuickItem*> faces() { return items("KeyFace"); }
};

}  // namespace velmar_reader::readerui::testing
