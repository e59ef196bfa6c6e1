// Pixel conversion and the blits from a logical RGB565 frame into panel
// memory.
//
// Pixels are gathered into a run buffer of at most 64 pixels (256 bytes)
// along one panel row and written with one copy, so panel memory sees one
// write and one bounds check per run, not per pixel. Quarter turns go
// straight from the source to the panel in 8 x 8 blocks transposed in
// registers, shaded on the way (see quarter below).
#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <memory>
#include <type_traits>

#include "orvell_platform_linux/log.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using twotone::Quantise;

constexpr std::uint32_t kRun = 64;
std::atomic<bool> WARNED_OUT_OF_MAP{false};

constexpr std::uint32_t r8(std::uint16_t p) { return ((p >> 11) * 2156535u) >> 18; }
constexpr std::uint32_t g8(std::uint16_t p) { return (((p >> 5) & 63u) * 4244475u) >> 20; }
constexpr std::uint32_t b8(std::uint16_t p) { return ((p & 31u) * 2156535u) >> 18; }

constexpr std::uint8_t kOrdered4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// (77 R8 + 150 G8 + 29 B8) >> 8 for every RGB565 value. It is both the grey
// byte of an 8-bit panel and all that the two-tone rules need of the luma
// (Y >= 32768 is exactly Y >> 8 >= 128), so one look-up replaces three
// channel expansions per pixel.
const std::uint8_t* luma8() {
    static const auto table = [] {
        auto t = std::make_unique<std::uint8_t[]>(65536);
        for (std::uint32_t p = 0; p < 65536; ++p) {
            const auto v = static_cast<std::uint16_t>(p);
            t[p] = static_cast<std::uint8_t>((77 * r8(v) + 150 * g8(v) + 29 * b8(v)) >> 8);
        }
        return t;
    }();
    return table.get();
}

template <Quantise Q, bool Invert>
inline std::uint16_t shade(const std::uint8_t* luma, std::uint16_t p, std::uint32_t lx, std::uint32_t ly) {
    if constexpr (Invert) p ^= 0xFFFF;
    if constexpr (Q == Quantise::Off) {
        (void)luma;
        (void)lx;
        (void)ly;
        return p;
    } else if constexpr (Q == Quantise::Threshold) {
        (void)lx;
        (void)ly;
        return luma[p] >= 128 ? 0xFFFF : 0;
    } else {
        return luma[p] > 16u * kOrdered4[ly & 3][lx & 3] + 8 ? 0xFFFF : 0;
    }
}

template <int Bytes>
inline void store(const std::uint8_t* luma, std::uint8_t* out, std::uint16_t p) {
    if constexpr (Bytes == 2) {
        std::memcpy(out, &p, 2);
    } else if constexpr (Bytes == 1) {
        out[0] = luma[p];
    } else if constexpr (Bytes == 3) {
        out[0] = static_cast<std::uint8_t>(b8(p));
        out[1] = static_cast<std::uint8_t>(g8(p));
        out[2] = static_cast<std::uint8_t>(r8(p));
    } else {
        const std::uint32_t v = rgb565_to_native32(p);
        std::memcpy(out, &v, 4);
    }
}

// Quarter turns that quarter() does not take (24-bit panels, blits under
// 8 pixels a side, runs that would leave the map) go through a tile of up
// to 64 x 64 pixels held in L1, gathered from the source's rows 8 x 8
// blocks at a time and written out along panel rows run by run.
constexpr std::uint32_t kTile = 64;
using Tile = std::uint16_t[kTile][kTile];

typedef std::uint16_t V8 __attribute__((vector_size(16)));

