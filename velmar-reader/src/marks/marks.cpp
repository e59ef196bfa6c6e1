/*
 * Changes the grey page in place. paint checks the bitmap's size, sends each op to invert or wash
 * in order, and folds the corner last so that it lies on top. The drawing functions repeat the
 * size check because they can also be called alone, and boxes are cut to the page before a pixel
 * is indexed.
 */
#include "marks/marks.h"

#include <algorithm>
#include <optional>

namespace velmar_reader::marks {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

// The product is taken in 64 bits: 65536 x 65536 would wrap to 0 in 32 bits and let an empty
// bitmap pass.
bool fits(std::span<std::uint8_t> bitmap, u32 width, u32 height) {
    return width != 0 && height != 0 && bitmap.size() >= u64{width} * height;
}

struct Span {
    u32 x0, x1, y0, y1;
};

// The box cut to the bitmap; empty when nothing of it lies inside.
std::optional<Span> clip(u32 width, u32 height, const Rect& b) {
    const u32 x0 = std::min(b.x, width);
    // The sum is widened so that a box near the 32-bit limit cannot wrap to a small right edge. On
    // a page 100 wide, x 90 with width 20 gives columns 90 to 99.
    const u32 x1 = static_cast<u32>(std::min<u64>(u64{b.x} + b.width, width));
    // Left uncut: a box starting below the page has y0 >= y1 and is dropped by the next test.
    const u32 y0 = b.y;
    const u32 y1 = static_cast<u32>(std::min<u64>(u64{b.y} + b.height, height));
    if (x0 >= x1 || y0 >= y1) return std::nullopt;
    return Span{x0, x1, y0, y1};
}

// Picks the nearest level; 164 lies 18 from both 146 and 182 and becomes 146.
std::uint8_t snap(u32 v) {
    static constexpr u32 levels[] = {0, 36, 73, 109, 146, 182, 219, 255};
    u32 best = 0;
    u32 best_gap = 256;
    for (u32 l : levels) {
        const u32 gap = v > l ? v - l : l - v;
        // Equally near: the darker (earlier) level stays.
        if (gap < best_gap) {
            best = l;
            best_gap = gap;
        }
    }
    return static_cast<std::uint8_t>(best);
}

}  // namespace

void invert(std::span<std::uint8_t> bitmap, u32 width, u32 height, const Rect& box) {
    if (!fits(bitmap, width, height)) return;
    const auto s = clip(width, height, box);
    if (!s) return;
    for (u32 r = s->y0; r < s->y1; ++r)
        for (u32 c = s->x0; c < s->x1; ++c) {
            auto& p = bitmap[u64{r} * width + c];
            // Inverting twice restores the pixel, so overlapping selection boxes cancel out where
            // they meet.
            p = static_cast<std::uint8_t>(255 - p);
        }
}

void wash(std::span<std::uint8_t> bitmap, u32 width, u32 height, const Rect& box) {
    if (!fits(bitmap, width, height)) return;
    const auto s = clip(width, height, box);
    if (!s) return;
    for (u32 r = s->y0; r < s->y1; ++r) {
        // Of every three rows the first two take their light dot in column 1 and the third in
        // column 2, counted from the page's origin, so neighbouring boxes share one pattern.
        const u32 lattice = r % 3 == 2 ? 2 : 1;
        for (u32 c = s->x0; c < s->x1; ++c) {
            auto& p = bitmap[u64{r} * width + c];
            const u32 factor = c % 3 == lattice ? 219 : 182;
            // factor x value / 255, rounded, without a division.
            const u32 v = static_cast<u32>(((u64{factor} * p + 127) * 32897) >> 23);
            // Washes add up: paper at 255 becomes 182, and a second wash at the same factor gives
            // 130, snapped to 146.
            p = snap(v);
        }
    }
}

// The corner is a black triangle: 115 x 78 = 8970 is its slanted edge, from 115 columns in on row
// 0 to the right edge on row 78.
void dog_ear(std::span<std::uint8_t> bitmap, u32 width, u32 height) {
    if (!fits(bitmap, width, height) || width < 115 || height < 109) return;
    auto put = [&](u32 row, std::int64_t column) {
        // Points off the page are dropped; at width 115, dx = 115 gives column -1.
        if (row < height && column >= 0 && column < width) bitmap[u64{row} * width + static_cast<u64>(column)] = 0;
    };
    const std::int64_t right = std::int64_t{width} - 1;
    // The folded corner.
    for (std::int64_t row = 0; row <= 78; ++row)
        for (std::int64_t dx = 0; dx <= 115; ++dx)
            if (115 * row + 78 * dx <= 8970) put(static_cast<u32>(row), right - dx);
    // The tab.
    const std::int64_t last_row = std::min<std::int64_t>(height, 110) - 1;
    for (std::int64_t row = 78; row <= last_row; ++row)
        for (std::int64_t dx = 0; dx <= 79; ++dx) {
            const std::int64_t a = 58 * row - 31 * dx - 4524;
            const std::int64_t b = 21 * row + 8 * dx - 2753;
            const std::int64_t c = 23 * dx - 79 * row + 6162;
            // A pixel is inside when the three edge tests agree in sign. The triangle's corners,
            // as (dx, row), are (0, 78), (58, 109) and (79, 101).
            if ((a >= 0 && b >= 0 && c >= 0) || (a <= 0 && b <= 0 && c <= 0)) put(static_cast<u32>(row), right - dx);
        }
    // The stroke from the corner's fold down to the tab.
    for (std::int64_t d = 0; d <= 100 && d < height; ++d) {
        // The stroke is two pixels wide and drifts from width - 116 to width - 81 over 101 rows.
        // Only at width 115 does it start at -1, for rows 0 to 2, where column 0 is drawn instead.
        const std::int64_t col = std::int64_t{width} - 116 + (36 * d) / 101;
        if (col < 0) {
            put(static_cast<u32>(d), 0);
        } else {
            put(static_cast<u32>(d), col);
            put(static_cast<u32>(d), col + 1);
        }
    }
}

void paint(std::span<std::uint8_t> bitmap, u32 width, u32 height, const std::vector<PageOp>& ops, bool bookmark) {
    if (!fits(bitmap, width, height)) return;
    for (const PageOp& op : ops) {
        if (op.style == PageOp::Invert)
            invert(bitmap, width, height, op.box);
        else
            wash(bitmap, width, height, op.box);
    }
    if (bookmark) dog_ear(bitmap, width, height);
}

}  // namespace velmar_reader::marks
