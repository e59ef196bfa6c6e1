// Quarter turns straight from the frame to the panel (16- and 32-bit
// panels, 8-bit grey ones), 8 x 8 blocks at a time, transposed in
// registers and shaded on the way; built twice on x86-64, for the baseline
// vectors the devices' NEON has and for AVX2, chosen at run time.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

#include "blit_parts.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using twotone::Quantise;
using namespace blit;

// Quarter turns straight from the source to the panel. The logical picture
// is cut into strips of eight columns, which are eight panel rows, and each
// strip is walked in 8 x 8 blocks in the order that fills those rows from
// the left: every block is loaded from eight source rows, shaded, transposed
// in registers and stored as eight 8-pixel stretches of panel rows. Eight
// panel rows written front to back suit write combining and the
// prefetchers, and few pages are in flight at a time (a source row is
// close to a page); the source lines a strip leaves partly unread are
// still in L2 when the next strips come for them. A ragged last strip or
// block is done again shifted back over its neighbour, which lands the
// same bytes on the same pixels.
typedef std::uint8_t V8b __attribute__((vector_size(8)));
typedef std::int16_t S8 __attribute__((vector_size(16)));

// Sixteen pixels, two rows of eight, for the grey levels of the AVX2 build
// (without AVX, GCC lowers these badly: the baseline build keeps to V8).
// Passed by reference only: by value they would change the ABI between the
// two builds.
typedef std::uint16_t V16 __attribute__((vector_size(32)));
typedef std::int16_t S16 __attribute__((vector_size(32)));

// The factors of the channel widening and the luma weights. They reach the
// arithmetic through an empty asm so that GCC multiplies: with the factors
// in sight it spells every vector multiply out as a chain of shifts and
// adds, several times the instructions.
template <class V>
struct Factors {
    V k1053, k259, k77, k150, k29;
};
template <class V>
[[gnu::always_inline]] inline void set_factors(Factors<V>& f) {
    f = {V{} + 1053, V{} + 259, V{} + 77, V{} + 150, V{} + 29};
    asm("" : "+m"(f));
}

// Pixels' channels widened to 8 bits as r8, g8 and b8 do (n * 255 / max,
// rounded down), in 16-bit lanes.
template <class V>
struct Channels {
    V r, g, b;
};
template <class V>
[[gnu::always_inline]] inline void widen(const Factors<V>& f, const V& p, Channels<V>& c) {
    c.r = ((p >> 11) * f.k1053) >> 7;
    c.g = (((p >> 5) & 63) * f.k259 + 3) >> 6;
    c.b = ((p & 31) * f.k1053) >> 7;
}

// The grey byte of each pixel, the same as luma8() holds for it.
template <class V>
[[gnu::always_inline]] inline void luma_of(const Factors<V>& f, const V& p, V& grey) {
    Channels<V> c;
    widen(f, p, c);
    grey = (c.r * f.k77 + c.g * f.k150 + c.b * f.k29) >> 8;
}

// The ordered thresholds 16 M + 8 of two rows of eight logical columns: the
// first row has ly & 3 == y and its first column lx & 3 == phase, the
// second is the row above it (up) or below it.
struct Thresholds {
    alignas(32) std::uint16_t v[2][4][4][16];
};
constexpr Thresholds kThresholds = [] {
    Thresholds t{};
    for (int up = 0; up < 2; ++up)
        for (int y = 0; y < 4; ++y)
            for (int phase = 0; phase < 4; ++phase)
                for (int i = 0; i < 16; ++i) {
                    const int row = i < 8 ? y : (y + (up ? 3 : 1)) & 3;
                    t.v[up][y][phase][i] = static_cast<std::uint16_t>(16 * kOrdered4[row][(phase + i) & 3] + 8);
                }
    return t;
}();

// shade() of one row (V8) or two rows (V16) of eight logical pixels, in
// place, in 16-bit lanes: the RGB565 value for 16- and 32-bit panels (0 or
// 0xFFFF once quantised), the grey byte (or 0xFFFF for white) for 8-bit
// ones. thresholds are the rows' ordered thresholds.
template <class V, class S, int Bytes, Quantise Q, bool Invert>
[[gnu::always_inline]] inline void shade(const Factors<V>& f, V& p, const std::uint16_t* thresholds) {
    if constexpr (Invert) p ^= 0xFFFF;
    if constexpr (Q == Quantise::Off) {
        (void)f;
        (void)thresholds;
        if constexpr (Bytes == 1) luma_of(f, V(p), p);
    } else {
        V grey;
        luma_of(f, p, grey);
        // Grey and thresholds are under 256: a signed compare, one
        // instruction where SSE2 has no unsigned one.
        if constexpr (Q == Quantise::Threshold) {
            (void)thresholds;
            p = reinterpret_cast<V>(reinterpret_cast<S>(grey) > 127);
        } else {
            V t;
            std::memcpy(&t, thresholds, sizeof t);
            p = reinterpret_cast<V>(reinterpret_cast<S>(grey) > reinterpret_cast<S>(t));
        }
    }
}

