/*
 * Works out how many terminal cells fit a panel and paints a region of a terminal screen into a
 * buffer of 16-bit pixels. Grid::fit gives the margins and the cell counts. draw clips the region
 * to the screen, looks up each character's bitmap by binary search and writes the cell pixel by
 * pixel, background included, so nothing has to be cleared first.
 */
#include "velmar_ui/services/termdraw.h"

#include <algorithm>
#include <cmath>

namespace velmar_ui::termdraw {
namespace {

// Negative values become 0, as converting them to unsigned would give a huge size.
std::uint32_t nearest(float v) noexcept {
    const long n = std::lround(v);
    return n < 0 ? 0 : static_cast<std::uint32_t>(n);
}

// Stops at 0 instead of wrapping, so a panel narrower than its margins has no room rather than
// billions of pixels.
std::uint32_t sub(std::uint32_t a, std::uint32_t b) noexcept { return a > b ? a - b : 0; }

std::uint16_t clamp16(std::uint32_t v) noexcept {
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(v, 0xFFFF));
}

// The empty box drawn for a printable character the font does not have.
bool box_pixel(std::uint32_t row, std::uint32_t col) noexcept {
    if (row == 8 || row == 27) return col >= 2 && col <= 15;
    if (row >= 9 && row <= 26) return col == 2 || col == 15;
    return false;
}

// Space and the control ranges, 0x7F to 0x9F among them, are left blank instead of getting the
// box.
bool printable(char32_t c) noexcept { return c > 0x20 && (c < 0x7F || c >= 0xA0); }

}  // namespace

// The search needs CODES in ascending order with ROWS in the same order. Null means the font lacks
// the character.
const std::uint32_t* font::glyph(char32_t c) noexcept {
    std::size_t lo = 0;
    std::size_t hi = GLYPH_COUNT;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (CODES[mid] == c) return ROWS[mid];
        if (CODES[mid] < c)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

Grid Grid::fit(std::uint32_t width, float scale) noexcept {
    Grid g;
    g.margin = nearest(20.0f * scale);
    g.top = nearest(280.0f * scale);
    // At scale 1 the rows share 1040 - 280 = 760 pixels. At least one row and one column are
    // reported, however small the space.
    g.rows = clamp16(std::max<std::uint32_t>(sub(nearest(1040.0f * scale), g.top) / kCellHeight, 1));
    g.cols = clamp16(std::max<std::uint32_t>(sub(width, 2 * g.margin) / kCellWidth, 1));
    return g;
}

void draw(std::span<std::uint16_t> picture, std::size_t stride, const term::Screen& screen, const term::Region& region,
          bool dark, std::uint32_t x_origin, std::uint32_t y_origin) noexcept {
    const std::uint16_t row_end = std::min(region.row1, screen.rows);
    const std::uint16_t col_end = std::min(region.col1, screen.cols);
    if (region.row0 >= row_end || region.col0 >= col_end) return;
    // Guards the cell reads below against a screen whose cell array is shorter than its stated
    // size.
    if (screen.cells.size() < std::size_t{screen.rows} * screen.cols) return;
    const std::uint16_t ink = dark ? 0xFFFF : 0x0000;
    const std::uint16_t paper = dark ? 0x0000 : 0xFFFF;
    for (std::uint16_t r = region.row0; r < row_end; ++r) {
        for (std::uint16_t c = region.col0; c < col_end; ++c) {
            const term::Cell& cell = screen.at(r, c);
            const std::uint16_t fg = cell.inverse ? paper : ink;
            const std::uint16_t bg = cell.inverse ? ink : paper;
            const std::uint32_t* glyph = font::glyph(cell.ch);
            const bool box = !glyph && printable(cell.ch);
            for (std::uint32_t k = 0; k < kCellHeight; ++k) {
                // Stride is counted in pixels, not bytes.
                const std::size_t start = std::size_t{x_origin} + std::size_t{c} * kCellWidth +
                                          stride * (std::size_t{y_origin} + std::size_t{r} * kCellHeight + k);
                // Later rows of the cell start further on, so once one does not fit, none of the
                // rest can.
                if (start + kCellWidth > picture.size()) break;
                std::uint16_t* px = picture.data() + start;
                const bool underline = cell.underline && k == kUnderlineRow;
                const std::uint32_t mask = glyph ? glyph[k] : 0;
                for (std::uint32_t x = 0; x < kCellWidth; ++x) {
                    // Bit 0 of the mask is the leftmost pixel. An underline is drawn over glyph
                    // and box alike, in the cell's foreground colour.
                    const bool on = underline || (glyph ? ((mask >> x) & 1u) != 0 : box && box_pixel(k, x));
                    px[x] = on ? fg : bg;
                }
            }
        }
    }
}

}  // namespace velmar_ui::termdraw
