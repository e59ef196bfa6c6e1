// What the blit's rooms share: the channels of an RGB565 pixel, the
// ordered thresholds, the 8 x 8 transpose in registers, one blit's job, and
// where a quarter turn may go straight to the panel.
//
// The files: blit.cpp chooses the road of a blit (clipped, then a quarter
// turn, a plain row copy or the general copy) and holds the pixel
// conversion; blit_general.cpp the general copy, any turn and panel format
// through runs; blit_quarter.cpp the quarter turns straight from the frame
// to the panel in vectors; blit_grey.cpp the same from grey bytes;
// blit_back.cpp the quarter turn back from the panel into a frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb::blit {

// A channel of an RGB565 pixel widened to 8 bits (n * 255 / max, rounded
// down).
constexpr std::uint32_t r8(std::uint16_t p) { return ((p >> 11) * 2156535u) >> 18; }
constexpr std::uint32_t g8(std::uint16_t p) { return (((p >> 5) & 63u) * 4244475u) >> 20; }
constexpr std::uint32_t b8(std::uint16_t p) { return ((p & 31u) * 2156535u) >> 18; }

// The ordered dither's 4 x 4 matrix: a pixel at (x, y) is white when its
// grey is above 16 M[y & 3][x & 3] + 8.
inline constexpr std::uint8_t kOrdered4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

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

// Whether the quarter turns take the machine's wider vectors (AVX2 where
// the CPU has it and allow_wide_vectors has not said no).
bool wide_vectors() noexcept;

// Whether the logical rectangle (x, y, w, h) of a panel laid out as `l`,
// turned a quarter and of 16 or 32 bits, lies wholly inside a map of `len`
// bytes, at least 8 x 8 pixels; its depth in bytes, or 0.
std::uint32_t quarter_bytes(const Layout& l, std::size_t len, std::uint32_t x, std::uint32_t y, std::uint32_t w,
                            std::uint32_t h);

}  // namespace velmar_ui::fb::blit
