#include "velmar_ui/toolkit/picture.h"

#include <algorithm>

#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>

namespace velmar_ui::toolkit {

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
    if (new_picture_) {
        // A new node for a new picture: the node owns its texture, and
        // dropping the node is the one sure way to drop the old texture.
        delete node;
        node = window()->createImageNode();
        node->setOwnsTexture(true);
        node->setTexture(window()->createTextureFromImage(image_));
        new_picture_ = false;
    }
    node->setRect(target);
    node->setSourceRect(QRectF(0, 0, image_.width(), image_.height()));
    node->setFiltering(smooth() ? QSGTexture::Linear : QSGTexture::Nearest);
    return node;
}

}  // namespace velmar_ui::toolkit
