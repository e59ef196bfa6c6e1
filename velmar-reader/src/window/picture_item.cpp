#include "window/picture_item.h"

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace velmar_reader::readerui {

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
    auto* node = static_cast<QSGImageNode*>(old);
    if (image_.isNull() || width() <= 0 || height() <= 0) {
        delete node;
        new_picture_ = true;
        return nullptr;
    }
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
        const bool as_frame = image_.format() == QImage::Format_RGB16;
        node->setTexture(window()->createTextureFromImage(
            image_, as_frame ? QQuickWindow::TextureHasAlphaChannel : QQuickWindow::CreateTextureOptions{}));
        new_picture_ = false;
    }
    node->setRect(QRectF(0, 0, width(), height()));
    node->setSourceRect(QRectF(0, 0, image_.width(), image_.height()));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

}  // namespace velmar_reader::readerui
