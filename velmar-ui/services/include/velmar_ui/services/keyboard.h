// The on-screen keyboard every program shows on the panel.
//
// The module keeps the keyboard's state (which layer shows, shift, the
// accent layer, Ctrl), lays its keys out on a surface, gives the caps to
// draw and turns a tap on key number n into the text it types. Each
// program's markup draws the caps; the session forwards the typed text into
// its window as key events (toolkit/keys.h) and the terminal turns it into
// bytes for the shell (term.h).
//
// Special keys travel as single characters of the text: U+0008 backspace,
// U+0009 tab, U+000A return, U+001B escape, U+007F delete, U+F700 to U+F703
// the arrows up, down, left, right, U+F729 home, U+F72B end, U+F72C and
// U+F72D page up and down.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvell_platform/layout.h"

namespace velmar_ui::keyboard {

inline constexpr char32_t kBackspace = 0x0008;
inline constexpr char32_t kTab = 0x0009;
inline constexpr char32_t kReturn = 0x000A;
inline constexpr char32_t kEscape = 0x001B;
inline constexpr char32_t kDelete = 0x007F;
inline constexpr char32_t kUp = 0xF700;
inline constexpr char32_t kDown = 0xF701;
inline constexpr char32_t kLeft = 0xF702;
inline constexpr char32_t kRight = 0xF703;
inline constexpr char32_t kHome = 0xF729;
inline constexpr char32_t kEnd = 0xF72B;
inline constexpr char32_t kPageUp = 0xF72C;
inline constexpr char32_t kPageDown = 0xF72D;
inline constexpr char32_t kInsert = 0xF727;
// The toolkit's Control key, as a character.
inline constexpr char32_t kControl = 0x0011;

// What a key does.
enum class Kind : std::uint8_t {
    Character = 0,
    Shift = 1,
    Layer = 2,  // numbers <-> letters
    Accents = 3,
    Space = 4,
    Backspace = 5,
    Left = 6,
    Right = 7,
    Action = 8,  // types a line feed; its cap is the keyboard's label
    Ctrl = 9,
    Esc = 10,
    Tab = 11,
    Up = 12,
    Down = 13,
};

// Icons a cap may carry in place of (or beside) its text.
enum Icon : std::uint8_t {
    NoIcon = 0,
    ShiftIcon = 1,
    BackspaceIcon = 2,
    LeftIcon = 4,
    RightIcon = 5,
    UpIcon = 6,
    DownIcon = 7,
};

struct Box {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const Box&) const = default;
};

// One key of a layout. The labels are, in order: letters, letters with
// shift, numbers, symbols, accents, accents with shift.
struct KeyDef {
    std::array<std::string, 6> labels;
    std::uint8_t icon = NoIcon;
    Box drawn;
    Box touch;  // reaches the edges beside the outer keys
    Kind kind = Kind::Character;
};

// One key as drawn now.
struct Cap {
    std::string text;
    Box drawn;
    Box touch;
    std::uint8_t icon = NoIcon;
    bool lit = false;
    bool locked = false;
    Kind kind = Kind::Character;
    bool operator==(const Cap&) const = default;
};

// The result of a tap.
struct Typed {
    std::string text;       // may be empty
    bool relayout = false;  // the caps changed: draw them again
    bool ctrl = false;      // send the text with Ctrl held
    bool operator==(const Typed&) const = default;
};

// The keys of a layout on a surface: the terminal row (when asked) and the
// four standard rows, left to right, ending 20 pixels above the bottom.
std::vector<KeyDef> layout_with_rows(bool terminal_row, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t row_height);

struct Keyboard {
    std::string label;  // the action key's cap ("Go", "Done", ...)
    std::uint32_t width = orvell_platform::kLayoutWidth;
    std::uint32_t height = 1680;
    std::uint32_t row_height = 120;
    bool terminal_row = false;
    std::uint8_t layer = 0;       // 0 letters, 1 numbers, 2 accents
    std::uint8_t layer_mode = 0;  // 0 normal, 1 one character then letters, 2 locked
    std::uint8_t shift = 0;       // 0 off, 1 one-shot, 2 locked (numbers: the symbols)
    std::uint8_t ctrl = 0;        // 0 off, 1 one-shot, 2 locked

    static Keyboard on_surface(std::string label, std::uint32_t width, std::uint32_t height);
    // On the default surface, the layout width by 1680.
    static Keyboard make(std::string label);
    static Keyboard with_terminal_row(std::string label);

    // The caps in key order; a cap's index is the key number press takes.
    std::vector<Cap> caps() const;
    // Applies a tap on key number `key`.
    Typed press(std::size_t key);
    // The text of a special key (one of the characters above), with the
    // one-shot Ctrl consumed.
    Typed sent(char32_t special);

    bool operator==(const Keyboard&) const = default;
};

// A cap as a window's key list carries it (the toolkit's KeyCap fields,
// Qt-free, for a program's view record): the glyph kind, the label, the
// drawn cap and the tap box, and its looks; `pressed` is the key the
// program flashes as just tapped.
struct KeyRow {
    int kind = 0;
    std::string label;
    float cap_x = 0, cap_y = 0, cap_width = 0, cap_height = 0;
    float hit_x = 0, hit_y = 0, hit_width = 0, hit_height = 0;
    bool on = false, locked = false, pressed = false;
    bool operator==(const KeyRow&) const = default;
};

// The keyboard's caps in key order as rows, `pressed` the one flashed.
std::vector<KeyRow> key_rows(const Keyboard& keyboard, std::optional<std::size_t> pressed);

}  // namespace velmar_ui::keyboard
