// `Frame` (QML type of Velmar.Ui): a filled box with an even frame, drawn on
// the panel's own pixels. It stands where a bordered or rounded Rectangle
// would, for the outlines that must come out even at a panel's scale.
//
// Qt's software Rectangle places a frame's four sides and its corner
// pictures each by its own rounding, so at a scale of 1404 / 1264 a 2-unit
// frame comes out 2 pixels on one side and 3 on the other and the corners
// miss their sides by a pixel (a notch, or a paper line on a dark face).
// This item snaps its box to whole panel pixels once (its origin rounded,
// its size rounded on its own, so equal boxes are equal wherever they
// stand) and draws the frame as whole pixels on every side, the corners as
// one path with the sides.
//
//   color         the fill inside the frame (transparent: none)
//   frame_color   the frame's colour
//   frame_width   the frame's thickness in window units (0: no frame);
//                 drawn as the nearest whole number of panel pixels, at
//                 least one
//   radius        the corners' radius in window units (0: square)
#pragma once

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmar_ui::toolkit {

class Frame : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE set_color NOTIFY look_changed)
    Q_PROPERTY(QColor frame_color READ frame_color WRITE set_frame_color NOTIFY look_changed)
    Q_PROPERTY(qreal frame_width READ frame_width WRITE set_frame_width NOTIFY look_changed)
    Q_PROPERTY(qreal radius READ radius WRITE set_radius NOTIFY look_changed)
public:
    explicit Frame(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void set_color(const QColor& c);
    QColor frame_color() const { return frame_color_; }
    void set_frame_color(const QColor& c);
    qreal frame_width() const noexcept { return frame_width_; }
    void set_frame_width(qreal w);
    qreal radius() const noexcept { return radius_; }
    void set_radius(qreal r);

    // The panel pixels a box covers: its origin rounded, its size rounded
    // apart from it (at least one pixel for a box of any size).
    struct Pixels {
        int x, y, width, height;
        bool operator==(const Pixels&) const = default;
    };
    static Pixels snap(double x, double y, double width, double height);
    // A thickness in panel pixels: the nearest whole number, at least one
    // for anything above zero.
    static int thickness(double panel_pixels);

signals:
    void look_changed();

protected:
    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    QColor color_ = Qt::white;
    QColor frame_color_ = Qt::black;
    qreal frame_width_ = 0;
    qreal radius_ = 0;
};

}  // namespace velmar_ui::toolkit
