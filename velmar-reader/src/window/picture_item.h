// PictureItem: a picture (QImage) stretched over the item's box.
//
// QML's Image takes addresses, not pictures the program holds; the reader's
// pictures (the rendered page, previews, covers) are QImages written into
// window properties, and this item shows one as it is. `smooth` false (the
// page) samples the nearest pixel; nothing is drawn for a null picture.
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmar_reader::readerui {

class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QImage image READ image WRITE set_image NOTIFY image_changed)
    // The picture's own size, so a screen can fit it into a box keeping its
    // proportions (0 x 0 for none).
    Q_PROPERTY(int picture_width READ picture_width NOTIFY image_changed)
    Q_PROPERTY(int picture_height READ picture_height NOTIFY image_changed)
public:
    explicit PictureItem(QQuickItem* parent = nullptr);

    const QImage& image() const noexcept { return image_; }
    void set_image(const QImage& image);
    int picture_width() const noexcept { return image_.width(); }
    int picture_height() const noexcept { return image_.height(); }

signals:
    void image_changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QImage image_;
    bool new_picture_ = true;
};

}  // namespace velmar_reader::readerui
