// A USB or Bluetooth keyboard read as raw key codes, turned into the keys a
// text field expects: per device the keys held and Caps Lock, the modifiers,
// and a US or UK keymap. The window's own text field then does the editing,
// so Ctrl+z undoes and Return breaks the line as on any computer.
//
// Special keys come out as the single characters of keyboard.h (Backspace,
// Return, the arrows, ...), so the on-screen and the physical keyboard reach
// the window the same way (toolkit/keys.h sends both).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "orvell_platform_linux/input.h"

namespace velmar_ui::physical_keyboard {

// Linux input-event codes of the keys that change others.
inline constexpr std::uint16_t kLeftCtrl = 29, kRightCtrl = 97, kLeftShift = 42, kRightShift = 54, kLeftAlt = 56,
                               kRightAlt = 100, kLeftMeta = 125, kRightMeta = 126, kCapsLock = 58;

// One translated key: one character (or a special key's character) and
// the modifiers that were held.
struct TypedKey {
    std::string text;
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool meta = false;
    friend bool operator==(const TypedKey&, const TypedKey&) = default;
};

struct DeviceKeys {
    std::set<std::uint16_t> held;
    bool caps_lock = false;
};

// The text of a key code, or none for a code the keymap does not know.
// `caps` turns letters only; digits and punctuation follow shift alone.
std::optional<std::string> keymap(std::uint16_t code, bool shift, bool caps, bool uk);

class PhysicalKeyboard {
public:
    // One pending event of the input layer: a key (press, release, repeat)
    // or a keyboard that went away or can no longer be trusted.
    std::optional<TypedKey> translate(const orvell_platform_linux::input::KeyboardEvent& event);
    // Forgets every device, its held keys and Caps Lock (after a wake).
    void reset() { devices.clear(); }

    std::map<std::string, DeviceKeys> devices;
    bool uk = false;  // the keymap: US at start
};

}  // namespace velmar_ui::physical_keyboard
