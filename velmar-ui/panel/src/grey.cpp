/*
 * Turns 8-bit grey into the sixteen levels 0, 17, 34 and so on up to 255. Photos get an ordered
 * dither, a small offset per pixel before rounding, while the body pass rounds plainly and steps
 * around the photo rectangles it is given. Both work in place through look-up tables, and a pixel
 * already on a level keeps it in either pass. Two helpers count the levels in an image and widen
 * grey to RGB.
 */
#include "velmar_ui/panel/grey.h"

#include <algorithm>

namespace velmar_ui::grey {
namespace {

constexpr std::array<std::uint8_t, 256> make_nearest() {
    // The + 8 makes the division round to the nearest multiple of 17 instead of down: 8 gives 16 /
    // 17 = 0, 9 gives 17 / 17 = 1 and so 17, and 255 gives 263 / 17 = 15 and so 255.
    std::array<std::uint8_t, 256> t{};
    for (unsigned v = 0; v < 256; ++v) t[v] = static_cast<std::uint8_t>((v + 8) / 17 * 17);
    return t;
}

constexpr std::array<std::array<std::uint8_t, 8>, 8> kBayer8{{
    {0, 32, 8, 40, 2, 34, 10, 42},
    {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38},
    {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},
    {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37},
    {63, 31, 55, 23, 61, 29, 53, 21},
}};

// Scales the ranks 0..63 to offsets -8..8: 63 gives 1071 / 64 - 8 = 8. A wider range would index
// past the ends of kShifted.
constexpr std::array<std::array<std::int8_t, 8>, 8> make_offsets() {
    std::array<std::array<std::int8_t, 8>, 8> d{};
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) d[r][c] = static_cast<std::int8_t>(kBayer8[r][c] * 17 / 64 - 8);
    return d;
}

// value + offset clamped to 0..255, then rounded, as one look-up: the index
// is value + offset + 8, which runs from 0 to 271.
constexpr std::array<std::uint8_t, 272> make_shifted() {
    std::array<std::uint8_t, 272> t{};
    for (int i = 0; i < 272; ++i) {
        int v = std::clamp(i - 8, 0, 255);
        t[i] = static_cast<std::uint8_t>((v + 8) / 17 * 17);
    }
    return t;
}

constexpr auto kShifted = make_shifted();

void round_run(std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = kNearestLevel[p[i]];
}

}  // namespace

const std::array<std::uint8_t, 256> kNearestLevel = make_nearest();
const std::array<std::array<std::int8_t, 8>, 8> kDitherOffset = make_offsets();

// The pattern is indexed by image row and column, not by the place in the rectangle, so
// neighbouring photos share one grid. Grey 100 becomes 85 at offset -8 and 102 at offset 8.
void dither_photo(std::uint8_t* image, std::size_t length, std::size_t stride, fb::Rect rect) {
    if (stride == 0 || rect.x >= stride || rect.w == 0 || rect.h == 0) return;
    const std::size_t w = std::min<std::size_t>(rect.w, stride - rect.x);
    for (std::size_t i = 0; i < rect.h; ++i) {
        const std::size_t r = std::size_t{rect.y} + i;
        const std::size_t start = r * stride + rect.x;
        // The first row that does not fit in full ends the work; the rows above it stay dithered.
        if (start + w > length) break;
        const auto& row_offsets = kDitherOffset[r % 8];
        std::uint8_t* p = image + start;
        for (std::size_t j = 0; j < w; ++j) {
            const std::size_t c = rect.x + j;
            p[j] = kShifted[p[j] + row_offsets[c % 8] + 8];
        }
    }
}

void quantise_body_outside(std::uint8_t* image, std::size_t length, std::size_t stride,
                           std::span<const fb::Rect> photos) {
    if (stride == 0) return;
    if (photos.empty()) {
        round_run(image, length);
        return;
    }
    // The spans array holds 64, so pixels of any later rectangle are rounded like the body.
    const std::size_t considered = std::min<std::size_t>(photos.size(), 64);
    const std::size_t rows = length / stride;
    struct Span {
        std::size_t start, end;
    };
    std::array<Span, 64> spans;
    for (std::size_t row = 0; row < rows; ++row) {
        std::size_t n = 0;
        for (std::size_t k = 0; k < considered; ++k) {
            const fb::Rect& p = photos[k];
            if (p.w == 0 || p.h == 0 || p.x >= stride) continue;
            if (row < p.y || row >= std::uint64_t{p.y} + p.h) continue;
            spans[n++] = {p.x, std::min<std::size_t>(std::size_t{p.x} + p.w, stride)};
        }
        std::sort(spans.begin(), spans.begin() + n, [](const Span& a, const Span& b) { return a.start < b.start; });
        std::uint8_t* line = image + row * stride;
        std::size_t at = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (spans[k].start > at) round_run(line + at, spans[k].start - at);
            // Spans may overlap: after 10..50, a span 20..30 must not pull the position back to
            // 30.
            at = std::max(at, spans[k].end);
        }
        if (at < stride) round_run(line + at, stride - at);
    }
    round_run(image + rows * stride, length - rows * stride);
}

std::pair<std::uint32_t, std::uint32_t> levels(std::span<const std::uint8_t> image) {
    std::array<std::size_t, 256> count{};
    for (std::uint8_t v : image) ++count[v];
    // At least 1, or images under 2000 pixels would count empty bins as common.
    const std::size_t floor = std::max<std::size_t>(image.size() / 2000, 1);
    std::uint32_t used = 0, common = 0;
    for (std::size_t c : count) {
        if (c > 0) ++used;
        if (c >= floor) ++common;
    }
    return {used, common};
}

std::vector<std::uint8_t> rgb_bytes(std::span<const std::uint8_t> grey, std::uint32_t width, std::uint32_t height) {
    const std::size_t pixels = std::size_t{width} * height;
    std::vector<std::uint8_t> out(pixels * 3, 0);
    const std::size_t n = std::min(pixels, grey.size());
    for (std::size_t i = 0; i < n; ++i) out[3 * i] = out[3 * i + 1] = out[3 * i + 2] = grey[i];
    return out;
}

}  // namespace velmar_ui::grey
