// The quarter turn back: what a turned 16- or 32-bit panel holds, read
// into a logical RGB565 frame at its own place.
#include <algorithm>
#include <cstring>

#include "blit_parts.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using namespace blit;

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

}  // namespace velmar_ui::fb
