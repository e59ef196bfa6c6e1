/*
 * Keeps one bit for each 8x8 pixel block of a rectangle, packed into 64-bit words row by row, with
 * the lowest bit leftmost. reset fixes the shape, add merges two records of equal shape, and span
 * turns the set bits into a bounding rectangle in pixels.
 */
#include "velmar_ui/panel/blocks.h"

#include <bit>

namespace velmar_ui::fb {

void Blocks::reset(std::uint32_t w, std::uint32_t h, bool set) {
    cols = (w + 7) / 8;
    rows = (h + 7) / 8;
    row_words = (cols + 63) / 64;
    bits.assign(std::size_t{rows} * row_words, 0);
    if (!set) return;
    for (std::uint32_t r = 0; r < rows; ++r) {
        std::uint64_t* words = row(r);
        for (std::uint32_t c = 0; c < cols / 64; ++c) words[c] = ~std::uint64_t{0};
        // Bits past the last column stay clear, since span would count them. At w = 1264 there are
        // 158 columns, so the third word gets its low 30 bits.
        if (cols % 64) words[cols / 64] = (std::uint64_t{1} << (cols % 64)) - 1;
    }
}

Rect Blocks::span(std::uint32_t w, std::uint32_t h) const noexcept {
    std::uint32_t c0 = cols, c1 = 0, r0 = rows, r1 = 0;
    for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint64_t* words = bits.data() + std::size_t{r} * row_words;
        for (std::uint32_t k = 0; k < row_words; ++k) {
            if (!words[k]) continue;
            r0 = std::min(r0, r);
            r1 = r + 1;
            c0 = std::min(c0, k * 64 + static_cast<std::uint32_t>(std::countr_zero(words[k])));
            c1 = std::max(c1, k * 64 + 64 - static_cast<std::uint32_t>(std::countl_zero(words[k])));
        }
    }
    if (c1 <= c0 || r1 <= r0) return {};
    const std::uint32_t x = c0 * 8, y = r0 * 8;
    if (x >= w || y >= h) return {};
    // An edge block can reach past the rectangle, so the far sides are cut to w and h.
    return {x, y, std::min(c1 * 8, w) - x, std::min(r1 * 8, h) - y};
}

void Blocks::add(const Blocks& other) noexcept {
    if (other.cols != cols || other.rows != rows) return;
    for (std::size_t i = 0; i < bits.size() && i < other.bits.size(); ++i) bits[i] |= other.bits[i];
}

}  // namespace velmar_ui::fb
