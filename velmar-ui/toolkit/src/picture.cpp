#include "velmar_ui/toolkit/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace velmar_ui::toolkit {

namespace {

// A grey picture (a cover) drawn at the nearest pixel, made here, on this
// thread, into the format of the frame the host renders into (RGB16). Left
// Grayscale8, the painter converts the whole picture to that format at its
// paint, and a large one's conversion is split over the toolkit's
// thread pool, which starts a thread a core at a program's first cover (a
// session's first frame) and runs a generic per-pixel fetch and store. The
// levels are those Qt's own conversion gives, taken from it once; a smoothed
// picture stays grey, as the painter's smooth scaling reads it at its full
// precision.
//
// Qt's levels are each grey's top bits in every channel (5, 6 and 5 of
// them); where they are, eight pixels are made at a time with that
// arithmetic, else from the table.
using Bytes8 = std::uint8_t __attribute__((vector_size(8)));
using Levels8 = std::uint16_t __attribute__((vector_size(16)));

// One grey (std::uint16_t) or eight (Levels8) widened to 16 bits.
template <class G>
constexpr G top_bits(G g) noexcept {
    return ((g >> 3) << 11) | ((g >> 2) << 5) | (g >> 3);
}

QImage nearest_texture_image(const QImage& image) {
    if (image.format() != QImage::Format_Grayscale8) return image;
    static const std::array<quint16, 256> kLevels = [] {
        QImage ramp(256, 1, QImage::Format_Grayscale8);
        for (int g = 0; g < 256; ++g) ramp.scanLine(0)[g] = static_cast<uchar>(g);
        const QImage wide = ramp.convertToFormat(QImage::Format_RGB16);
        std::array<quint16, 256> levels{};
        const auto* row = reinterpret_cast<const quint16*>(wide.constScanLine(0));
        std::copy(row, row + 256, levels.begin());
        return levels;
    }();
    static const bool kTopBits = [] {
        for (unsigned g = 0; g < 256; ++g)
            if (kLevels[g] != top_bits(static_cast<std::uint16_t>(g))) return false;
        return true;
    }();
    QImage out(image.size(), QImage::Format_RGB16);
    if (out.isNull()) return image;
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* from = image.constScanLine(y);
        auto* to = reinterpret_cast<quint16*>(out.scanLine(y));
        int x = 0;
        if (kTopBits) {
            for (; x + 8 <= width; x += 8) {
                Bytes8 grey;
                std::memcpy(&grey, from + x, sizeof grey);
                const Levels8 level = top_bits(__builtin_convertvector(grey, Levels8));
                std::memcpy(to + x, &level, sizeof level);
            }
        }
        for (; x < width; ++x) to[x] = kLevels[from[x]];
    }
    return out;
}

}  // namespace

Picture::Picture(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    connect(this, &QQuickItem::smoothChanged, this, &QQuickItem::update);
}

void Picture::set_image(const QImage& image) {
    // Pictures are shared copies: the same cache key is the same picture.
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    new_picture_ = true;
    emit image_changed();
    emit painted_changed();
    update();
}

void Picture::set_image_value(const QVariant& value) {
    set_image(value.canConvert<QImage>() ? value.value<QImage>() : QImage());
}

void Picture::set_fill(Fill fill) {
    if (fill == fill_) return;
    fill_ = fill;
    emit fill_changed();
    emit painted_changed();
    update();
}

QRectF Picture::place(QSizeF box, QSize picture, Fill fill) {
    if (box.width() <= 0 || box.height() <= 0) return {};
    if (fill == Stretch || picture.width() <= 0 || picture.height() <= 0) return {QPointF(0, 0), box};
    const qreal scale = std::min(box.width() / picture.width(), box.height() / picture.height());
    const QSizeF size(picture.width() * scale, picture.height() * scale);
    return {QPointF((box.width() - size.width()) / 2, (box.height() - size.height()) / 2), size};
}

void Picture::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (now.size() != before.size()) emit painted_changed();
}

QSGNode* Picture::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    const QRectF target = painted();
    if (image_.isNull() || target.isEmpty()) {
        delete node;
        new_picture_ = true;
        return nullptr;
    }
    // A grey picture's texture follows the sampling it was made for.
    if (image_.format() == QImage::Format_Grayscale8 && texture_nearest_ == smooth()) new_picture_ = true;
    if (new_picture_) {
        // A new node for a new picture: the node owns its texture, and
        // dropping the node is the one sure way to drop the old texture.
        delete node;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        texture_nearest_ = !smooth();
        node->setTexture(window()->createTextureFromImage(texture_nearest_ ? nearest_texture_image(image_) : image_));
        new_picture_ = false;
    }
    node->setRect(target);
    node->setSourceRect(QRectF(0, 0, image_.width(), image_.height()));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

}  // namespace velmar_ui::toolkit
