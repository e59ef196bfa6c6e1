// Which page rows the header and footer bands cover, and the fast way of
// laying the page and the chrome together.
//
// When the page image is pure paper white under the bands, the reader has
// the UI toolkit render only the chrome rows and converts the page rows
// between them straight from the page's grey image into the 16-bit frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "velmar_ui/panel/blocks.h"
#include "velmar_ui/services/geom.h"

namespace velmar_ui::fuse {

// Rows of the page image covered by the bands: rows [0, top) and
// [bottom, height). top never exceeds the height; bottom never lies above top.
struct Rows {
    std::uint32_t top = 0;
    std::uint32_t bottom = 0;
    bool operator==(const Rows&) const = default;
};

// A band is shown when its value is not off; `compact` is the typography's
// resolved compact flag.
Rows rows(const geom::Geom& window, bool header_shown, bool footer_shown, bool compact) noexcept;

// Whether every byte of the rows above `top` and of the rows from `bottom`
// to the end is paper white (255). False for width 0.
bool margins_are_paper(std::span<const std::uint8_t> grey, std::size_t width, std::uint32_t top,
                       std::uint32_t bottom) noexcept;

// Quantises the rows between the bands to the panel's 16 grey levels, in
// the grey image and as RGB565 in the frame; rows outside are left to the
// UI's own rendering. A `copy` as large as the frame (the toolkit's
// shadow) takes the same pixels in the same pass; a smaller one is left
// alone.
void fuse(std::span<std::uint8_t> grey, std::span<std::uint16_t> frame, std::size_t width, std::uint32_t top,
          std::uint32_t bottom, std::span<std::uint16_t> copy = {}) noexcept;

// The same rounding written once: the rows between the bands of `grey`
// (left as they are) to RGB565 in `out` alone, laid out as the frame (the
// panel's own pixels on a plain turn). Runs of paper cost a comparison and
// a store.
void to_panel(std::span<const std::uint8_t> grey, std::span<std::uint16_t> out, std::size_t width, std::uint32_t top,
              std::uint32_t bottom) noexcept;

// The same, noting in `ink` (reset to the band's shape: its rows from
// `top`, its whole width) which blocks of 8 x 8 pixels hold ink, for a
// blit of those alone onto a panel that knows the rest is paper
// (fb::Paint::rect_blocks). A grey under 255 is ink, even where it rounds
// to white.
void to_panel(std::span<const std::uint8_t> grey, std::span<std::uint16_t> out, std::size_t width, std::uint32_t top,
              std::uint32_t bottom, fb::Blocks& ink) noexcept;

// What the panel shows of a band to_panel wrote, for the next call: a bit
// for each sixteen columns of each row (the row's last step may be
// narrower), set where those columns hold ink. Empty when nothing is known.
struct Ink {
    std::vector<std::uint64_t> steps;
    void clear() noexcept { steps.clear(); }
};

// Runs its first piece of work on another thread while the caller runs the
// second, and returns once both are done (or runs both in turn, where there
// is no other thread). Neither piece throws.
using Both = std::function<void(const std::function<void()>& beside, const std::function<void()>& here)>;

// to_panel over a panel that still shows the band the last call wrote
// there, `shown` holding that band's ink: only the steps of sixteen columns
// where the old row or the new one holds ink are written, since the rest is
// paper in both. `shown` is left with the new band's ink. A record of
// another size (an empty one: nothing is known of the panel there) has
// every column written. The answer is the part of the band that changed,
// its rows and columns, or an empty rectangle when nothing did. With
// `both`, the band's rows are written by two sides run beside each other by
// it, one taking pieces of rows from the top and the other from the bottom
// until they meet, so the faster side writes more of them: each piece's
// rows of `out` and of `shown` are written by one side alone, and the
// answer and the record are the same.
geom::Rect to_panel(std::span<const std::uint8_t> grey, std::span<std::uint16_t> out, std::size_t width,
                    std::uint32_t top, std::uint32_t bottom, Ink& shown, const Both& both = {});

}  // namespace velmar_ui::fuse
