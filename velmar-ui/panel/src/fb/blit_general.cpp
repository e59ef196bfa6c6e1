// The general copy: any turn, any panel format (8, 16, 24 and 32 bits),
// quantised or not, through runs. Pixels are gathered into a run buffer of
// at most 64 pixels (256 bytes) along one panel row and written with one
// copy, so panel memory sees one write and one bounds check per run, not
// per pixel. It takes what the quarter turns straight to the panel
// (blit_quarter.cpp) do not: half turns, 24-bit panels, blits under 8
// pixels a side.
#include <algorithm>
#include <cstring>
#include <memory>

#include "blit_parts.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using twotone::Quantise;
using namespace blit;

constexpr std::uint32_t kRun = 64;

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

}  // namespace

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

}  // namespace velmar_ui::fb
