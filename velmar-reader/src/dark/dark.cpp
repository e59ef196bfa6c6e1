/*
 * Inverts the grey bytes inside the picture boxes, row by row, and each byte only once even where
 * boxes overlap, since a second inversion would undo the first. A cursor moves right along each
 * row, and what lies left of it is finished.
 */
#include "dark/dark.h"

#include <algorithm>
#include <limits>

namespace velmar_reader::dark {

namespace {

std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b) {
    // A box whose far edge passes 32 bits would wrap to a small number and be skipped; capped, it
    // simply runs off the edge.
    const std::uint64_t s = std::uint64_t{a} + b;
    return s > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(s);
}

}  // namespace

void preserve_pictures(std::span<std::uint8_t> grey, std::uint32_t stride,
                       const std::vector<velmar_ui::geom::Rect>& pictures) {
    if (stride == 0 || pictures.empty()) return;
    // Bytes after the last full row are left alone.
    const std::uint64_t rows = grey.size() / stride;
    for (std::uint64_t row = 0; row < rows; ++row) {
        std::uint32_t cursor = 0;
        while (cursor < stride) {
            // The span that starts leftmost among the boxes still reaching
            // past the cursor; the earlier box wins a tie.
            const velmar_ui::geom::Rect* best = nullptr;
            std::uint32_t best_start = 0;
            for (const auto& b : pictures) {
                if (b.height == 0 || b.x >= stride) continue;
                if (row < b.y || row >= saturating_add(b.y, b.height)) continue;
                if (saturating_add(b.x, b.width) <= cursor) continue;
                const std::uint32_t start = std::max(cursor, b.x);
                if (!best || start < best_start) {
                    best = &b;
                    best_start = start;
                }
            }
            if (!best) break;
            const std::uint32_t end = std::min(stride, saturating_add(best->x, best->width));
            std::uint8_t* p = grey.data() + row * stride;
            for (std::uint32_t c = best_start; c < end; ++c) p[c] = static_cast<std::uint8_t>(255 - p[c]);
            // Boxes covering columns 0 to 5 and 4 to 7 give the spans 0 to 5 and then 6 to 7.
            cursor = end;
        }
    }
}

}  // namespace velmar_reader::dark
