// Grey pages and pictures turned into the window's images: the page image
// (with highlights, and a dark page's pictures turned back) in 8-bit grey,
// which the window draws into the frame's RGB565 as each grey g's colour
// (g, g, g) cut into it (grey_row_565); the advanced
// sheet's preview pane, a picture scaled onto a card, and the cover
// thumbnail in 8-bit RGB, g as (g, g, g).
#pragma once

#include <QImage>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "marks/marks.h"
#include "orvell_platform/error.h"
#include "velmar_ui/services/geom.h"

namespace velmar_reader::view {

using velmar_ui::geom::Rect;

// A grey row into the frame's RGB565: each grey cut to 5, 6 and 5 bits, as
// Qt cuts an 8-bit colour into the frame.
void grey_row_565(std::uint16_t* out, const std::uint8_t* grey, std::uint32_t width) noexcept;

// The page images of the current layout. A page with nothing painted in is
// the surface's own pixels, lent; one with marks or pictures turned back
// is written into one of two images used in turn, so the window may still
// hold the last one while the next is written; an image the window still
// holds is copied before it is written (QImage's reference count is atomic
// and it detaches on write).
class Pages {
public:
    Pages(std::uint32_t width, std::uint32_t height);
    // Nothing when the size is the same; new images otherwise.
    void resize(std::uint32_t width, std::uint32_t height);

    // The grey page (exactly width x height bytes) as the next ring image.
    orvell_platform::Result<QImage> widen(std::span<const std::uint8_t> grey);
    // The page with the marks painted in and the pictures of a dark page
    // turned back; the engine's page itself is not changed.
    orvell_platform::Result<QImage> image_with_pictures(std::span<const std::uint8_t> grey,
                                                        const std::vector<marks::PageOp>& ops, bool bookmark,
                                                        const std::vector<Rect>& pictures);
    // The same for the surface's page (page::Surface::lend): with nothing to
    // paint in, the image is the surface's own pixels, lent (no copy).
    orvell_platform::Result<QImage> image_with_pictures(std::shared_ptr<const std::vector<std::uint8_t>> grey,
                                                        const std::vector<marks::PageOp>& ops, bool bookmark,
                                                        const std::vector<Rect>& pictures);
    // The surface's page as the window's image, over its own bytes (which
    // it holds while any copy of the image lives); the image shown when it
    // is the same buffer or the same pixels.
    orvell_platform::Result<QImage> lent(std::shared_ptr<const std::vector<std::uint8_t>> grey);
    // The image last handed out, lent or from the ring (null before).
    const QImage& shown() const noexcept { return shown_; }

    std::uint32_t width() const noexcept { return width_; }
    std::uint32_t height() const noexcept { return height_; }
    std::size_t next() const noexcept { return next_; }
    const QImage& ring(std::size_t i) const { return ring_[i]; }

    // What the window's page image shows, kept by the drawing step.
    bool margins_paper = false;
    std::uint32_t top = 0, bottom = 0;
    bool stale = false;

private:
    orvell_platform::Error size_error(std::size_t got) const;
    QImage widen_into_next(std::span<const std::uint8_t> grey);
    bool same_as_shown(std::span<const std::uint8_t> grey) const;

    std::array<QImage, 2> ring_;  // null until first written
    QImage shown_;
    std::size_t next_ = 0;
    std::vector<std::uint8_t> scratch_;  // the page with marks, once there were any
    std::uint32_t width_ = 0, height_ = 0;
};

// The advanced sheet's preview pane, cut from the page at (96, 256).
struct Panes {
    static QImage crop_with_pictures(std::uint32_t pane_width, std::uint32_t pane_height,
                                     std::span<const std::uint8_t> grey, std::uint32_t page_width,
                                     std::uint32_t page_height, const std::vector<Rect>& pictures);
};

// A picture scaled onto a card by area averaging.
struct Card {
    static QImage scale(std::uint32_t card_width, std::uint32_t card_height, std::span<const std::uint8_t> grey,
                        std::uint32_t picture_width, std::uint32_t picture_height);
};

struct Thumb {
    static orvell_platform::Result<QImage> image(std::span<const std::uint8_t> grey, std::uint32_t width,
                                                 std::uint32_t height);
};

}  // namespace velmar_reader::view
