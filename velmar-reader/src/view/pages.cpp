#include "view/pages.h"

#include <algorithm>
#include <cstring>

#include "dark/dark.h"

namespace velmar_reader::view {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using orvell_platform::Error;

void put(QImage& img, u32 x, u32 y, std::uint8_t g) {
    uchar* p = img.scanLine(static_cast<int>(y)) + 3 * std::size_t{x};
    p[0] = p[1] = p[2] = g;
}

// Writes the grey rows into the image (same size), one pass.
void spread(QImage& img, std::span<const std::uint8_t> grey, u32 width, u32 height) {
    for (u32 y = 0; y < height; ++y) {
        uchar* row = img.scanLine(static_cast<int>(y));
        const std::uint8_t* g = grey.data() + u64{y} * width;
        for (u32 x = 0; x < width; ++x) row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g[x];
    }
}

typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::uint16_t Words16 __attribute__((vector_size(32)));

bool contains(const Rect& r, u64 x, u64 y) {
    return r.x <= x && x < u64{r.x} + r.width && r.y <= y && y < u64{r.y} + r.height;
}

}  // namespace

void grey_row_565(std::uint16_t* __restrict out, const std::uint8_t* __restrict grey, u32 width) noexcept {
    // Sixteen pixels a step in 128-bit vectors: a page is 2.6 million.
    u32 x = 0;
    for (; x + 16 <= width; x += 16) {
        Bytes16 b;
        std::memcpy(&b, grey + x, sizeof b);
        const Words16 g = __builtin_convertvector(b, Words16);
        const Words16 p = (g & 0xF8) << 8 | (g & 0xFC) << 3 | g >> 3;
        std::memcpy(out + x, &p, sizeof p);
    }
    for (; x < width; ++x) {
        const unsigned g = grey[x];
        out[x] = static_cast<std::uint16_t>((g & 0xF8) << 8 | (g & 0xFC) << 3 | g >> 3);
    }
}

Pages::Pages(u32 width, u32 height) : width_(width), height_(height) {}

void Pages::resize(u32 width, u32 height) {
    if (width == width_ && height == height_) return;
    *this = Pages(width, height);
}

Error Pages::size_error(std::size_t got) const {
    return Error::invalid_input("the page is " + std::to_string(width_) + " by " + std::to_string(height_) +
                                ", which is " + std::to_string(u64{width_} * height_) + " bytes, and " +
                                std::to_string(got) + " arrived");
}

QImage Pages::widen_into_next(std::span<const std::uint8_t> grey) {
    // The same page again (its numbers in the bands changed once the book
    // was counted, say) keeps the image the window shows: a second image of
    // the same pixels beside it would be a page held for nothing, and the
    // window has nothing to draw anew. A new page takes the rows it shares
    // from the shown one as they are compared.
    if (same_as_shown(grey)) return shown_;
    QImage& img = ring_[next_];
    next_ = (next_ + 1) % ring_.size();
    // Made when first written, and written whole: a start makes one, at its
    // first page. The page stays in grey, half the frame's RGB565: the
    // window turns only the rows it draws into the frame's format, as it
    // draws them.
    if (img.isNull()) img = QImage(static_cast<int>(width_), static_cast<int>(height_), QImage::Format_Grayscale8);
    // scanLine() detaches an image the window still holds before writing.
    for (u32 y = 0; y < height_; ++y)
        std::memcpy(img.scanLine(static_cast<int>(y)), grey.data() + u64{y} * width_, width_);
    shown_ = img;
    return img;
}

bool Pages::same_as_shown(std::span<const std::uint8_t> grey) const {
    if (shown_.isNull() || shown_.width() != static_cast<int>(width_) || shown_.height() != static_cast<int>(height_))
        return false;
    for (u32 y = 0; y < height_; ++y)
        if (std::memcmp(grey.data() + u64{y} * width_, shown_.constScanLine(static_cast<int>(y)), width_) != 0)
            return false;
    return true;
}

orvell_platform::Result<QImage> Pages::lent(std::shared_ptr<const std::vector<std::uint8_t>> grey) {
    if (!grey) return std::unexpected(size_error(0));
    if (grey->size() != u64{width_} * height_) return std::unexpected(size_error(grey->size()));
    if (grey->empty()) return QImage();
    // The page lent before, still the surface's, or the same pixels again.
    if (!shown_.isNull() && shown_.constBits() == grey->data()) return shown_;
    if (same_as_shown(*grey)) return shown_;
    // Read-only over the surface's bytes, holding them until the last copy
    // of the image goes: a write on this side copies it first.
    auto* hold = new std::shared_ptr<const std::vector<std::uint8_t>>(std::move(grey));
    QImage img(
        (*hold)->data(), static_cast<int>(width_), static_cast<int>(height_), static_cast<qsizetype>(width_),
        QImage::Format_Grayscale8,
        [](void* held) { delete static_cast<std::shared_ptr<const std::vector<std::uint8_t>>*>(held); }, hold);
    if (img.isNull()) {
        delete hold;
        return std::unexpected(Error::invalid_input("the page could not be lent to the window"));
    }
    shown_ = img;
    return img;
}

