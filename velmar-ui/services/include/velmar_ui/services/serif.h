// The serif text of the sleep and powered-off faces.
//
// Those faces are drawn on the way to sleep or power-off, without the UI
// toolkit and without the document engine, so they carry their own text:
// a serif face pre-rendered at two sizes into coverage bitmaps that are
// part of the program (generated at build time), a measurer, a drawer that
// inks a grey canvas, and a greedy word wrapper. Nothing here reads a font
// file, rasterises or allocates while measuring or drawing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmar_ui::serif {

namespace atlas {

// One pre-rendered character.
struct Glyph {
    float advance;         // how far the pen moves after it, in pixels
    std::uint32_t offset;  // start of its bitmap in COVERAGE
    std::uint16_t width;   // bitmap columns (0 for a blank)
    std::uint16_t height;  // bitmap rows (0 for a blank)
    std::int16_t xmin;     // left edge of the bitmap from the pen position
    std::int16_t ymin;     // bottom edge above the baseline (negative below)
};
static_assert(sizeof(Glyph) == 16);

inline constexpr std::size_t GLYPH_COUNT = 198;

// The characters the faces can show, ascending: printable ASCII, Latin-1
// (from the no-break space on), the two dashes, the curly quotes and the
// ellipsis. A code's index is its glyph's index in both tables.
inline constexpr std::array<std::uint32_t, GLYPH_COUNT> CODES = [] {
    std::array<std::uint32_t, GLYPH_COUNT> codes{};
    std::size_t n = 0;
    for (std::uint32_t c = 0x20; c <= 0x7E; ++c) codes[n++] = c;
    for (std::uint32_t c = 0xA0; c <= 0xFF; ++c) codes[n++] = c;
    for (std::uint32_t c : {0x2013u, 0x2014u, 0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2026u}) codes[n++] = c;
    return codes;
}();

// Generated at build time (see velmar-ui/services/gen): the glyph records of the two
// sizes, and the one coverage store both index into (the title face's
// bitmaps first). A bitmap is width × height bytes, top row first, 0 no
// ink and 255 full ink.
extern const Glyph TITLE_GLYPHS[GLYPH_COUNT];
extern const Glyph LINE_GLYPHS[GLYPH_COUNT];
extern const std::uint8_t COVERAGE[];
extern const std::size_t COVERAGE_SIZE;

}  // namespace atlas

// One face of the atlas.
struct Font {
    const atlas::Glyph* glyphs;
    std::uint32_t glyph_count;
    std::uint32_t cap_height;  // whole pixels
    float line_height;
    float size;  // pixels per em
};

// The larger face (state word, title; lines 74 px apart on the faces) and
// the smaller one (percentage, author; 39 px apart).
extern const Font TITLE;
extern const Font LINE;

// The ink of a text, in pixels from its starting point.
struct Ink {
    std::int32_t left = 0;
    std::int32_t right = 0;
    std::int32_t advance = 0;   // the whole advance, rounded
    std::uint32_t missing = 0;  // characters without a glyph, skipped

    bool operator==(const Ink&) const = default;
};

// Measures a UTF-8 text. A text without ink has left = right = 0.
Ink measure(const Font& font, std::string_view text);

// Inks the text into a row-major grey canvas (width × height bytes) with its
// starting point at x and its baseline at y; ink darkens what is under it in
// proportion to its coverage. Parts outside the canvas are skipped. Returns
// what measure returns.
Ink draw(std::span<std::uint8_t> canvas, std::uint32_t width, std::uint32_t height, const Font& font,
         std::string_view text, std::int32_t x, std::int32_t y);

// Greedy word wrap to at most max_width pixels of ink per line; a longer
// word stands alone on its line, unbroken. No words give no lines.
std::vector<std::string> wrap(const Font& font, std::string_view text, std::int32_t max_width);

}  // namespace velmar_ui::serif
