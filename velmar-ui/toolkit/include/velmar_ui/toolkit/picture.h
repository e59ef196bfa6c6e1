// `Picture` (QML type of Velmar.Ui): a picture the program holds (QImage)
// drawn into the item's box.
//
// QML's Image takes addresses; the programs' pictures (covers, QR codes,
// rendered pages) are QImages written into window properties, and this item
// shows one as it is.
//
//   image     the picture; nothing is drawn for a null picture, nor for a
//             value that is not a picture (an undefined record field)
//   fill      Picture.Stretch: scaled to the box exactly (the default);
//             Picture.Contain: scaled to fit inside the box whole, keeping
//             its proportions, centred, the rest of the box left alone
//   smooth    (Item's) false samples the nearest pixel
//   picture_width, picture_height   the picture's own size (0 for none)
//   painted_x, painted_y, painted_width, painted_height   where in the box
//             the picture lands (the whole box while stretched)
#pragma once

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace velmar_ui::toolkit {

class Picture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant image READ image_value WRITE set_image_value NOTIFY image_changed)
    Q_PROPERTY(Fill fill READ fill WRITE set_fill NOTIFY fill_changed)
    Q_PROPERTY(int picture_width READ picture_width NOTIFY image_changed)
    Q_PROPERTY(int picture_height READ picture_height NOTIFY image_changed)
    Q_PROPERTY(qreal painted_x READ painted_x NOTIFY painted_changed)
    Q_PROPERTY(qreal painted_y READ painted_y NOTIFY painted_changed)
    Q_PROPERTY(qreal painted_width READ painted_width NOTIFY painted_changed)
    Q_PROPERTY(qreal painted_height READ painted_height NOTIFY painted_changed)
public:
    enum Fill { Stretch, Contain };
    Q_ENUM(Fill)

    explicit Picture(QQuickItem* parent = nullptr);

    const QImage& image() const noexcept { return image_; }
    void set_image(const QImage& image);
    QVariant image_value() const { return QVariant::fromValue(image_); }
    void set_image_value(const QVariant& value);
    Fill fill() const noexcept { return fill_; }
    void set_fill(Fill fill);
    int picture_width() const noexcept { return image_.width(); }
    int picture_height() const noexcept { return image_.height(); }
    qreal painted_x() const { return painted().x(); }
    qreal painted_y() const { return painted().y(); }
    qreal painted_width() const { return painted().width(); }
    qreal painted_height() const { return painted().height(); }

    // Where a picture of that size lands in a box of that size.
    static QRectF place(QSizeF box, QSize picture, Fill fill);

signals:
    void image_changed();
    void fill_changed();
    void painted_changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;

private:
    QRectF painted() const { return place(size(), image_.size(), fill_); }

    QImage image_;
    Fill fill_ = Stretch;
    bool new_picture_ = true;
    // Whether the texture was made for nearest sampling (a grey picture's
    // is then in the frame's own format; see updatePaintNode).
    bool texture_nearest_ = false;
};

}  // namespace velmar_ui::toolkit
