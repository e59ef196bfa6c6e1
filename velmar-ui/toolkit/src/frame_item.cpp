#include "velmar_ui/toolkit/frame_item.h"

#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include <algorithm>
#include <cmath>

namespace velmar_ui::toolkit {

namespace {

// What one frame draws, as the item last gave it.
struct Look {
    QColor fill, frame;
    qreal frame_width = 0, radius = 0;
    QSizeF size;
};

class FrameNode : public QSGRenderNode {
public:
    explicit FrameNode(QQuickWindow* window) : window_(window) {}

    Look look;

    RenderingFlags flags() const override { return BoundedRectRendering; }
    // The box grown by a unit: the snapped box may reach a pixel past the
    // item's own edges, and the renderer clips a node to what it declares.
    QRectF rect() const override { return QRectF(QPointF(-1, -1), look.size + QSizeF(2, 2)); }

    void render(const RenderState* state) override {
        QSGRendererInterface* rif = window_->rendererInterface();
        auto* p = static_cast<QPainter*>(rif->getResource(window_, QSGRendererInterface::PainterResource));
        if (!p) return;
        const QRegion* clip = state->clipRegion();
        if (clip && !clip->isEmpty()) p->setClipRegion(*clip, Qt::ReplaceClip);
        // Where the item's box lands in panel pixels: the item's matrix
        // with the painter's own scale to the device under it.
        p->setTransform(matrix()->toTransform());
        const QTransform to_device = p->deviceTransform();
        const QRectF box = to_device.mapRect(QRectF(QPointF(0, 0), look.size));
        const double scale = std::sqrt(std::abs(to_device.determinant()));
        // From here on the painter counts panel pixels.
        p->setTransform(p->deviceTransform().inverted() * p->transform());
        p->setOpacity(inheritedOpacity());
        const Frame::Pixels px = Frame::snap(box.x(), box.y(), box.width(), box.height());
        const QRectF outer(px.x, px.y, px.width, px.height);
        const int side = look.frame_width > 0 ? Frame::thickness(look.frame_width * scale) : 0;
        const double r = std::clamp(look.radius * scale, 0.0, std::min(outer.width(), outer.height()) / 2);
        p->setPen(Qt::NoPen);
        // Square boxes are whole pixels and need no smoothing; rounded
        // corners are smoothed, their straight runs stay on whole pixels.
        p->setRenderHint(QPainter::Antialiasing, r > 0);
        const auto rounded = [](const QRectF& rect, double radius) {
            QPainterPath path;
            if (radius > 0)
                path.addRoundedRect(rect, radius, radius);
            else
                path.addRect(rect);
            return path;
        };
        const QRectF inner = outer.adjusted(side, side, -side, -side);
        const bool has_inside = inner.width() > 0 && inner.height() > 0;
        if (side > 0 && look.frame.alpha() > 0) {
            QPainterPath ring = rounded(outer, r);
            if (has_inside) ring = ring.subtracted(rounded(inner, std::max(0.0, r - side)));
            p->fillPath(ring, look.frame);
        }
        if (look.fill.alpha() > 0 && (side == 0 || has_inside)) {
            p->fillPath(side > 0 ? rounded(inner, std::max(0.0, r - side)) : rounded(outer, r), look.fill);
        }
    }

private:
    QQuickWindow* window_;
};

}  // namespace

Frame::Frame(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemHasContents, true);
    connect(this, &Frame::look_changed, this, &QQuickItem::update);
    connect(this, &QQuickItem::widthChanged, this, &QQuickItem::update);
    connect(this, &QQuickItem::heightChanged, this, &QQuickItem::update);
}

void Frame::set_color(const QColor& c) {
    if (c == color_) return;
    color_ = c;
    emit look_changed();
}

void Frame::set_frame_color(const QColor& c) {
    if (c == frame_color_) return;
    frame_color_ = c;
    emit look_changed();
}

void Frame::set_frame_width(qreal w) {
    if (w == frame_width_) return;
    frame_width_ = w;
    emit look_changed();
}

void Frame::set_radius(qreal r) {
    if (r == radius_) return;
    radius_ = r;
    emit look_changed();
}

int Frame::thickness(double panel_pixels) {
    if (!(panel_pixels > 0)) return 0;
    return std::max(1, static_cast<int>(std::lround(panel_pixels)));
}

Frame::Pixels Frame::snap(double x, double y, double width, double height) {
    const auto size = [](double v) { return v > 0 ? std::max(1, static_cast<int>(std::lround(v))) : 0; };
    return {static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), size(width), size(height)};
}

QSGNode* Frame::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    if (width() <= 0 || height() <= 0) {
        delete old;
        return nullptr;
    }
    auto* node = static_cast<FrameNode*>(old);
    if (!node) node = new FrameNode(window());
    node->look = {color_, frame_color_, frame_width_, radius_, size()};
    node->markDirty(QSGNode::DirtyMaterial);
    return node;
}

}  // namespace velmar_ui::toolkit
