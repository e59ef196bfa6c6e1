// KeyCap: one key of an on-screen keyboard as a window shows it (a row of
// the window's key list, drawn by KeyButton): what it shows, the drawn cap
// and the touch box as two named rectangles, and its three looks.
//
//   kind                 glyph: 0 none, 1 shift, 2 backspace, 3 space mark,
//                        4 left, 5 right, 6 up, 7 down arrow; other values none
//   label                caption; empty for a glyph-only key
//   cap_x .. cap_height  the drawn cap, in the keyboard's coordinates
//   hit_x .. hit_height  the box that takes the key's taps (usually larger)
//   on                   drawn inverted (ink face, paper caption)
//   locked               the lock (latch) bar near the cap's bottom
//   pressed              held for a moment: turns the look over
//
// It is every program's key row: the keyboards, the games' caps and
// controls. A program's Qt-free view fills velmar_ui::keyboard::KeyRow, the
// same fields as plain C++.
#pragma once

#include <QString>

#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/toolkit/row_list.h"

namespace velmar_ui::toolkit {

// clang-format off
#define VELMAR_UI_KEY_CAP_FIELDS(F)                                                                        \
    F(int, kind) F(QString, label) F(float, cap_x) F(float, cap_y) F(float, cap_width) F(float, cap_height) \
    F(float, hit_x) F(float, hit_y) F(float, hit_width) F(float, hit_height) F(bool, on) F(bool, locked)    \
    F(bool, pressed)
// clang-format on
VELMAR_UI_ROW_RECORD(KeyCap, VELMAR_UI_KEY_CAP_FIELDS)

// The row of one cap of the shared keyboard model; `pressed` is the
// program's (the key it shows as just tapped).
KeyCap key_cap_of(const keyboard::Cap& cap, bool pressed);

}  // namespace velmar_ui::toolkit
