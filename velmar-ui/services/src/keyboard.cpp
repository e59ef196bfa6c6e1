#include "velmar_ui/services/keyboard.h"

#include "orvell_platform/text.h"
#include "orvell_platform_linux/log.h"

namespace velmar_ui::keyboard {
namespace {

using u32 = std::uint32_t;

u32 sub(u32 a, u32 b) { return a > b ? a - b : 0; }

// The six labels of a row's character keys, each list blank-separated.
struct RowLabels {
    std::string_view letters, shifted, numbers, symbols, accents, accents_shifted;
};

constexpr RowLabels row1{"q w e r t y u i o p", "Q W E R T Y U I O P", "1 2 3 4 5 6 7 8 9 0",
                         "[ ] { } # % ^ * + =", "à á â ä ã å è é ê ë", "À Á Â Ä Ã Å È É Ê Ë"};
constexpr RowLabels row2{"a s d f g h j k l",  "A S D F G H J K L", "- / : ; ( ) £ & @",
                         "_ \\ | ~ < > $ € ¥", "ì í î ï ò ó ô ö ù", "Ì Í Î Ï Ò Ó Ô Ö Ù"};
constexpr RowLabels row3{"z x c v b n m", "Z X C V B N M", ". , ? ! ' \" %",
                         ". , ? ! ` ° §", "û ü ç ñ ý ø æ", "Û Ü Ç Ñ Ý Ø Æ"};

std::string word_at(std::string_view list, std::size_t index) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < index; ++i) at = list.find(' ', at) + 1;
    return std::string(list.substr(at, list.find(' ', at) - at));
}

std::array<std::string, 6> labels_of(const RowLabels& row, std::size_t i) {
    return {word_at(row.letters, i), word_at(row.shifted, i), word_at(row.numbers, i),
            word_at(row.symbols, i), word_at(row.accents, i), word_at(row.accents_shifted, i)};
}

std::array<std::string, 6> same(std::string_view s) {
    std::string t(s);
    return {t, t, t, t, t, t};
}

KeyDef key(Kind kind, u32 x, u32 y, u32 w, u32 h, std::array<std::string, 6> labels = {}, std::uint8_t icon = NoIcon) {
    KeyDef k;
    k.labels = std::move(labels);
    k.icon = icon;
    k.drawn = {x, y, w, h};
    k.touch = k.drawn;
    k.kind = kind;
    return k;
}

// Stretches the touch boxes of one row: the first key to the left edge, the
// last to the right edge.
void reach_edges(std::vector<KeyDef>& keys, std::size_t first, u32 width) {
    if (first >= keys.size()) return;
    Box& left = keys[first].touch;
    left.width += left.x;
    left.x = 0;
    Box& right = keys.back().touch;
    right.width = sub(width, right.x);
}

bool is_special(Kind kind) {
    switch (kind) {
        case Kind::Backspace:
        case Kind::Left:
        case Kind::Right:
        case Kind::Action:
        case Kind::Esc:
        case Kind::Tab:
        case Kind::Up:
        case Kind::Down:
            return true;
        default:
            return false;
    }
}

char32_t special_char(Kind kind) {
    switch (kind) {
        case Kind::Backspace:
            return kBackspace;
        case Kind::Left:
            return kLeft;
        case Kind::Right:
            return kRight;
        case Kind::Action:
            return kReturn;
        case Kind::Esc:
            return kEscape;
        case Kind::Tab:
            return kTab;
        case Kind::Up:
            return kUp;
        case Kind::Down:
            return kDown;
        default:
            return 0;
    }
}

}  // namespace

