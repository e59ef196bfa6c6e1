/*
 * Turns a surface size into placed keys, and engine state into the texts and rows the window
 * draws. The key index ties it together: layout places table entry i, caps_of compares the same i
 * with the pressed key, and the loop uses it to find what a tap means. Both Shown::of and the
 * view's texts come from texts_of, so what the loop compares is what the window shows. Only the
 * constant key table outlives a call.
 */
#include "layout/calcview.h"

#include <algorithm>

#include <fmt/format.h>

namespace velmar_calculator::calcview {

using calcengine::KeyTag;
using calcengine::Op;

// Position carries meaning: entry 23, "=", lands in row 5, column 3. Too few entries would still
// compile and leave a null label for layout to copy into a string.
const std::array<KeyDef, kKeys>& key_table() {
    static const std::array<KeyDef, kKeys> table{{
        {"MC", Key{KeyTag::MemoryClear}, 0, false},
        {"MR", Key{KeyTag::MemoryRecall}, 0, false},
        {"M+", Key{KeyTag::MemoryAdd}, 0, false},
        {"MS", Key{KeyTag::MemoryStore}, 0, false},
        {"C", Key{KeyTag::Clear}, 0, false},
        {"", Key{KeyTag::Backspace}, 2, false},
        {"%", Key{KeyTag::Percent}, 0, false},
        {"\u00F7", Key::op(Op::Div), 0, false},
        {"7", Key::digit(7), 0, false},
        {"8", Key::digit(8), 0, false},
        {"9", Key::digit(9), 0, false},
        {"\u00D7", Key::op(Op::Mul), 0, false},
        {"4", Key::digit(4), 0, false},
        {"5", Key::digit(5), 0, false},
        {"6", Key::digit(6), 0, false},
        {"-", Key::op(Op::Sub), 0, false},
        {"1", Key::digit(1), 0, false},
        {"2", Key::digit(2), 0, false},
        {"3", Key::digit(3), 0, false},
        {"+", Key::op(Op::Add), 0, false},
        {"\u00B1", Key{KeyTag::Sign}, 0, false},
        {"0", Key::digit(0), 0, false},
        {".", Key{KeyTag::Point}, 0, false},
        {"=", Key{KeyTag::Equals}, 0, true},
    }};
    return table;
}

std::expected<PadLayout, std::string> layout(std::int32_t w, std::int32_t h) {
    // The side margins take 2 * 52 = 104 px, so 108 is the least width that leaves each of the
    // four columns one pixel.
    if (w < 108)
        return std::unexpected(fmt::format("a {}x{} surface is narrower than the {} columns of a pad", w, h, kColumns));
    const std::int32_t under = h - kDisplayHeight;
    const std::int32_t row = std::min(under / kRows, kMaxRow);
    // A surface shorter than the display area makes `under` negative and is refused here too.
    if (under < kRows * kFingerRow)
        return std::unexpected(fmt::format(
            "a {}x{} surface leaves {} px under the display, which is {} px a row for {} rows and under the {} px a "
            "finger needs",
            w, h, under, row, kRows, kFingerRow));
    const std::int32_t kw = (w - 104) / 4;
    PadLayout pad;
    pad.width = w;
    pad.height = h;
    pad.row = row;
    // The touch band starts 20 px above the first drawn row, and 20 px stay free below the last.
    pad.pad_top = h - kRows * row - 40;
    const std::int32_t first_y = h - kRows * row - 20;
    pad.keys.reserve(kKeys);
    for (int i = 0; i < kKeys; ++i) {
        const KeyDef& def = key_table()[static_cast<std::size_t>(i)];
        const int r = i / kColumns, c = i % kColumns;
        PadKey k;
        k.label = def.label;
        k.key = def.key;
        k.icon = def.icon;
        k.accent = def.accent;
        k.x = c * kw + 52;
        k.y = first_y + r * row;
        k.width = kw;
        k.height = row;
        // The outer keys take the margins, so the touch boxes tile the band
        // from the pad's top to the window's edges.
        k.hit_x = c == 0 ? 0 : k.x;
        // The last column also takes the pixels lost in the division by 4. At w = 1406 a key is
        // 325 wide, the last starts at 1027, and its box is 379 wide: 325 + 52 + 2.
        k.hit_width = c == 0 ? kw + 52 : c == kColumns - 1 ? w - k.x : kw;
        k.hit_y = r == 0 ? pad.pad_top : k.y;
        k.hit_height = (r == 0 || r == kRows - 1) ? row + 20 : row;
        pad.keys.push_back(std::move(k));
    }
    return pad;
}

std::vector<Cap> caps_of(const PadLayout& pad, int pressed) {
    std::vector<Cap> out;
    out.reserve(pad.keys.size());
    // A `pressed` of -1 equals no index, so no key is marked.
    for (std::size_t i = 0; i < pad.keys.size(); ++i) {
        const PadKey& k = pad.keys[i];
        out.push_back(Cap{.kind = k.icon,
                          .label = k.label,
                          .cap_x = static_cast<float>(k.x),
                          .cap_y = static_cast<float>(k.y),
                          .cap_width = static_cast<float>(k.width),
                          .cap_height = static_cast<float>(k.height),
                          .hit_x = static_cast<float>(k.hit_x),
                          .hit_y = static_cast<float>(k.hit_y),
                          .hit_width = static_cast<float>(k.hit_width),
                          .hit_height = static_cast<float>(k.hit_height),
                          .on = k.accent,
                          .locked = false,
                          .pressed = static_cast<int>(i) == pressed});
    }
    return out;
}

Texts texts_of(const Engine& engine) {
    return Texts{.display_text = engine.display_text(),
                 .expression_text = engine.expression_text(),
                 .memory_text = engine.memory_text().value_or(std::string{}),
                 .error_shown = engine.has_error()};
}

// The light panel and the layout are not part of the snapshot; the loop has to track changes to
// those itself.
Shown Shown::of(const Engine& engine, int pressed) {
    Texts t = texts_of(engine);
    return Shown{.display = std::move(t.display_text),
                 .expression = std::move(t.expression_text),
                 .memory = std::move(t.memory_text),
                 .pressed = pressed,
                 .error = t.error_shown};
}

velmar_ui::twotone::Zones zones_for(std::uint32_t width, std::size_t pixels, bool light_open,
                                    velmar_ui::twotone::Quantise choice) {
    velmar_ui::twotone::Zones zones(choice);
    // The zero width check also guards the division below.
    if (light_open || width == 0) return zones;
    const std::size_t rows = pixels / width;
    // The subtraction is unsigned, so a frame of 149 rows or fewer must get height 0 instead of
    // wrapping. A 1404x1872 frame gives 1872 - 149 = 1723.
    const std::uint32_t height = rows > kTwoToneTop ? static_cast<std::uint32_t>(rows - kTwoToneTop) : 0;
    zones.add(velmar_ui::fb::Rect{.x = 0, .y = kTwoToneTop, .w = width, .h = height});
    return zones;
}

}  // namespace velmar_calculator::calcview
