// Small helpers for the window's screen tests: an item's box in window
// coordinates, a QML signal raised by name, and the grey of a window point.
#pragma once

#include <ostream>
#include <string_view>

#include <QMetaObject>
#include <QQuickItem>
#include <QRectF>
#include <QString>

#include "screen.h"

namespace session_test {

inline QString q(const char* s) { return QString::fromUtf8(s); }

// The item's box in the window's logical pixels; an empty box when absent.
inline QRectF window_rect(SessionScreen& screen, std::string_view name) {
    QQuickItem* item = screen.item(name);
    if (!item) return {};
    return item->mapRectToItem(screen.window().root(), QRectF(0, 0, item->width(), item->height()));
}

// The middle of the item, to tap it.
inline QPointF middle_of(SessionScreen& screen, std::string_view name) { return window_rect(screen, name).center(); }

inline void tap_item(SessionScreen& screen, std::string_view name) {
    const QPointF p = middle_of(screen, name);
    screen.tap(p.x(), p.y());
}

}  // namespace session_test

// Texts in failure messages as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
