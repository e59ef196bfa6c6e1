// The blits from a logical RGB565 frame into panel memory: each clipped,
// then sent down its road (a quarter turn straight to the panel, a plain
// row copy, or the general copy), and the pixel conversion they share. Each
// road is a file of its own, tied to the others by blit_parts.h.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "blit_parts.h"
#include "orvell_platform_linux/log.h"
#include "velmar_ui/panel/fb.h"

namespace velmar_ui::fb {
namespace {

using twotone::Quantise;
using namespace blit;

// Shared by all framebuffers in the process, so the warning in write_run appears once and not for
// each row of each frame.
std::atomic<bool> WARNED_OUT_OF_MAP{false};

}  // namespace

// Blue is in the lowest byte, then green, then red, with the top byte always 0xFF. Components of
// red 255, green 0 and blue 0 give 0xFFFF0000.
std::uint32_t rgb565_to_native32(std::uint16_t p) noexcept {
    return b8(p) | (g8(p) << 8) | (r8(p) << 16) | 0xFF000000u;
}

// The last bounds check before panel memory is written. A run that would pass the end is dropped
// whole, not shortened, and reported as false; one that ends exactly at map_len_ is written.
bool Framebuffer::write_run(std::size_t offset, const void* bytes, std::size_t len) {
    const std::size_t end = offset + len;
    if (end > map_len_) {
        // exchange returns the earlier value, so of several threads arriving together just one
        // logs.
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

// Tells whether the direct quarter-turn road can take this rectangle: the bytes per pixel (2 or 4)
// if so, 0 if not. The rectangle is in logical coordinates, while the length check is against the
// panel's own rows.
std::uint32_t blit::quarter_bytes(const Layout& l, std::size_t len, std::uint32_t x, std::uint32_t y, std::uint32_t w,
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

// Shrinks w and h in place to what both the source and the logical screen can supply, and returns
// false when nothing is left. At dx 590 on a screen 600 wide, a width of 20 becomes 10.
bool Framebuffer::clip(std::size_t src_len, std::size_t stride, std::uint32_t sx, std::uint32_t sy, std::uint32_t dx,
                       std::uint32_t dy, std::uint32_t& w, std::uint32_t& h) const {
    if (stride == 0 || w == 0 || h == 0) return false;
    const Point logical = rotation_.logical_size(xres_, yres_);
    // Has to precede the subtractions below, which are unsigned and would wrap to a huge count for
    // a start beyond the edge.
    if (dx >= logical.x || dy >= logical.y) return false;
    // Counts whole rows, so a partial last row is not read. With src_len 1000 and stride 100 there
    // are 10 rows, and sy 8 leaves 2.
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

    // True means the quarter-turn road has drawn the rectangle; false leaves it to the roads
    // below.
    if (blit_quarter(src, stride, sx, sy, dx, dy, width, height, quantise, invert)) return;
    if (rotation_ == Rotation::None && bpp_ == 16 && quantise == Quantise::Off) {
        // The unrotated 16-bit case is a plain row copy.
        std::vector<std::uint16_t> inverted(invert ? width : 0);
        for (std::uint32_t i = 0; i < height; ++i) {
            const std::uint16_t* row = src + (std::size_t{sy} + i) * stride + sx;
            if (invert) {
                // The source is const, so the flipped pixels go to a scratch row, reused for each
                // line. The XOR turns 0xFFFF into 0x0000 and back.
                for (std::uint32_t k = 0; k < width; ++k) inverted[k] = row[k] ^ 0xFFFF;
                row = inverted.data();
            }
            // dx counts pixels of two bytes, while line_length_ is already in bytes. With dx 10,
            // row 2 and 1600-byte lines the offset is 20 + 3200 = 3220.
            write_run(std::size_t{dx} * 2 + std::size_t{dy + i} * line_length_, row, std::size_t{width} * 2);
        }
        return;
    }
    blit_general(src, stride, sx, sy, dx, dy, width, height, quantise, invert);
}

// Converts a logical frame to the panel's own layout by running the ordinary blit into memory, so
// the result follows the same roads as a blit to the screen.
Native Native::of(const Layout& layout, const std::uint16_t* pixels, std::size_t count, std::size_t stride) {
    Native n;
    n.layout = layout;
    Framebuffer fb = Framebuffer::over_memory(layout);
    const bool packable = layout.bpp == 8 || layout.bpp == 16 || layout.bpp == 24 || layout.bpp == 32;
    // A line must hold a full row of pixels: 800 pixels at 24 bits need 800 * 3 = 2400 bytes. With
    // a shorter line or another depth nothing is drawn, and the bytes are returned as over_memory
    // set them up.
    if (packable && std::uint64_t{layout.line_length} >= std::uint64_t{layout.xres} * ((layout.bpp + 7) / 8)) {
        const Point logical = layout.rotation.logical_size(layout.xres, layout.yres);
        fb.blit_from(pixels, count, stride, 0, 0, 0, 0, logical.x, logical.y, Quantise::Off, false);
    }
    n.bytes.assign(fb.map(), fb.map() + fb.map_len());
    return n;
}

}  // namespace velmar_ui::fb