orvell_platform::Result<QImage> Pages::image_with_pictures(std::shared_ptr<const std::vector<std::uint8_t>> grey,
                                                           const std::vector<marks::PageOp>& ops, bool bookmark,
                                                           const std::vector<Rect>& pictures) {
    if (ops.empty() && !bookmark && pictures.empty()) return lent(std::move(grey));
    if (!grey) return std::unexpected(size_error(0));
    return image_with_pictures(std::span<const std::uint8_t>(*grey), ops, bookmark, pictures);
}

orvell_platform::Result<QImage> Pages::widen(std::span<const std::uint8_t> grey) {
    if (grey.size() != u64{width_} * height_) return std::unexpected(size_error(grey.size()));
    return widen_into_next(grey);
}

orvell_platform::Result<QImage> Pages::image_with_pictures(std::span<const std::uint8_t> grey,
                                                           const std::vector<marks::PageOp>& ops, bool bookmark,
                                                           const std::vector<Rect>& pictures) {
    if (ops.empty() && !bookmark && pictures.empty()) return widen(grey);
    if (grey.size() != u64{width_} * height_) return std::unexpected(size_error(grey.size()));
    scratch_.assign(grey.begin(), grey.end());
    dark::preserve_pictures(scratch_, width_, pictures);
    marks::paint(scratch_, width_, height_, ops, bookmark);
    return widen_into_next(scratch_);
}

QImage Panes::crop_with_pictures(u32 pane_width, u32 pane_height, std::span<const std::uint8_t> grey, u32 page_width,
                                 u32 page_height, const std::vector<Rect>& pictures) {
    QImage img(static_cast<int>(pane_width), static_cast<int>(pane_height), QImage::Format_RGB888);
    for (u32 i = 0; i < pane_height; ++i)
        for (u32 j = 0; j < pane_width; ++j) {
            const u64 x = u64{j} + 96, y = u64{i} + 256;
            const auto picture =
                std::find_if(pictures.begin(), pictures.end(), [&](const Rect& r) { return contains(r, x, y); });
            std::uint8_t g;
            if (y < page_height) {
                const u64 at = y * page_width + x;
                g = x < page_width && at < grey.size() ? grey[at] : 255;
                if (picture != pictures.end()) g = static_cast<std::uint8_t>(255 - g);
            } else {
                g = picture != pictures.end() ? 0 : 255;
            }
            put(img, j, i, g);
        }
    return img;
}

QImage Card::scale(u32 card_width, u32 card_height, std::span<const std::uint8_t> grey, u32 w, u32 h) {
    QImage img(static_cast<int>(card_width), static_cast<int>(card_height), QImage::Format_RGB888);
    for (u32 r = 0; r < card_height; ++r) {
        const u64 r0 = u64{h} * r / card_height;
        const u64 r1 = std::min<u64>(std::max<u64>(u64{h} * (r + 1) / card_height, r0 + 1), h);
        for (u32 c = 0; c < card_width; ++c) {
            const u64 c0 = u64{w} * c / card_width;
            const u64 c1 = std::min<u64>(std::max<u64>(u64{w} * (c + 1) / card_width, c0 + 1), w);
            u64 sum = 0, count = 0;
            for (u64 y = r0; y < r1; ++y)
                for (u64 x = c0; x < c1; ++x) {
                    const u64 at = y * w + x;
                    if (at < grey.size()) {
                        sum += grey[at];
                        ++count;
                    }
                }
            put(img, c, r, count == 0 ? 255 : static_cast<std::uint8_t>(sum / count));
        }
    }
    return img;
}

orvell_platform::Result<QImage> Thumb::image(std::span<const std::uint8_t> grey, u32 width, u32 height) {
    if (width == 0 || height == 0 || u64{width} * height != grey.size())
        return std::unexpected(Error::invalid_input(
            "the cover is " + std::to_string(width) + " by " + std::to_string(height) + ", which is " +
            std::to_string(u64{width} * height) + " bytes, and " + std::to_string(grey.size()) + " arrived"));
    QImage img(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGB888);
    spread(img, grey, width, height);
    return img;
}

}  // namespace velmar_reader::view
