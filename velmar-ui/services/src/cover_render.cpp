/*
 * Scales an 8-bit grey picture by bilinear sampling and, in the same pass, rounds each pixel to
 * one of sixteen greys, the multiples of 17. What rounding loses is spread with Floyd-Steinberg
 * weights, and rows run alternately left to right and right to left so the errors do not drift to
 * one side. An empty result stands both for sizes that do not fit and for giving up.
 */
#include "velmar_ui/services/cover_render.h"

#include <algorithm>
#include <cmath>

namespace velmar_ui::cover_render {

std::vector<std::uint8_t> render(std::span<const std::uint8_t> source, std::uint32_t source_width,
                                 std::uint32_t source_height, std::uint32_t width, std::uint32_t height) {
    return render(source, source_width, source_height, width, height, [] { return false; });
}

std::vector<std::uint8_t> render(std::span<const std::uint8_t> source, std::uint32_t source_width,
                                 std::uint32_t source_height, std::uint32_t width, std::uint32_t height,
                                 const std::function<bool()>& give_up) {
    if (source_width == 0 || source_height == 0 || width == 0 || height == 0) return {};
    if (source.size() != std::size_t(source_width) * source_height) return {};

    std::vector<std::uint8_t> out(std::size_t(width) * height, 0);
    // Two rows of errors with a guard cell at each end: column x lives at x + 1.
    std::vector<float> current(std::size_t(width) + 2, 0.0f);
    std::vector<float> below(std::size_t(width) + 2, 0.0f);
    const float sw = static_cast<float>(source_width);
    const float sh = static_cast<float>(source_height);
    auto s = [&](std::uint32_t y, std::uint32_t x) {
        return static_cast<float>(source[std::size_t(y) * source_width + x]);
    };

    for (std::uint32_t y = 0; y < height; ++y) {
        // Asked once per output row; the rows already done are thrown away.
        if (give_up()) return {};
        // Maps pixel centres, not corners: 4 source rows onto 2 put output row 0 at 0.5 * 4 / 2 -
        // 0.5 = 0.5, midway between rows 0 and 1. The clamp matters when enlarging, where the
        // first centre falls below 0.
        const float sy =
            std::clamp((static_cast<float>(y) + 0.5f) * sh / static_cast<float>(height) - 0.5f, 0.0f, sh - 1.0f);
        const auto y0 = static_cast<std::uint32_t>(sy);
        const std::uint32_t y1 = std::min(y0 + 1, source_height - 1);
        const float fy = sy - static_cast<float>(y0);
        const bool forward = y % 2 == 0;
        for (std::uint32_t i = 0; i < width; ++i) {
            const std::uint32_t x = forward ? i : width - 1 - i;
            const float sx =
                std::clamp((static_cast<float>(x) + 0.5f) * sw / static_cast<float>(width) - 0.5f, 0.0f, sw - 1.0f);
            const auto x0 = static_cast<std::uint32_t>(sx);
            const std::uint32_t x1 = std::min(x0 + 1, source_width - 1);
            const float fx = sx - static_cast<float>(x0);
            const float top = s(y0, x0) + fx * (s(y0, x1) - s(y0, x0));
            const float bottom = s(y1, x0) + fx * (s(y1, x1) - s(y1, x0));
            const std::size_t cell = std::size_t(x) + 1;
            const float value = std::clamp(fy * bottom + (1.0f - fy) * top + current[cell], 0.0f, 255.0f);
            // A value of 100 gives 100 / 17 = 5.88, so level 102 and an error of -2, of which
            // -0.875 goes to the next pixel.
            const float level = std::clamp(std::round(value / 17.0f) * 17.0f, 0.0f, 255.0f);
            out[std::size_t(y) * width + x] = static_cast<std::uint8_t>(level);
            const float e = value - level;
            // Ahead on this row, then behind, below and ahead on the next.
            const std::size_t ahead = forward ? cell + 1 : cell - 1;
            const std::size_t behind = forward ? cell - 1 : cell + 1;
            current[ahead] += e * (7 * 0.0625f);
            below[behind] += e * (3 * 0.0625f);
            below[cell] += e * (5 * 0.0625f);
            below[ahead] += e * 0.0625f;
        }
        // Cleared before the swap, because the next row adds to `below` and must find zeros there.
        std::fill(current.begin(), current.end(), 0.0f);
        std::swap(current, below);
    }
    return out;
}

}  // namespace velmar_ui::cover_render