[[gnu::always_inline]] inline V8 load8(const std::uint16_t* p) {
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Rows r[0..7] of an 8 x 8 block become its columns c[0..7].
[[gnu::always_inline]] inline void transpose8(V8 (&r)[8]) {
    const V8 t0 = __builtin_shuffle(r[0], r[1], V8{0, 8, 1, 9, 2, 10, 3, 11});
    const V8 t1 = __builtin_shuffle(r[0], r[1], V8{4, 12, 5, 13, 6, 14, 7, 15});
    const V8 t2 = __builtin_shuffle(r[2], r[3], V8{0, 8, 1, 9, 2, 10, 3, 11});
    const V8 t3 = __builtin_shuffle(r[2], r[3], V8{4, 12, 5, 13, 6, 14, 7, 15});
    const V8 t4 = __builtin_shuffle(r[4], r[5], V8{0, 8, 1, 9, 2, 10, 3, 11});
    const V8 t5 = __builtin_shuffle(r[4], r[5], V8{4, 12, 5, 13, 6, 14, 7, 15});
    const V8 t6 = __builtin_shuffle(r[6], r[7], V8{0, 8, 1, 9, 2, 10, 3, 11});
    const V8 t7 = __builtin_shuffle(r[6], r[7], V8{4, 12, 5, 13, 6, 14, 7, 15});
    const V8 u0 = __builtin_shuffle(t0, t2, V8{0, 1, 8, 9, 2, 3, 10, 11});
    const V8 u1 = __builtin_shuffle(t0, t2, V8{4, 5, 12, 13, 6, 7, 14, 15});
    const V8 u2 = __builtin_shuffle(t1, t3, V8{0, 1, 8, 9, 2, 3, 10, 11});
    const V8 u3 = __builtin_shuffle(t1, t3, V8{4, 5, 12, 13, 6, 7, 14, 15});
    const V8 u4 = __builtin_shuffle(t4, t6, V8{0, 1, 8, 9, 2, 3, 10, 11});
    const V8 u5 = __builtin_shuffle(t4, t6, V8{4, 5, 12, 13, 6, 7, 14, 15});
    const V8 u6 = __builtin_shuffle(t5, t7, V8{0, 1, 8, 9, 2, 3, 10, 11});
    const V8 u7 = __builtin_shuffle(t5, t7, V8{4, 5, 12, 13, 6, 7, 14, 15});
    r[0] = __builtin_shuffle(u0, u4, V8{0, 1, 2, 3, 8, 9, 10, 11});
    r[1] = __builtin_shuffle(u0, u4, V8{4, 5, 6, 7, 12, 13, 14, 15});
    r[2] = __builtin_shuffle(u1, u5, V8{0, 1, 2, 3, 8, 9, 10, 11});
    r[3] = __builtin_shuffle(u1, u5, V8{4, 5, 6, 7, 12, 13, 14, 15});
    r[4] = __builtin_shuffle(u2, u6, V8{0, 1, 2, 3, 8, 9, 10, 11});
    r[5] = __builtin_shuffle(u2, u6, V8{4, 5, 6, 7, 12, 13, 14, 15});
    r[6] = __builtin_shuffle(u3, u7, V8{0, 1, 2, 3, 8, 9, 10, 11});
    r[7] = __builtin_shuffle(u3, u7, V8{4, 5, 6, 7, 12, 13, 14, 15});
}

// Gathers the logical tile of tw x th pixels whose first pixel is at src
// so that t[i] holds logical column i in panel order: rows ascending
// (Cw270) or descending (Cw90).
inline void gather(const std::uint16_t* src, std::size_t stride, std::uint32_t tw, std::uint32_t th, bool cw90,
                   Tile& t) {
    if (tw % 8 == 0 && th % 8 == 0) {
        for (std::uint32_t by = 0; by < th; by += 8) {
            for (std::uint32_t bx = 0; bx < tw; bx += 8) {
                V8 r[8];
                for (int k = 0; k < 8; ++k) {
                    // Cw90 takes the rows bottom up, so each column comes out reversed.
                    const std::uint32_t row =
                        cw90 ? by + 7 - static_cast<std::uint32_t>(k) : by + static_cast<std::uint32_t>(k);
                    r[k] = load8(src + std::size_t{row} * stride + bx);
                }
                transpose8(r);
                const std::uint32_t at = cw90 ? th - 8 - by : by;
                for (int c = 0; c < 8; ++c) std::memcpy(&t[bx + static_cast<std::uint32_t>(c)][at], &r[c], sizeof(V8));
            }
        }
        return;
    }
    for (std::uint32_t y = 0; y < th; ++y) {
        const std::uint16_t* row = src + std::size_t{y} * stride;
        const std::uint32_t at = cw90 ? th - 1 - y : y;
        for (std::uint32_t x = 0; x < tw; ++x) t[x][at] = row[x];
    }
}

// Where one blit reads and where it lands (already clipped).
struct Job {
    Rotation rot;
    std::uint32_t xres, yres, line;
    const std::uint16_t* src;
    std::size_t stride;
    std::uint32_t sx, sy, dx, dy, w, h;
    // Only these blocks of the w x h rectangle, when given (quarter turns).
    const Blocks* only = nullptr;

    std::uint16_t at(std::uint32_t lx, std::uint32_t ly) const {
        return src[(std::size_t{sy} + (ly - dy)) * stride + sx + (lx - dx)];
    }
};

// The general copy, one instantiation per panel format, quantise choice and
// inversion, so the per-pixel work has no branches on them.
template <int Bytes, Quantise Q, bool Invert, class Write>
void general(const Job& j, Write&& write) {
    std::uint8_t buf[kRun * 4];
    const std::uint8_t* luma = luma8();
    if (!j.rot.sideways()) {
        const bool flip = j.rot == Rotation::Cw180;
        for (std::uint32_t ly = j.dy; ly < j.dy + j.h; ++ly) {
            const std::uint32_t py = flip ? j.yres - 1 - ly : ly;
            for (std::uint32_t done = 0; done < j.w;) {
                const std::uint32_t n = std::min(kRun, j.w - done);
                std::uint32_t px0;
                if (!flip) {
                    const std::uint32_t lx0 = j.dx + done;
                    for (std::uint32_t i = 0; i < n; ++i)
                        store<Bytes>(luma, buf + i * Bytes, shade<Q, Invert>(luma, j.at(lx0 + i, ly), lx0 + i, ly));
                    px0 = lx0;
                } else {
                    // Right to left in the logical row, so that the run lies
                    // left to right on the panel.
                    const std::uint32_t lx_hi = j.dx + j.w - 1 - done;
                    for (std::uint32_t i = 0; i < n; ++i)
                        store<Bytes>(luma, buf + i * Bytes, shade<Q, Invert>(luma, j.at(lx_hi - i, ly), lx_hi - i, ly));
                    px0 = j.xres - 1 - lx_hi;
                }
                write(std::size_t{px0} * Bytes + std::size_t{py} * j.line, buf, std::size_t{n} * Bytes);
                done += n;
            }
        }
        return;
    }
    // Sideways: tiles gathered in panel order; each logical column of a tile
    // is a stretch of one panel row, shaded as it is packed.
    const bool cw90 = j.rot == Rotation::Cw90;
    alignas(16) Tile t;
    for (std::uint32_t ty = j.dy; ty < j.dy + j.h; ty += kTile) {
        const std::uint32_t th = std::min(kTile, j.dy + j.h - ty);
        for (std::uint32_t tx = j.dx; tx < j.dx + j.w; tx += kTile) {
            const std::uint32_t tw = std::min(kTile, j.dx + j.w - tx);
            gather(j.src + (std::size_t{j.sy} + (ty - j.dy)) * j.stride + j.sx + (tx - j.dx), j.stride, tw, th, cw90,
                   t);
            for (std::uint32_t i = 0; i < tw; ++i) {
                const std::uint32_t lx = tx + i;
                for (std::uint32_t k = 0; k < th; ++k) {
                    const std::uint32_t ly = cw90 ? ty + th - 1 - k : ty + k;
                    store<Bytes>(luma, buf + k * Bytes, shade<Q, Invert>(luma, t[i][k], lx, ly));
                }
                const std::uint32_t px0 = cw90 ? j.xres - ty - th : ty;
                const std::uint32_t py = cw90 ? lx : j.yres - 1 - lx;
                write(std::size_t{px0} * Bytes + std::size_t{py} * j.line, buf, std::size_t{th} * Bytes);
            }
        }
    }
}

template <int Bytes, class Write>
void general_for(Quantise q, bool invert, const Job& j, Write&& write) {
    switch (q) {
        case Quantise::Threshold:
            invert ? general<Bytes, Quantise::Threshold, true>(j, write)
                   : general<Bytes, Quantise::Threshold, false>(j, write);
            break;
        case Quantise::Ordered:
            invert ? general<Bytes, Quantise::Ordered, true>(j, write)
                   : general<Bytes, Quantise::Ordered, false>(j, write);
            break;
        default:
            invert ? general<Bytes, Quantise::Off, true>(j, write) : general<Bytes, Quantise::Off, false>(j, write);
            break;
    }
}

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
    auto block_y = [&](std::uint32_t m) {
        return std::min(dy + 8 * (Cw90 ? blocks - 1 - m : m), last_y);
    };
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

template <int Bytes, Quantise Q, bool Invert, bool Cw90>
void quarter_on_this_cpu(const Job& j, std::uint8_t* map) {
#if defined(__x86_64__)
    if (kAvx2 && WIDE_VECTORS.load(std::memory_order_relaxed)) return quarter_avx2<Bytes, Q, Invert, Cw90>(j, map);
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
    if (kAvx2 && WIDE_VECTORS.load(std::memory_order_relaxed)) return grey_quarter_avx2<Bytes, Cw90>(j, map);
#endif
    grey_quarter_base<Bytes, Cw90>(j, map);
}

// Eight pixels of a panel row as RGB565: the inverse of put8 for every
// RGB565 pixel (the widened channels' top bits are the narrow ones).
template <int Bytes>
[[gnu::always_inline]] inline V8 get8(const std::uint8_t* at) {
    if constexpr (Bytes == 2) {
        V8 v;
        std::memcpy(&v, at, sizeof v);
        return v;
    } else {
        typedef std::uint32_t V8w __attribute__((vector_size(32)));
        V8w p;
        std::memcpy(&p, at, sizeof p);
        const V8w v = ((p >> 19 & 31) << 11) | ((p >> 10 & 63) << 5) | (p >> 3 & 31);
        return __builtin_convertvector(v, V8);
    }
}

// The quarter turn back: logical rectangle (dx, dy, w, h), at least 8 x 8,
// from the panel into the frame at its own place.
template <int Bytes, bool Cw90>
void read_quarter(const Layout& l, const std::uint8_t* map, std::uint16_t* frame, std::size_t stride, std::uint32_t dx,
                  std::uint32_t dy, std::uint32_t w, std::uint32_t h) {
    const std::size_t line = l.line_length;
    const std::uint32_t last_x = dx + w - 8, last_y = dy + h - 8;
    for (std::uint32_t n = 0; n < (w + 7) / 8; ++n) {
        const std::uint32_t lx0 = std::min(dx + 8 * n, last_x);
        for (std::uint32_t m = 0; m < (h + 7) / 8; ++m) {
            const std::uint32_t ly0 = std::min(dy + 8 * m, last_y);
            // Panel row c of the eight holds logical column lx0 + c (Cw90,
            // rows bottom up) or lx0 + 7 - c (Cw270): taken so that, once
            // transposed, r[i] is a logical row.
            const std::uint8_t* at = Cw90 ? map + std::size_t{lx0} * line + std::size_t{l.xres - 8 - ly0} * Bytes
                                          : map + std::size_t{l.yres - 8 - lx0} * line + std::size_t{ly0} * Bytes;
            V8 r[8];
#pragma GCC unroll 8
            for (std::uint32_t c = 0; c < 8; ++c) r[c] = get8<Bytes>(at + std::size_t{Cw90 ? c : 7 - c} * line);
            transpose8(r);
            std::uint16_t* out = frame + std::size_t{ly0} * stride + lx0;
#pragma GCC unroll 8
            for (std::uint32_t i = 0; i < 8; ++i)
                std::memcpy(out + std::size_t{Cw90 ? 7 - i : i} * stride, &r[i], sizeof r[i]);
        }
    }
}

}  // namespace

