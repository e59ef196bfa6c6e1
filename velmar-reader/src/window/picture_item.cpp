#include "window/picture_item.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <QPainter>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGRenderNode>
#include <QSGRendererInterface>
#include <QSGTexture>

#include "view/pages.h"

namespace velmar_reader::readerui {

namespace {

// A grey page the size of its item, drawn into the frame as the frame's
// RGB565 row by row, only the rows a render repaints: the page is kept in
// grey (half the frame's size) and never whole in the frame's format beside
// the frame. Each strip lands as an RGB565 picture of the same greys would,
// copied as it is.
class GreyPageNode final : public QSGRenderNode {
public:
    GreyPageNode(QQuickWindow* window, QImage grey) : window_(window), grey_(std::move(grey)) {}

    void render(const RenderState* state) override {
        auto* painter = static_cast<QPainter*>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        // The software scene graph names what it repaints; a node below
        // others that paints past it would paint over what they left.
        const QRegion* clip = state->clipRegion();
        if (!painter || grey_.isNull() || !clip || clip->isEmpty()) return;
        const QTransform to_window = matrix()->toTransform();
        bool invertible = false;
        const QTransform to_item = to_window.inverted(&invertible);
        if (!invertible) return;
        // What is repainted, in the item's own pixels: each rectangle of the
        // clip (in the window's; the bands around a page are two, far
        // apart) within the device (a repaint into a smaller target, as the
        // host's whole repaint makes, needs no more than its size).
        QPaintDevice* device = painter->device();
        const double ratio = device ? device->devicePixelRatioF() : 1.0;
        const QRectF target =
            device ? QRectF(0, 0, device->width() / ratio, device->height() / ratio) : QRectF(clip->boundingRect());
        painter->setClipRegion(*clip, Qt::ReplaceClip);
        painter->setTransform(to_window);
        for (const QRect& r : *clip) {
            const QRect part = to_item.mapRect(QRectF(r).intersected(target)).toAlignedRect().intersected(grey_.rect());
            if (!part.isEmpty()) draw(*painter, part);
        }
    }
    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering | OpaqueRendering; }
    QRectF rect() const override { return QRectF(0, 0, grey_.width(), grey_.height()); }

private:
    // The part's greys as the frame's RGB565, drawn in strips.
    void draw(QPainter& painter, const QRect& part) {
        constexpr int kStrip = 32;
        const int x0 = part.left(), width = part.width();
        if (strip_.width() < width || strip_.height() < kStrip)
            strip_ = QImage(std::max(width, strip_.width()), kStrip, QImage::Format_RGB16);
        for (int y = part.top(); y <= part.bottom(); y += kStrip) {
            const int n = std::min(kStrip, part.bottom() + 1 - y);
            for (int i = 0; i < n; ++i)
                view::grey_row_565(reinterpret_cast<std::uint16_t*>(strip_.scanLine(i)),
                                   grey_.constScanLine(y + i) + x0, static_cast<std::uint32_t>(width));
            painter.drawImage(QPointF(x0, y), strip_, QRectF(0, 0, width, n));
        }
    }

    QQuickWindow* window_;
    QImage grey_;
    QImage strip_;
};

}  // namespace

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    connect(this, &QQuickItem::smoothChanged, this, &QQuickItem::update);
}

void PictureItem::set_image(const QImage& image) {
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
    new_picture_ = true;
    emit image_changed();
    update();
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        delete old;
        new_picture_ = true;
        return nullptr;
    }
    // A grey page as large as the item on the software scene graph is drawn
    // from its greys; any other grey picture goes in as the frame's RGB565.
    const bool grey = image_.format() == QImage::Format_Grayscale8;
    const bool drawn_from_grey = grey &&
                                 window()->rendererInterface()->graphicsApi() == QSGRendererInterface::Software &&
                                 image_.width() == static_cast<int>(std::lround(width())) &&
                                 image_.height() == static_cast<int>(std::lround(height()));
    if (drawn_from_grey) {
        if (!new_picture_ && old && old->type() == QSGNode::RenderNodeType) return old;
        // A new node for a new picture, as below.
        delete old;
        new_picture_ = false;
        return new GreyPageNode(window(), image_);
    }
    if (old && old->type() == QSGNode::RenderNodeType) {
        delete old;
        old = nullptr;
        new_picture_ = true;
    }
    auto* node = static_cast<QSGImageNode*>(old);
    if (new_picture_) {
        // A new node for a new picture: the node owns its texture, and
        // dropping the node is the one sure way to drop the old texture.
        delete node;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        // The software scene graph converts an opaque texture to 32-bit RGB
        // and then every render converts it back into the RGB565 frame; one
        // already in the frame's format (the page) is kept as it is, which
        // asking for an alpha channel does, and is copied row by row. An
        // RGB565 picture has no alpha, so it is still drawn as opaque.
        QImage picture = image_;
        if (grey) {
            picture = QImage(image_.width(), image_.height(), QImage::Format_RGB16);
            for (int y = 0; y < image_.height(); ++y)
                view::grey_row_565(reinterpret_cast<std::uint16_t*>(picture.scanLine(y)), image_.constScanLine(y),
                                   static_cast<std::uint32_t>(image_.width()));
        }
        const bool as_frame = picture.format() == QImage::Format_RGB16;
        node->setTexture(window()->createTextureFromImage(
            picture, as_frame ? QQuickWindow::TextureHasAlphaChannel : QQuickWindow::CreateTextureOptions{}));
        new_picture_ = false;
    }
    node->setRect(QRectF(0, 0, width(), height()));
    node->setSourceRect(QRectF(0, 0, image_.width(), image_.height()));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

}  // namespace velmar_reader::readerui