// Eight shaded pixels as the panel holds them, stored at `at`.
template <int Bytes>
[[gnu::always_inline]] inline void put8(const Factors<V8>& f, std::uint8_t* at, V8 v) {
    if constexpr (Bytes == 2) {
        (void)f;
        std::memcpy(at, &v, sizeof v);
    } else if constexpr (Bytes == 1) {
        (void)f;
        const V8b grey = __builtin_convertvector(v, V8b);
        std::memcpy(at, &grey, sizeof grey);
    } else {
        // rgb565_to_native32 lane by lane: blue and green in the low half of
        // each word, red and 0xFF in the high half (little-endian words).
        static_assert(std::endian::native == std::endian::little);
        Channels<V8> c;
        widen(f, v, c);
        const V8 low = c.b | (c.g << 8), high = c.r | 0xFF00;
        const V8 first = __builtin_shuffle(low, high, V8{0, 8, 1, 9, 2, 10, 3, 11});
        const V8 second = __builtin_shuffle(low, high, V8{4, 12, 5, 13, 6, 14, 7, 15});
        std::memcpy(at, &first, sizeof first);
        std::memcpy(at + sizeof first, &second, sizeof second);
    }
}

// A whole quarter turn of at least 8 x 8 pixels, every byte inside map.
template <int Bytes, Quantise Q, bool Invert, bool Cw90, bool Wide>
[[gnu::always_inline]] inline void quarter_body(const Job& j, std::uint8_t* map) {
    // Plain copies: the panel stores go through a byte pointer, which could
    // alias j and have its fields read again after every store.
    const std::uint16_t* const src = j.src + std::size_t{j.sy} * j.stride + j.sx;  // logical (dx, dy)
    const std::size_t stride = j.stride, line = j.line;
    const std::uint32_t dx = j.dx, dy = j.dy, xres = j.xres, yres = j.yres;
    const std::uint32_t last_x = dx + j.w - 8, last_y = dy + j.h - 8;
    const std::uint32_t strips = (j.w + 7) / 8, blocks = (j.h + 7) / 8;
    const Blocks* const only = j.only;
    // Copied out of the structures the asm saw, so that they can stay in
    // registers: the byte stores could alias those.
    Factors<V8> f8_seen;
    Factors<V16> f16_seen;
    set_factors(f8_seen);
    set_factors(f16_seen);
    const Factors<V8> f8 = f8_seen;
    const Factors<V16> f16 = f16_seen;
    // The first logical row of a strip's block m: along the panel rows from
    // the left, so logical rows bottom up under Cw90, top down under Cw270.
    // Either way the blocks lie on the grid of eight rows from dy, a ragged
    // last one shifted back over its neighbour, so that a block is one of
    // Blocks' and a blit of some writes no more than they hold.
    auto block_y = [&](std::uint32_t m) { return std::min(dy + 8 * (Cw90 ? blocks - 1 - m : m), last_y); };
    for (std::uint32_t n = 0; n < strips; ++n) {
        const std::uint32_t lx0 = std::min(dx + 8 * n, last_x);
        for (std::uint32_t m = 0; m < blocks; ++m) {
            const std::uint32_t ly0 = block_y(m);
            if (only && !only->under(lx0 - dx, ly0 - dy)) continue;
            const std::uint16_t* s = src + std::size_t{ly0 - dy} * stride + (lx0 - dx);
            // Cw90 takes the rows bottom up, so that each column comes out
            // in panel order.
            V8 r[8];
            if constexpr (!Wide || (Q == Quantise::Off && Bytes != 1)) {
#pragma GCC unroll 8
                for (std::uint32_t k = 0; k < 8; ++k) {
                    const std::uint32_t row = Cw90 ? 7 - k : k;
                    r[k] = load8(s + std::size_t{row} * stride);
                    shade<V8, S8, Bytes, Q, Invert>(f8, r[k], kThresholds.v[0][(ly0 + row) & 3][lx0 & 3]);
                }
            } else {
                // The shading is long enough to hide the next block's
                // source rows arriving, if they are asked for now.
                if (m + 1 < blocks) {
                    const std::uint16_t* next = src + std::size_t{block_y(m + 1) - dy} * stride + (lx0 - dx);
#pragma GCC unroll 8
                    for (std::uint32_t k = 0; k < 8; ++k) __builtin_prefetch(next + k * stride);
                }
#pragma GCC unroll 4
                for (std::uint32_t k = 0; k < 8; k += 2) {
                    const std::uint32_t row = Cw90 ? 7 - k : k, next = Cw90 ? 6 - k : k + 1;
                    V16 two = __builtin_shufflevector(load8(s + std::size_t{row} * stride),
                                                      load8(s + std::size_t{next} * stride), 0, 1, 2, 3, 4, 5, 6, 7, 8,
                                                      9, 10, 11, 12, 13, 14, 15);
                    shade<V16, S16, Bytes, Q, Invert>(f16, two, kThresholds.v[Cw90][(ly0 + row) & 3][lx0 & 3]);
                    r[k] = __builtin_shufflevector(two, two, 0, 1, 2, 3, 4, 5, 6, 7);
                    r[k + 1] = __builtin_shufflevector(two, two, 8, 9, 10, 11, 12, 13, 14, 15);
                }
            }
            transpose8(r);
            // r[c] is logical column lx0 + c: panel row lx0 + c from x =
            // xres - 8 - ly0 (Cw90), or panel row yres - 1 - lx0 - c from
            // x = ly0 (Cw270).
            std::uint8_t* at = Cw90 ? map + std::size_t{lx0} * line + std::size_t{xres - 8 - ly0} * Bytes
                                    : map + std::size_t{yres - 8 - lx0} * line + std::size_t{ly0} * Bytes;
#pragma GCC unroll 8
            for (std::uint32_t c = 0; c < 8; ++c) put8<Bytes>(f8, at + c * line, r[Cw90 ? c : 7 - c]);
        }
    }
}

