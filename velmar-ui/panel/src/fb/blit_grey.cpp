// Quarter turns of a page of grey bytes (the reader's page at panel
// levels) onto 16- and 32-bit panels, block by block on the grid the
// frame's quarter turns walk (blit_quarter.cpp): a block all paper is
// written white or left alone as the caller's blocks say, any other
// rounded to its level and turned, and the blocks inked and written are
// told back.
#include <algorithm>
#include <cstring>

#include "blit_parts.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using namespace blit;

// Grey quarter turns work on bytes: sixteen to a vector, two logical
// columns of an 8 x 8 block.
typedef std::uint8_t V16b __attribute__((vector_size(16)));

// The level of sixteen greys as an index k, grey::kNearestLevel being 17 k
// ((g + 8) / 17): g = 16 h + l lies nearest to level h unless l is more
// than 8 below h (then h - 1) or above it (h + 1). Comparisons are -1 where
// true.
[[gnu::always_inline]] inline V16b level_index(V16b g) {
    const V16b h = g >> 4, l = g & 15;
    return h - reinterpret_cast<V16b>(l > h + 8) + reinterpret_cast<V16b>(l + 8 < h);
}

// What put8 stores for each level: the bytes of its 32-bit pixel (blue and
// red, green) and of its RGB565 one (low, high).
struct LevelBytes {
    alignas(16) std::uint8_t red_blue[16], green[16], low[16], high[16];
};
constexpr LevelBytes kLevelBytes = [] {
    LevelBytes t{};
    for (int k = 0; k < 16; ++k) {
        const std::uint32_t q = 17u * static_cast<std::uint32_t>(k);
        const auto p = static_cast<std::uint16_t>(((q >> 3) << 11) | ((q >> 2) << 5) | (q >> 3));
        t.red_blue[k] = static_cast<std::uint8_t>(b8(p));
        t.green[k] = static_cast<std::uint8_t>(g8(p));
        t.low[k] = static_cast<std::uint8_t>(p & 0xFF);
        t.high[k] = static_cast<std::uint8_t>(p >> 8);
    }
    return t;
}();