void allow_wide_vectors(bool allowed) noexcept { WIDE_VECTORS.store(allowed, std::memory_order_relaxed); }

std::uint32_t rgb565_to_native32(std::uint16_t p) noexcept {
    return b8(p) | (g8(p) << 8) | (r8(p) << 16) | 0xFF000000u;
}

bool Framebuffer::write_run(std::size_t offset, const void* bytes, std::size_t len) {
    const std::size_t end = offset + len;
    if (end > map_len_) {
        if (!WARNED_OUT_OF_MAP.exchange(true)) {
            orvell_platform_linux::log::say(
                orvell_platform_linux::log::prefix() + "fb: a blit run ended at byte " + std::to_string(end) +
                " but the mapping is " + std::to_string(map_len_) + " bytes (" + std::to_string(xres_) + "x" +
                std::to_string(yres_) + ", line " + std::to_string(line_length_) +
                "). Expected every run to be clamped inside the panel before it got here. Dropping it; the screen "
                "will be wrong.");
        }
        return false;
    }
    std::memcpy(map_ + offset, bytes, len);
    return true;
}

void Framebuffer::blit_general(const std::uint16_t* src, std::size_t stride, std::uint32_t sx, std::uint32_t sy,
                               std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h, Quantise q,
                               bool invert) {
    const Job j{rotation_, xres_, yres_, line_length_, src, stride, sx, sy, dx, dy, w, h};
    auto write = [this](std::size_t off, const void* b, std::size_t n) { write_run(off, b, n); };
    switch (bpp_) {
        case 8:
            general_for<1>(q, invert, j, write);
            break;
        case 16:
            general_for<2>(q, invert, j, write);
            break;
        case 24:
            general_for<3>(q, invert, j, write);
            break;
        case 32:
            general_for<4>(q, invert, j, write);
            break;
        default:
            break;  // refused at open: nothing here knows how to pack it
    }
}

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

