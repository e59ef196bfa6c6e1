// What the on-screen keyboard typed, delivered to the UI window as key events.
//
// The session calls keyboard::Keyboard::press from the keyboard's tap
// callback and hands the result here: the window then sees the key as a
// hardware keyboard would have sent it, so text fields, their cursor keys
// and their shortcuts work unchanged.
#pragma once

#include "velmar_ui/services/keyboard.h"
#include "velmar_ui/services/physical_keyboard.h"
#include "velmar_ui/toolkit/host.h"

namespace velmar_ui::keyboard {

// The Qt key code and text of one typed character (keyboard.h's special-key
// characters become Backspace, Tab, Return, Escape, Delete, the arrows,
// Home, End, Page Up and Page Down); with Ctrl, letters carry the control
// character a real keyboard sends.
struct QtKey {
    int key = 0;
    QString text;
};
QtKey qt_key_of(char32_t c, bool ctrl);

// Nothing for an empty text. Otherwise, in this order: a press of the
// Control key when `typed.ctrl`, a press carrying the text, a release
// carrying the text, and a release of the Control key. Returns whether the
// window took the press.
bool type_into(toolkit::Host& host, const Typed& typed);

}  // namespace velmar_ui::keyboard

namespace velmar_ui::physical_keyboard {

// A physical keyboard's key as the window sees it from a real keyboard: a
// press of each held modifier (Shift, Control, Alt, Meta, in that order), a
// press and a release carrying the key's text, and the modifiers' releases
// in reverse order. Returns whether the window took the key's press.
bool type_key(toolkit::Host& host, const TypedKey& key);

}  // namespace velmar_ui::physical_keyboard

namespace velmar_ui::keyboard {}  // namespace velmar_ui::keyboard
