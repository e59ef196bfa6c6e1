/*
 * Measures, draws and wraps text using glyph bitmaps from a shared atlas. Text is decoded from
 * UTF-8 one code point at a time, each is looked up in the sorted code table, and a fractional pen
 * moves along by the glyph's advance. Drawing darkens an 8-bit canvas in place, while wrapping
 * builds lines by measuring each longer candidate. No state is kept between calls.
 */
#include "velmar_ui/services/serif.h"

#include <algorithm>
#include <cmath>

#include "orvell_platform/text.h"

namespace velmar_ui::serif {
namespace {

namespace text = orvell_platform::text;

// CODES must stay sorted for the binary search, and a code's position there is also its glyph
// index. The bound check covers a font with fewer glyphs than the table has codes.
const atlas::Glyph* lookup(const Font& font, char32_t c) {
    auto it = std::lower_bound(atlas::CODES.begin(), atlas::CODES.end(), static_cast<std::uint32_t>(c));
    if (it == atlas::CODES.end() || *it != c) return nullptr;
    auto index = static_cast<std::size_t>(it - atlas::CODES.begin());
    return index < font.glyph_count ? &font.glyphs[index] : nullptr;
}

std::int32_t round_half_away(float v) { return static_cast<std::int32_t>(std::lround(v)); }

// Walks the text glyph by glyph, handing each inked glyph and its pen pixel
// to ink; the one loop behind measure and draw, so both agree exactly.
template <class F>
Ink walk(const Font& font, std::string_view s, F&& ink) {
    Ink out;
    float pen = 0.0f;
    bool inked = false;
    for (std::size_t i = 0; i < s.size();) {
        // decode_utf8 moves i past the code point, which is why the loop header has no increment.
        const atlas::Glyph* g = lookup(font, text::decode_utf8(s, i));
        if (!g) {
            // A character without a glyph is counted but does not move the pen, so it leaves no
            // gap.
            ++out.missing;
            continue;
        }
        // Glyphs without a bitmap, such as a space would be, still advance the pen but leave the
        // ink bounds alone.
        if (g->width != 0 && g->height != 0) {
            // The pen stays fractional and only this copy is rounded, so rounding errors do not
            // add up: with advances of 5.4 the second glyph sits at 5 and the third at 11, not 10.
            const std::int32_t pen_px = round_half_away(pen);
            const std::int32_t left = pen_px + g->xmin;
            const std::int32_t right = left + g->width;
            out.left = inked ? std::min(out.left, left) : left;
            out.right = inked ? std::max(out.right, right) : right;
            inked = true;
            ink(*g, pen_px);
        }
        pen += g->advance;
    }
    out.advance = round_half_away(pen);
    return out;
}

}  // namespace

Ink measure(const Font& font, std::string_view s) {
    return walk(font, s, [](const atlas::Glyph&, std::int32_t) {});
}

// x is the pen's start and y the baseline. Pixels outside the canvas are clipped, yet the returned
// bounds are those of the whole text, relative to x.
Ink draw(std::span<std::uint8_t> canvas, std::uint32_t width, std::uint32_t height, const Font& font,
         std::string_view s, std::int32_t x, std::int32_t y) {
    const auto w = static_cast<std::int64_t>(width);
    const auto h = static_cast<std::int64_t>(height);
    return walk(font, s, [&](const atlas::Glyph& g, std::int32_t pen_px) {
        // ymin is the distance from the baseline to the bitmap's bottom edge: with y 100, height
        // 12 and ymin -3 the top row is 91 and the last is 102.
        const std::int64_t top = std::int64_t(y) - g.height - g.ymin;
        const std::int64_t left = std::int64_t(x) + pen_px + g.xmin;
        const std::uint8_t* bitmap = atlas::COVERAGE + g.offset;
        for (std::int64_t r = 0; r < g.height; ++r) {
            const std::int64_t cy = top + r;
            if (cy < 0 || cy >= h) continue;
            for (std::int64_t c = 0; c < g.width; ++c) {
                const std::int64_t cx = left + c;
                const unsigned ink = bitmap[r * g.width + c];
                if (ink == 0 || cx < 0 || cx >= w) continue;
                const std::size_t at = static_cast<std::size_t>(cy * w + cx);
                // Guards against a span shorter than width times height.
                if (at >= canvas.size()) continue;
                // Scales the pixel towards black by the coverage, with 127 added to round to
                // nearest. Full coverage gives 0, and coverage 128 on a white 255 gives (255 * 127
                // + 127) / 255 = 127.
                canvas[at] = static_cast<std::uint8_t>((canvas[at] * (255u - ink) + 127u) / 255u);
            }
        }
    });
}

// Breaks only at Unicode spaces and joins words with one plain space, so runs of spaces collapse.
// A word wider than max_width is not split and takes a line of its own; text with no words gives
// no lines.
std::vector<std::string> wrap(const Font& font, std::string_view s, std::int32_t max_width) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t i = 0;
    while (i < s.size()) {
        // Decoding into next leaves i at the start of the character, so a word's first character
        // is not lost.
        std::size_t next = i;
        if (text::is_unicode_space(text::decode_utf8(s, next))) {
            i = next;
            continue;
        }
        const std::size_t start = i;
        while (i < s.size()) {
            next = i;
            if (text::is_unicode_space(text::decode_utf8(s, next))) break;
            i = next;
        }
        const std::string_view word = s.substr(start, i - start);
        if (current.empty()) {
            current = word;
            continue;
        }
        std::string candidate = current + " " + std::string(word);
        const Ink ink = measure(font, candidate);
        // The width compared is that of the ink, not the advance, so blank margins at either end
        // do not count.
        if (ink.right - ink.left <= max_width) {
            current = std::move(candidate);
        } else {
            lines.push_back(std::move(current));
            current = word;
        }
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

}  // namespace velmar_ui::serif