template <int Bytes, Quantise Q, bool Invert, bool Cw90>
void quarter(const Job& j, std::uint8_t* map) {
    quarter_body<Bytes, Q, Invert, Cw90, false>(j, map);
}

#if defined(__x86_64__)
// The same built for AVX2, where the grey levels take half the
// instructions; chosen at run time.
template <int Bytes, Quantise Q, bool Invert, bool Cw90>
__attribute__((target("avx2"))) void quarter_avx2(const Job& j, std::uint8_t* map) {
    quarter_body<Bytes, Q, Invert, Cw90, true>(j, map);
}
const bool kAvx2 = (__builtin_cpu_init(), __builtin_cpu_supports("avx2"));
#endif
std::atomic<bool> WIDE_VECTORS{true};

}  // namespace

bool blit::wide_vectors() noexcept {
#if defined(__x86_64__)
    return kAvx2 && WIDE_VECTORS.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

namespace {

template <int Bytes, Quantise Q, bool Invert, bool Cw90>
void quarter_on_this_cpu(const Job& j, std::uint8_t* map) {
#if defined(__x86_64__)
    if (wide_vectors()) return quarter_avx2<Bytes, Q, Invert, Cw90>(j, map);
#endif
    quarter<Bytes, Q, Invert, Cw90>(j, map);
}

template <int Bytes, bool Cw90>
void quarter_for(Quantise q, bool invert, const Job& j, std::uint8_t* map) {
    switch (q) {
        case Quantise::Threshold:
            invert ? quarter_on_this_cpu<Bytes, Quantise::Threshold, true, Cw90>(j, map)
                   : quarter_on_this_cpu<Bytes, Quantise::Threshold, false, Cw90>(j, map);
            break;
        case Quantise::Ordered:
            invert ? quarter_on_this_cpu<Bytes, Quantise::Ordered, true, Cw90>(j, map)
                   : quarter_on_this_cpu<Bytes, Quantise::Ordered, false, Cw90>(j, map);
            break;
        default:
            invert ? quarter_on_this_cpu<Bytes, Quantise::Off, true, Cw90>(j, map)
                   : quarter_on_this_cpu<Bytes, Quantise::Off, false, Cw90>(j, map);
            break;
    }
}

}  // namespace

void allow_wide_vectors(bool allowed) noexcept { WIDE_VECTORS.store(allowed, std::memory_order_relaxed); }

bool Framebuffer::blit_quarter(const std::uint16_t* src, std::size_t stride, std::uint32_t sx, std::uint32_t sy,
                               std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h, Quantise q,
                               bool invert, const Blocks* only) {
    if (!rotation_.sideways() || w < 8 || h < 8 || (bpp_ != 8 && bpp_ != 16 && bpp_ != 32)) return false;
    const std::uint64_t bytes = bpp_ / 8;
    // Panel rows that overlap would let the order of the writes show.
    if (line_length_ < xres_ * bytes) return false;
    // The run that ends furthest into the map: on the last panel row
    // touched, the one that ends furthest right.
    const bool cw90 = rotation_ == Rotation::Cw90;
    const std::uint64_t last_row = cw90 ? std::uint64_t{dx} + w - 1 : std::uint64_t{yres_} - 1 - dx;
    const std::uint64_t row_end = cw90 ? std::uint64_t{xres_} - dy : std::uint64_t{dy} + h;
    if (last_row * line_length_ + row_end * bytes > map_len_) return false;

    const Job j{rotation_, xres_, yres_, line_length_, src, stride, sx, sy, dx, dy, w, h, only};
    switch (bpp_ * 2 + cw90) {
        case 16:
            quarter_for<1, false>(q, invert, j, map_);
            break;
        case 17:
            quarter_for<1, true>(q, invert, j, map_);
            break;
        case 32:
            quarter_for<2, false>(q, invert, j, map_);
            break;
        case 33:
            quarter_for<2, true>(q, invert, j, map_);
            break;
        case 64:
            quarter_for<4, false>(q, invert, j, map_);
            break;
        default:
            quarter_for<4, true>(q, invert, j, map_);
            break;
    }
    return true;
}

}  // namespace velmar_ui::fb