[[gnu::always_inline]] inline V16b load16(const std::uint8_t (&bytes)[16]) {
    V16b v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// The interleaving orders: bytes of the first halves of two vectors (and of
// the second halves), pairs of bytes, fours of bytes.
constexpr V16b kBytesLo{0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23};
constexpr V16b kBytesHi{8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31};
constexpr V16b kPairsLo{0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20, 21, 6, 7, 22, 23};
constexpr V16b kPairsHi{8, 9, 24, 25, 10, 11, 26, 27, 12, 13, 28, 29, 14, 15, 30, 31};
constexpr V16b kFoursLo{0, 1, 2, 3, 16, 17, 18, 19, 4, 5, 6, 7, 20, 21, 22, 23};
constexpr V16b kFoursHi{8, 9, 10, 11, 24, 25, 26, 27, 12, 13, 14, 15, 28, 29, 30, 31};

// Eight 32-bit pixels, B, G, R and 0xFF, from the half of rb and g that
// `half` takes: pairs of blue and green, pairs of red and 0xFF, then the
// pairs' pairs.
[[gnu::always_inline]] inline void put_column32(const V16b& rb, const V16b& g, const V16b& half, std::uint8_t* at) {
    const V16b ff = V16b{} + 0xFF;
    const V16b bg = __builtin_shuffle(rb, g, half), ra = __builtin_shuffle(rb, ff, half);
    const V16b p0 = __builtin_shuffle(bg, ra, kPairsLo), p1 = __builtin_shuffle(bg, ra, kPairsHi);
    std::memcpy(at, &p0, sizeof p0);
    std::memcpy(at + sizeof p0, &p1, sizeof p1);
}

// Two logical columns (eight levels each, in panel order) as the panel holds
// them, the first at `first`, the second at `second`.
template <int Bytes>
[[gnu::always_inline]] inline void put_levels(V16b k, std::uint8_t* first, std::uint8_t* second) {
    if constexpr (Bytes == 2) {
        const V16b low = __builtin_shuffle(load16(kLevelBytes.low), k),
                   high = __builtin_shuffle(load16(kLevelBytes.high), k);
        const V16b a = __builtin_shuffle(low, high, kBytesLo), b = __builtin_shuffle(low, high, kBytesHi);
        std::memcpy(first, &a, sizeof a);
        std::memcpy(second, &b, sizeof b);
    } else {
        const V16b rb = __builtin_shuffle(load16(kLevelBytes.red_blue), k),
                   g = __builtin_shuffle(load16(kLevelBytes.green), k);
        put_column32(rb, g, kBytesLo, first);
        put_column32(rb, g, kBytesHi, second);
    }
}

// Where a grey quarter turn reads and which of its blocks it writes.
struct GreyJob {
    std::uint32_t xres, yres, line;
    const std::uint8_t* src;  // at logical (dx, dy)
    std::size_t stride;
    std::uint32_t dx, dy, w, h;
    const Blocks* shown;  // none: every block
    Blocks* ink;          // reset to the rectangle's shape
    Blocks* written;      // likewise
};

// The quarter turn of quarter_body from grey bytes, block by block on the
// same grid: a block of paper that `shown` does not name is left alone, one
// of paper it names is written white, any other rounded and turned.
template <int Bytes, bool Cw90>
[[gnu::always_inline]] inline void grey_quarter_body(const GreyJob& j, std::uint8_t* map) {
    const std::uint8_t* const src = j.src;
    const std::size_t stride = j.stride, line = j.line;
    const std::uint32_t dx = j.dx, dy = j.dy, xres = j.xres, yres = j.yres;
    const std::uint32_t last_x = dx + j.w - 8, last_y = dy + j.h - 8;
    const std::uint32_t strips = (j.w + 7) / 8, blocks = (j.h + 7) / 8;
    const Blocks* const shown = j.shown;
    Blocks& ink = *j.ink;
    Blocks& written = *j.written;
    for (std::uint32_t n = 0; n < strips; ++n) {
        const std::uint32_t lx0 = std::min(dx + 8 * n, last_x);
        for (std::uint32_t m = 0; m < blocks; ++m) {
            // Panel rows filled from the left, as quarter_body walks them.
            const std::uint32_t row = Cw90 ? blocks - 1 - m : m;
            const std::uint32_t ly0 = std::min(dy + 8 * row, last_y);
            const std::uint8_t* s = src + std::size_t{ly0 - dy} * stride + (lx0 - dx);
            std::uint64_t g[8];
            std::uint64_t all = ~std::uint64_t{0};
#pragma GCC unroll 8
            for (std::uint32_t k = 0; k < 8; ++k) {
                std::memcpy(&g[k], s + std::size_t{k} * stride, sizeof g[k]);
                all &= g[k];
            }
            const bool paper = all == ~std::uint64_t{0};
            if (!paper) {
                ink.set(n, row);
            } else if (shown) {
                // A block of the grid is its own bit; only a ragged one,
                // shifted back, may lie under two or four.
                const bool edge = (n + 1 == strips && j.w % 8) || (row + 1 == blocks && j.h % 8);
                if (!(edge ? shown->under(lx0 - dx, ly0 - dy) : shown->test(n, row))) continue;
            }
            written.set(n, row);
            std::uint8_t* at = Cw90 ? map + std::size_t{lx0} * line + std::size_t{xres - 8 - ly0} * Bytes
                                    : map + std::size_t{yres - 8 - lx0} * line + std::size_t{ly0} * Bytes;
            if (paper) {
                // White is every bit set at 16 and at 32 bits.
#pragma GCC unroll 8
                for (std::uint32_t c = 0; c < 8; ++c) std::memset(at + c * line, 0xFF, 8 * Bytes);
                continue;
            }
            // The rows in panel order (bottom up under Cw90), two to a
            // vector, transposed by interleaving bytes, pairs and fours:
            // then each vector holds two logical columns.
            V16b t[4];
#pragma GCC unroll 4
            for (std::uint32_t i = 0; i < 4; ++i) {
                const std::uint64_t pair[2] = {g[Cw90 ? 7 - 2 * i : 2 * i], g[Cw90 ? 6 - 2 * i : 2 * i + 1]};
                V16b two;
                std::memcpy(&two, pair, sizeof two);
                t[i] = __builtin_shuffle(two, V16b{0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15});
            }
            const V16b u0 = __builtin_shuffle(t[0], t[1], kPairsLo), u1 = __builtin_shuffle(t[0], t[1], kPairsHi);
            const V16b u2 = __builtin_shuffle(t[2], t[3], kPairsLo), u3 = __builtin_shuffle(t[2], t[3], kPairsHi);
            const V16b cols[4] = {__builtin_shuffle(u0, u2, kFoursLo), __builtin_shuffle(u0, u2, kFoursHi),
                                  __builtin_shuffle(u1, u3, kFoursLo), __builtin_shuffle(u1, u3, kFoursHi)};
            // Logical column c lands on panel row c (Cw90) or 7 - c.
#pragma GCC unroll 4
            for (std::uint32_t i = 0; i < 4; ++i) {
                const std::uint32_t c = 2 * i;
                put_levels<Bytes>(level_index(cols[i]), at + std::size_t{Cw90 ? c : 7 - c} * line,
                                  at + std::size_t{Cw90 ? c + 1 : 6 - c} * line);
            }
        }
    }
}

template <int Bytes, bool Cw90>
void grey_quarter_base(const GreyJob& j, std::uint8_t* map) {
    grey_quarter_body<Bytes, Cw90>(j, map);
}

#if defined(__x86_64__)
// As quarter_avx2: the baseline has no shuffle of bytes by index, and
// without one the levels' bytes are looked up a byte at a time.
template <int Bytes, bool Cw90>
__attribute__((target("avx2"))) void grey_quarter_avx2(const GreyJob& j, std::uint8_t* map) {
    grey_quarter_body<Bytes, Cw90>(j, map);
}
#endif

template <int Bytes, bool Cw90>
void grey_quarter(const GreyJob& j, std::uint8_t* map) {
#if defined(__x86_64__)
    if (wide_vectors()) return grey_quarter_avx2<Bytes, Cw90>(j, map);
#endif
    grey_quarter_base<Bytes, Cw90>(j, map);
}

}  // namespace

bool Framebuffer::blit_grey_quarter(const std::uint8_t* grey, std::size_t stride, std::uint32_t x, std::uint32_t y,
                                    std::uint32_t w, std::uint32_t h, const Blocks* shown, Blocks& ink,
                                    Blocks& written) {
    const std::uint32_t bytes = quarter_bytes(layout(), map_len_, x, y, w, h);
    if (!bytes || !map_ || stride < x + std::size_t{w}) return false;
    ink.reset(w, h);
    written.reset(w, h);
    const GreyJob j{.xres = xres_,
                    .yres = yres_,
                    .line = line_length_,
                    .src = grey + std::size_t{y} * stride + x,
                    .stride = stride,
                    .dx = x,
                    .dy = y,
                    .w = w,
                    .h = h,
                    .shown = shown,
                    .ink = &ink,
                    .written = &written};
    switch (bytes * 2 + (rotation_ == Rotation::Cw90)) {
        case 4:
            grey_quarter<2, false>(j, map_);
            break;
        case 5:
            grey_quarter<2, true>(j, map_);
            break;
        case 8:
            grey_quarter<4, false>(j, map_);
            break;
        default:
            grey_quarter<4, true>(j, map_);
            break;
    }
    return true;
}

}  // namespace velmar_ui::fb
