// Which blocks of 8 x 8 pixels of a rectangle a blit writes: the quarter
// turns skip the rest (Paint::rect_blocks).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "velmar_ui/panel/fb_rotation.h"

namespace velmar_ui::fb {

// Which blocks of 8 x 8 pixels of a rectangle hold something: a bit for
// each block, `cols` blocks to a row of blocks, block (0, 0) at the
// rectangle's corner. The last column and row of blocks may be narrower.
// Each row of blocks starts a word of its own (`row_words` of them), so
// that a row can be filled a word at a time.
struct Blocks {
    std::uint32_t cols = 0, rows = 0, row_words = 0;
    std::vector<std::uint64_t> bits;

    // Every block of a w x h rectangle clear (or set).
    void reset(std::uint32_t w, std::uint32_t h, bool set = false);
    void clear() noexcept {
        cols = rows = row_words = 0;
        bits.clear();
    }
    bool empty() const noexcept { return bits.empty(); }
    // The words of a row of blocks: block col is bit col % 64 of word col / 64.
    std::uint64_t* row(std::uint32_t r) noexcept { return bits.data() + std::size_t{r} * row_words; }
    bool test(std::uint32_t col, std::uint32_t r) const noexcept {
        return bits[std::size_t{r} * row_words + col / 64] >> (col % 64) & 1;
    }
    void set(std::uint32_t col, std::uint32_t r) noexcept { row(r)[col / 64] |= std::uint64_t{1} << (col % 64); }
    // Whether any block under the 8 x 8 square at (x, y) of the rectangle
    // is set (the square may straddle four).
    bool under(std::uint32_t x, std::uint32_t y) const noexcept {
        const std::uint32_t c0 = x / 8, r0 = y / 8;
        const std::uint32_t c1 = std::min((x + 7) / 8, cols - 1), r1 = std::min((y + 7) / 8, rows - 1);
        return test(c0, r0) || test(c1, r0) || test(c0, r1) || test(c1, r1);
    }
    // The rectangle's part the set blocks span, in its own coordinates,
    // clipped to w x h; empty when none is set.
    Rect span(std::uint32_t w, std::uint32_t h) const noexcept;
    // Whether this is a record of a w x h rectangle, every word there.
    bool shaped(std::uint32_t w, std::uint32_t h) const noexcept {
        return cols == (w + 7) / 8 && rows == (h + 7) / 8 && row_words == (cols + 63) / 64 &&
               bits.size() == std::size_t{rows} * row_words;
    }
    // Sets every block set in `other`, of the same shape.
    void add(const Blocks& other) noexcept;
};

}  // namespace velmar_ui::fb
