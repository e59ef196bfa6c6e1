/*
 * Turns key codes from physical keyboards into the text they type, together with the modifiers
 * held at that moment. Each event updates the state of the device it came from, found by its path,
 * so a Shift held on one keyboard does not affect another. Presses and repeats that survive the
 * modifier checks go through keymap, which tries the special keys, then letters, digits and
 * punctuation. Events must arrive in order, since the held set is built from them.
 */
#include "velmar_ui/services/physical_keyboard.h"

#include "orvell_platform/text.h"
#include "velmar_ui/services/keyboard.h"

namespace velmar_ui::physical_keyboard {
namespace {

std::string utf8(char32_t c) {
    std::string s;
    orvell_platform::text::append_utf8(s, c);
    return s;
}

// Modifiers that never type on their own press or repeat.
bool plain_modifier(std::uint16_t code) {
    return code == kLeftCtrl || code == kLeftShift || code == kRightShift || code == kLeftAlt;
}

// Control and navigation keys are given as single code points, so keymap can return them as UTF-8
// text like any other key. Codes 28 and 96 both give Return.
std::optional<char32_t> special(std::uint16_t code) {
    namespace k = velmar_ui::keyboard;
    switch (code) {
        case 1:
            return k::kEscape;
        case 14:
            return k::kBackspace;
        case 15:
            return k::kTab;
        case 28:
        case 96:
            return k::kReturn;
        case 102:
            return k::kHome;
        case 103:
            return k::kUp;
        case 104:
            return k::kPageUp;
        case 105:
            return k::kLeft;
        case 106:
            return k::kRight;
        case 107:
            return k::kEnd;
        case 108:
            return k::kDown;
        case 109:
            return k::kPageDown;
        case 110:
            return k::kInsert;
        case 111:
            return k::kDelete;
        default:
            return std::nullopt;
    }
}

}  // namespace

// Special keys are tried first and ignore shift, caps and layout. Caps affects letters only, and a
// code found in no table gives nothing.
std::optional<std::string> keymap(std::uint16_t code, bool shift, bool caps, bool uk) {
    if (auto s = special(code)) return utf8(*s);
    static constexpr const char* kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static constexpr std::uint16_t kRowStart[] = {16, 30, 44};
    for (int r = 0; r < 3; ++r) {
        const std::string_view row = kRows[r];
        // Each row covers consecutive codes from its start: code 35 falls in the second row at 35
        // - 30 = 5, the letter h.
        if (code >= kRowStart[r] && code < kRowStart[r] + row.size()) {
            const char c = row[code - kRowStart[r]];
            // Shift and caps cancel each other, so a letter is upper case only when exactly one of
            // them is on.
            return std::string(1, shift != caps ? static_cast<char>(c - 'a' + 'A') : c);
        }
    }
    if (code >= 2 && code <= 11) {
        // Code 2 is the digit 1 and code 11 is 0. With shift, code 4 has index 2 and gives "#",
        // but the UK check above the lookup returns the pound sign first.
        const std::size_t i = code - 2;
        if (!shift) return std::string(1, "1234567890"[i]);
        if (uk && code == 3) return std::string("\"");
        if (uk && code == 4) return std::string("\u00a3");
        return std::string(1, "!@#$%^&*()"[i]);
    }
    struct Punct {
        std::uint16_t code;
        const char* us[2];
        const char* gb[2];
    };
    // Each entry holds the plain and the shifted text for both layouts. Entries that repeat one
    // string, such as 74 and 78, type the same with or without shift.
    static constexpr Punct kPunct[] = {
        {12, {"-", "_"}, {"-", "_"}},      {13, {"=", "+"}, {"=", "+"}},  {26, {"[", "{"}, {"[", "{"}},
        {27, {"]", "}"}, {"]", "}"}},      {39, {";", ":"}, {";", ":"}},  {40, {"'", "\""}, {"'", "@"}},
        {41, {"`", "~"}, {"`", "\u00ac"}}, {43, {"\\", "|"}, {"#", "~"}}, {51, {",", "<"}, {",", "<"}},
        {52, {".", ">"}, {".", ">"}},      {53, {"/", "?"}, {"/", "?"}},  {55, {"*", "*"}, {"*", "*"}},
        {57, {" ", " "}, {" ", " "}},      {74, {"-", "-"}, {"-", "-"}},  {78, {"+", "+"}, {"+", "+"}},
        {86, {"\\", "|"}, {"\\", "|"}},    {98, {"/", "/"}, {"/", "/"}},
    };
    for (const auto& p : kPunct)
        if (p.code == code) return std::string((uk ? p.gb : p.us)[shift ? 1 : 0]);
    return std::nullopt;
}

// Gives a key only when an event types something; releases, modifiers, lost devices and unmapped
// codes update the state at most and return nothing.
std::optional<TypedKey> PhysicalKeyboard::translate(const orvell_platform_linux::input::KeyboardEvent& event) {
    using Kind = orvell_platform_linux::input::KeyboardEvent::Kind;
    if (event.kind == Kind::Lost) {
        // Forgetting the device drops its held keys and caps lock together, so no modifier stays
        // stuck if the same path comes back.
        devices.erase(event.path);
        return std::nullopt;
    }
    DeviceKeys& dev = devices[event.path];
    const std::uint16_t code = event.code;
    switch (event.value) {
        case 0:
            dev.held.erase(code);
            return std::nullopt;
        case 1:
            // A press of a key already down is a lost release: ignored until
            // the key comes up.
            if (!dev.held.insert(code).second) return std::nullopt;
            // The code is already in the held set by now, which is how later keys see this
            // modifier.
            if (plain_modifier(code)) return std::nullopt;
            if (code == kCapsLock) {
                dev.caps_lock = !dev.caps_lock;
                return std::nullopt;
            }
            break;
        case 2:
            // A repeat counts only for a key whose press was recorded, so one arriving after the
            // device was lost types nothing.
            if (!dev.held.contains(code) || plain_modifier(code) || code == kCapsLock) return std::nullopt;
            break;
        default:
            return std::nullopt;
    }
    // These modifiers are recorded as held like the others, but their own presses and repeats must
    // not reach keymap or the AltGr branch.
    if (code == kRightCtrl || code == kRightAlt || code == kLeftMeta || code == kRightMeta) return std::nullopt;
    const auto held = [&](std::uint16_t c) { return dev.held.contains(c); };
    TypedKey key;
    key.shift = held(kLeftShift) || held(kRightShift);
    key.control = held(kLeftCtrl) || held(kRightCtrl);
    key.alt = held(kLeftAlt);
    key.meta = held(kLeftMeta) || held(kRightMeta);
    if (held(kRightAlt)) {
        // AltGr types only the euro sign, on the UK keymap's 4.
        if (code != 5 || !uk) return std::nullopt;
        key.text = "\u20ac";
        return key;
    }
    // Caps lock is ignored while Control or Meta is down, so Control with the A key yields "a" in
    // either caps state; Shift still raises it.
    auto text = keymap(code, key.shift, dev.caps_lock && !key.control && !key.meta, uk);
    if (!text) return std::nullopt;
    key.text = std::move(*text);
    return key;
}

}  // namespace velmar_ui::physical_keyboard