namespace {

// Whether the logical rectangle (x, y, w, h) of a panel laid out as `l`,
// turned a quarter and of 16 or 32 bits, lies wholly inside a map of `len`
// bytes, at least 8 x 8 pixels; its depth in bytes, or 0.
std::uint32_t quarter_bytes(const Layout& l, std::size_t len, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                            std::uint32_t h) {
    if (!l.rotation.sideways() || (l.bpp != 16 && l.bpp != 32) || w < 8 || h < 8) return 0;
    const std::uint32_t bytes = l.bpp / 8;
    if (l.line_length < std::uint64_t{l.xres} * bytes) return 0;
    const Point logical = l.rotation.logical_size(l.xres, l.yres);
    if (std::uint64_t{x} + w > logical.x || std::uint64_t{y} + h > logical.y) return 0;
    // The furthest byte any of it reaches: the whole panel's last row.
    if (std::uint64_t{l.yres - 1} * l.line_length + std::uint64_t{l.xres} * bytes > len) return 0;
    return bytes;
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

bool read_turned(const Layout& layout, const std::uint8_t* map, std::size_t map_len, std::uint16_t* frame,
                 std::size_t count, std::size_t stride, Rect r) {
    const std::uint32_t bytes = quarter_bytes(layout, map_len, r.x, r.y, r.w, r.h);
    if (!bytes || !map || !frame || stride < std::size_t{r.x} + r.w) return false;
    if ((std::size_t{r.y} + r.h) * stride > count) return false;
    switch (bytes * 2 + (layout.rotation == Rotation::Cw90)) {
        case 4:
            read_quarter<2, false>(layout, map, frame, stride, r.x, r.y, r.w, r.h);
            break;
        case 5:
            read_quarter<2, true>(layout, map, frame, stride, r.x, r.y, r.w, r.h);
            break;
        case 8:
            read_quarter<4, false>(layout, map, frame, stride, r.x, r.y, r.w, r.h);
            break;
        default:
            read_quarter<4, true>(layout, map, frame, stride, r.x, r.y, r.w, r.h);
            break;
    }
    return true;
}

bool Framebuffer::clip(std::size_t src_len, std::size_t stride, std::uint32_t sx, std::uint32_t sy, std::uint32_t dx,
                       std::uint32_t dy, std::uint32_t& w, std::uint32_t& h) const {
    if (stride == 0 || w == 0 || h == 0) return false;
    const Point logical = rotation_.logical_size(xres_, yres_);
    if (dx >= logical.x || dy >= logical.y) return false;
    const std::size_t rows = src_len / stride;
    const std::uint64_t rows_left = rows > sy ? rows - sy : 0;
    const std::uint64_t cols_left = stride > sx ? stride - sx : 0;
    h = static_cast<std::uint32_t>(std::min<std::uint64_t>({h, logical.y - dy, rows_left}));
    w = static_cast<std::uint32_t>(std::min<std::uint64_t>({w, logical.x - dx, cols_left}));
    return w != 0 && h != 0;
}

void Framebuffer::blit_from(const std::uint16_t* src, std::size_t src_len, std::size_t stride, std::uint32_t sx,
                            std::uint32_t sy, std::uint32_t dx, std::uint32_t dy, std::uint32_t w, std::uint32_t h,
                            Quantise quantise, bool invert) {
    if (!src) return;
    std::uint32_t width = w, height = h;
    if (!clip(src_len, stride, sx, sy, dx, dy, width, height)) return;

    if (blit_quarter(src, stride, sx, sy, dx, dy, width, height, quantise, invert)) return;
    if (rotation_ == Rotation::None && bpp_ == 16 && quantise == Quantise::Off) {
        // The unrotated 16-bit case is a plain row copy.
        std::vector<std::uint16_t> inverted(invert ? width : 0);
        for (std::uint32_t i = 0; i < height; ++i) {
            const std::uint16_t* row = src + (std::size_t{sy} + i) * stride + sx;
            if (invert) {
                for (std::uint32_t k = 0; k < width; ++k) inverted[k] = row[k] ^ 0xFFFF;
                row = inverted.data();
            }
            write_run(std::size_t{dx} * 2 + std::size_t{dy + i} * line_length_, row, std::size_t{width} * 2);
        }
        return;
    }
    blit_general(src, stride, sx, sy, dx, dy, width, height, quantise, invert);
}

Native Native::of(const Layout& layout, const std::uint16_t* pixels, std::size_t count, std::size_t stride) {
    Native n;
    n.layout = layout;
    Framebuffer fb = Framebuffer::over_memory(layout);
    const bool packable = layout.bpp == 8 || layout.bpp == 16 || layout.bpp == 24 || layout.bpp == 32;
    if (packable && std::uint64_t{layout.line_length} >= std::uint64_t{layout.xres} * ((layout.bpp + 7) / 8)) {
        const Point logical = layout.rotation.logical_size(layout.xres, layout.yres);
        fb.blit_from(pixels, count, stride, 0, 0, 0, 0, logical.x, logical.y, Quantise::Off, false);
    }
    n.bytes.assign(fb.map(), fb.map() + fb.map_len());
    return n;
}

}  // namespace velmar_ui::fb
