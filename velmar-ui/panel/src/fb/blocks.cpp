#include "velmar_ui/panel/blocks.h"

#include <bit>

namespace velmar_ui::fb {

void Blocks::reset(std::uint32_t w, std::uint32_t h, bool set) {
    cols = (w + 7) / 8;
    rows = (h + 7) / 8;
    const std::size_t n = std::size_t{cols} * rows;
    bits.assign((n + 63) / 64, 0);
    if (!set) return;
    for (std::size_t i = 0; i < n / 64; ++i) bits[i] = ~std::uint64_t{0};
    if (n % 64) bits[n / 64] = (std::uint64_t{1} << (n % 64)) - 1;
}

Rect Blocks::span(std::uint32_t w, std::uint32_t h) const noexcept {
    std::uint32_t c0 = cols, c1 = 0, r0 = rows, r1 = 0;
    for (std::size_t word = 0; word < bits.size(); ++word) {
        for (std::uint64_t b = bits[word]; b; b &= b - 1) {
            const std::size_t i = word * 64 + static_cast<std::size_t>(std::countr_zero(b));
            const auto col = static_cast<std::uint32_t>(i % cols), row = static_cast<std::uint32_t>(i / cols);
            c0 = std::min(c0, col);
            c1 = std::max(c1, col + 1);
            r0 = std::min(r0, row);
            r1 = std::max(r1, row + 1);
        }
    }
    if (c1 <= c0 || r1 <= r0) return {};
    const std::uint32_t x = c0 * 8, y = r0 * 8;
    if (x >= w || y >= h) return {};
    return {x, y, std::min(c1 * 8, w) - x, std::min(r1 * 8, h) - y};
}

void Blocks::add(const Blocks& other) noexcept {
    if (other.cols != cols || other.rows != rows) return;
    for (std::size_t i = 0; i < bits.size() && i < other.bits.size(); ++i) bits[i] |= other.bits[i];
}

}  // namespace velmar_ui::fb