std::vector<KeyDef> layout_with_rows(bool terminal_row, u32 width, u32 height, u32 row_height) {
    const u32 k = 2 * (sub(width, 104) / 20);
    const u32 half = k / 2;
    const u32 rows = terminal_row ? 5 : 4;
    u32 y = sub(height, rows * row_height + 20);
    const u32 r = row_height;
    std::vector<KeyDef> keys;
    keys.reserve(45);
    auto row_done = [&](std::size_t first) {
        reach_edges(keys, first, width);
        y += r;
    };

    if (terminal_row) {
        const u32 t = 2 * (sub(width, 104) / 22);
        const std::size_t first = keys.size();
        struct Special {
            Kind kind;
            std::string_view text;
            std::uint8_t icon;
        };
        static constexpr Special specials[] = {
            {Kind::Esc, "Esc", NoIcon},     {Kind::Tab, "Tab", NoIcon},     {Kind::Ctrl, "Ctrl", NoIcon},
            {Kind::Left, "", LeftIcon},     {Kind::Right, "", RightIcon},   {Kind::Up, "", UpIcon},
            {Kind::Down, "", DownIcon},     {Kind::Character, "|", NoIcon}, {Kind::Character, "/", NoIcon},
            {Kind::Character, "-", NoIcon}, {Kind::Character, "~", NoIcon},
        };
        u32 i = 0;
        for (const Special& s : specials) {
            keys.push_back(
                key(s.kind, 52 + t * i++, y, t, r, s.kind == Kind::Character ? same(s.text) : same(""), s.icon));
        }
        row_done(first);
    }

    std::size_t first = keys.size();
    for (u32 i = 0; i < 10; ++i) keys.push_back(key(Kind::Character, 52 + k * i, y, k, r, labels_of(row1, i)));
    row_done(first);

    first = keys.size();
    for (u32 i = 0; i < 9; ++i) keys.push_back(key(Kind::Character, 52 + half + k * i, y, k, r, labels_of(row2, i)));
    row_done(first);

    first = keys.size();
    keys.push_back(key(Kind::Shift, 52, y, 3 * half, r, {}, ShiftIcon));
    for (u32 i = 0; i < 7; ++i) {
        keys.push_back(key(Kind::Character, 52 + 3 * half + k * i, y, k, r, labels_of(row3, i)));
    }
    keys.push_back(key(Kind::Backspace, 52 + 17 * half, y, 3 * half, r, {}, BackspaceIcon));
    row_done(first);

    first = keys.size();
    keys.push_back(key(Kind::Layer, 52, y, 3 * half, r));
    keys.push_back(key(Kind::Accents, 52 + 3 * half, y, k, r));
    keys.push_back(key(Kind::Character, 52 + 5 * half, y, k, r, {",", ",", ",", ",", "ú", "Ú"}));
    keys.push_back(key(Kind::Space, 52 + 7 * half, y, 7 * half, r, same(" ")));
    keys.push_back(key(Kind::Character, 52 + 7 * k, y, k, r, {".", ".", ".", ".", "ÿ", "Ÿ"}));
    keys.push_back(key(Kind::Action, 52 + 8 * k, y, 2 * k, r));
    row_done(first);

    // The outer rows reach the keyboard's top and the surface's bottom edge.
    const std::size_t top_row = terminal_row ? 11 : 10;
    for (std::size_t i = 0; i < top_row; ++i) {
        keys[i].touch.y = sub(keys[i].touch.y, 20);
        keys[i].touch.height += 20;
    }
    for (std::size_t i = keys.size() - 6; i < keys.size(); ++i) keys[i].touch.height += 20;
    return keys;
}

Keyboard Keyboard::on_surface(std::string label, u32 width, u32 height) {
    Keyboard k;
    k.label = std::move(label);
    k.width = width;
    k.height = height;
    return k;
}

Keyboard Keyboard::make(std::string label) { return on_surface(std::move(label), orvell_platform::kLayoutWidth, 1680); }

Keyboard Keyboard::with_terminal_row(std::string label) {
    Keyboard k = make(std::move(label));
    k.terminal_row = true;
    return k;
}

