/*
 * Flattens a keyboard cap and the caller's pressed state into one KeyCap value, keeping drawn and
 * touch rectangles separate.
 */
#include "velmar_ui/toolkit/key_cap.h"

namespace velmar_ui::toolkit {

KeyCap key_cap_of(const keyboard::Cap& cap, bool pressed) {
    KeyCap k;
    // Carries the icon's numeric value, so renumbering the icons changes what readers of kind
    // receive.
    k.kind = static_cast<int>(cap.icon);
    // fromStdString decodes the bytes as UTF-8.
    k.label = QString::fromStdString(cap.text);
    k.cap_x = static_cast<float>(cap.drawn.x);
    k.cap_y = static_cast<float>(cap.drawn.y);
    k.cap_width = static_cast<float>(cap.drawn.width);
    k.cap_height = static_cast<float>(cap.drawn.height);
    k.hit_x = static_cast<float>(cap.touch.x);
    k.hit_y = static_cast<float>(cap.touch.y);
    k.hit_width = static_cast<float>(cap.touch.width);
    k.hit_height = static_cast<float>(cap.touch.height);
    k.on = cap.lit;
    k.locked = cap.locked;
    k.pressed = pressed;
    return k;
}

}  // namespace velmar_ui::toolkit
