// `Fonts` in QML (module Velmar.Ui): face names as the screens write them,
// turned into Qt fonts by velmar_ui::toolkit::fonts::resolve.
#pragma once

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace velmar_ui::toolkit {

class FontsSingleton : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Fonts)
    QML_SINGLETON
public:
    explicit FontsSingleton(QObject* parent = nullptr) : QObject(parent) {}

    // The face `name` ("Noto Sans Bold") at `pixel_size` logical pixels.
    Q_INVOKABLE QFont font(const QString& name, qreal pixel_size) const;
    Q_INVOKABLE QString family(const QString& name) const;
    // CSS weight (400 regular, 700 bold), which is also what QML's
    // font.weight takes.
    Q_INVOKABLE int weight(const QString& name) const;
    Q_INVOKABLE bool italic(const QString& name) const;
};

}  // namespace velmar_ui::toolkit