std::vector<Cap> Keyboard::caps() const {
    const std::vector<KeyDef> keys = layout_with_rows(terminal_row, width, height, row_height);
    const std::size_t label_index = 2 * std::size_t{std::min<std::uint8_t>(layer, 2)} + (shift != 0 ? 1 : 0);
    std::vector<Cap> out;
    out.reserve(keys.size());
    for (const KeyDef& k : keys) {
        Cap c;
        c.drawn = k.drawn;
        c.touch = k.touch;
        c.icon = k.icon;
        c.kind = k.kind;
        switch (k.kind) {
            case Kind::Character:
                c.text = k.labels[label_index];
                break;
            case Kind::Shift:
                if (layer == 1) {
                    c.text = shift == 0 ? "#+=" : "123";
                    c.icon = NoIcon;
                }
                c.lit = shift != 0;
                c.locked = shift == 2;
                break;
            case Kind::Layer:
                c.text = layer == 1 ? "ABC" : "123";
                c.lit = c.locked = layer == 1;
                break;
            case Kind::Accents:
                c.text = "é";
                c.lit = layer == 2;
                c.locked = layer_mode == 2;
                break;
            case Kind::Space:
                c.text = "space";
                break;
            case Kind::Action:
                c.text = label;
                c.lit = true;
                break;
            case Kind::Ctrl:
                c.text = "Ctrl";
                c.lit = ctrl != 0;
                c.locked = ctrl == 2;
                break;
            case Kind::Esc:
                c.text = "Esc";
                break;
            case Kind::Tab:
                c.text = "Tab";
                break;
            case Kind::Backspace:
            case Kind::Left:
            case Kind::Right:
            case Kind::Up:
            case Kind::Down:
                break;
        }
        out.push_back(std::move(c));
    }
    return out;
}

Typed Keyboard::sent(char32_t special) {
    Typed t;
    orvell_platform::text::append_utf8(t.text, special);
    t.ctrl = ctrl != 0;
    if (ctrl == 1) {
        ctrl = 0;
        t.relayout = true;
    }
    return t;
}

Typed Keyboard::press(std::size_t n) {
    const std::vector<KeyDef> keys = layout_with_rows(terminal_row, width, height, row_height);
    if (n >= keys.size()) {
        orvell_platform_linux::log::say(orvell_platform_linux::log::prefix() + "keyboard: key " + std::to_string(n) +
                                        " is not on the board, which has " + std::to_string(keys.size()));
        return {};
    }
    const KeyDef& k = keys[n];
    if (k.kind == Kind::Character || k.kind == Kind::Space) {
        Typed t;
        t.text = k.kind == Kind::Space
                     ? " "
                     : k.labels[2 * std::size_t{std::min<std::uint8_t>(layer, 2)} + (shift != 0 ? 1 : 0)];
        t.ctrl = ctrl != 0;
        if (ctrl == 1) ctrl = 0, t.relayout = true;
        if (shift == 1) shift = 0, t.relayout = true;
        if (layer_mode == 1) layer = 0, layer_mode = 0, t.relayout = true;
        return t;
    }
    if (is_special(k.kind)) return sent(special_char(k.kind));
    Typed t;
    t.relayout = true;
    switch (k.kind) {
        case Kind::Shift:
            if (layer == 1)
                shift = shift == 0 ? 2 : 0;
            else
                shift = static_cast<std::uint8_t>((shift + 1) % 3);
            break;
        case Kind::Layer:
            shift = 0;
            if (layer == 1)
                layer = 0, layer_mode = 0;
            else
                layer = 1, layer_mode = 2;
            break;
        case Kind::Accents:
            if (layer != 2)
                layer = 2, layer_mode = 1;
            else if (layer_mode == 0)
                layer_mode = 1;
            else if (layer_mode == 1)
                layer_mode = 2;
            else
                layer = 0, layer_mode = 0;
            break;
        case Kind::Ctrl:
            ctrl = static_cast<std::uint8_t>((ctrl + 1) % 3);
            break;
        default:
            break;
    }
    return t;
}

std::vector<KeyRow> key_rows(const Keyboard& keyboard, std::optional<std::size_t> pressed) {
    std::vector<KeyRow> out;
    const std::vector<Cap> caps = keyboard.caps();
    out.reserve(caps.size());
    const auto f = [](std::uint32_t v) { return static_cast<float>(v); };
    for (std::size_t i = 0; i < caps.size(); ++i) {
        const Cap& c = caps[i];
        out.push_back({c.icon, c.text, f(c.drawn.x), f(c.drawn.y), f(c.drawn.width), f(c.drawn.height), f(c.touch.x),
                       f(c.touch.y), f(c.touch.width), f(c.touch.height), c.lit, c.locked, pressed == i});
    }
    return out;
}

}  // namespace velmar_ui::keyboard
