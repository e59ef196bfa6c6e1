// `Look` (QML singleton of Velmar.Ui): the ink-and-paper switch the shared
// components draw by. One per process: a program's own global of the same
// meaning (the reader's `Appearance`, an app's `Appearance` or `Theme`)
// forwards its flag here, so the components and the program's screens turn
// together.
//
//   dark_mode  false: black ink on white paper; true: white on black
//   ink        #000000, or #FFFFFF while dark_mode
//   paper      the other one
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace velmar_ui::toolkit {

class Look : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark_mode READ dark_mode WRITE set_dark_mode NOTIFY dark_mode_changed)
    Q_PROPERTY(QColor ink READ ink NOTIFY dark_mode_changed)
    Q_PROPERTY(QColor paper READ paper NOTIFY dark_mode_changed)
public:
    // The process's one instance (QML's too; the engine does not own it).
    static Look* shared();
    static Look* create(QQmlEngine*, QJSEngine*);

    bool dark_mode() const noexcept { return dark_mode_; }
    void set_dark_mode(bool dark);
    QColor ink() const { return dark_mode_ ? QColor(0xFF, 0xFF, 0xFF) : QColor(0, 0, 0); }
    QColor paper() const { return dark_mode_ ? QColor(0, 0, 0) : QColor(0xFF, 0xFF, 0xFF); }

signals:
    void dark_mode_changed();

private:
    // Not default-constructible from outside, so QML takes create().
    explicit Look(QObject* parent = nullptr) : QObject(parent) {}
    bool dark_mode_ = false;
};

}  // namespace velmar_ui::toolkit
