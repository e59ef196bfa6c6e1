/*
 * Each call resolves the name afresh and keeps no state, so QML gets the same answer from font()
 * as from the single-value methods.
 */
#include "fonts_singleton.h"

#include "velmar_ui/toolkit/fonts.h"

namespace velmar_ui::toolkit {

QFont FontsSingleton::font(const QString& name, qreal pixel_size) const {
    const fonts::Face face = fonts::resolve(name.toStdString());
    QFont f(QString::fromStdString(face.family));
    // QFont in Qt 6 counts weights on the same scale, so Bold's 700 passes unchanged.
    f.setWeight(static_cast<QFont::Weight>(face.weight));
    f.setItalic(face.italic);
    // Qt takes whole pixel sizes only; the screens' sizes are whole.
    f.setPixelSize(qMax(1, qRound(pixel_size)));
    return f;
}

QString FontsSingleton::family(const QString& name) const {
    return QString::fromStdString(fonts::resolve(name.toStdString()).family);
}

int FontsSingleton::weight(const QString& name) const { return fonts::resolve(name.toStdString()).weight; }

bool FontsSingleton::italic(const QString& name) const { return fonts::resolve(name.toStdString()).italic; }

}  // namespace velmar_ui::toolkit
