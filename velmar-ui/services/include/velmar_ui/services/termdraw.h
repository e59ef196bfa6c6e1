// The session terminal's place on the panel and the painting of its cells
// into a 16-bit RGB565 picture with a built-in bitmap font.
//
// Cells are 18 x 36 pixels whatever the scale. The font covers the
// characters the on-screen keyboard can type (U+0020 to U+007E, U+00A0 to
// U+00FF, U+0178 and U+20AC); its glyphs are rendered from a monospaced
// system font when the library is built (gen/termfont_gen.cpp), and
// font::SOURCE says which.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "velmar_ui/services/term.h"

namespace velmar_ui::termdraw {

inline constexpr std::uint32_t kCellWidth = 18;
inline constexpr std::uint32_t kCellHeight = 36;
// The pixel row of a cell the underline takes; glyphs leave it free.
inline constexpr std::uint32_t kUnderlineRow = 30;

namespace font {
inline constexpr std::size_t GLYPH_COUNT = 193;
// The code points, ascending.
extern const char32_t CODES[GLYPH_COUNT];
// 36 rows per glyph; bit n of a row lights column n from the left.
extern const std::uint32_t ROWS[GLYPH_COUNT][kCellHeight];
// The font file, face and size the glyphs were rendered from.
extern const char* const SOURCE;

// Whether the font has a glyph for c: the characters listed above.
constexpr bool covers(char32_t c) noexcept {
    return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) || c == 0x178 || c == 0x20AC;
}
// The glyph's 36 rows, or null.
const std::uint32_t* glyph(char32_t c) noexcept;
}  // namespace font

// The terminal's place on the panel.
struct Grid {
    std::uint32_t margin = 0;  // left offset in pixels
    std::uint32_t top = 0;     // top offset in pixels
    std::uint16_t cols = 1;
    std::uint16_t rows = 1;

    // The grid for a picture `width` pixels wide at a UI scale: at scale 1
    // the band from y = 280 to y = 1040.
    static Grid fit(std::uint32_t width, float scale) noexcept;

    bool operator==(const Grid&) const = default;
};

// Paints the cells of `region` (clipped to the snapshot) at (x_origin,
// y_origin): black on white, or white on black when `dark`; inverse cells
// (the cursor among them) swapped again. Cell rows that would run past the
// end of the picture are skipped.
void draw(std::span<std::uint16_t> picture, std::size_t stride, const term::Screen& screen, const term::Region& region,
          bool dark, std::uint32_t x_origin, std::uint32_t y_origin) noexcept;

}  // namespace velmar_ui::termdraw
