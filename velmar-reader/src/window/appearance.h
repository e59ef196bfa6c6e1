// `Appearance`, the reader window's ink-and-paper switch (QML singleton of
// Velmar.Reader). `dark_mode` true swaps ink (#000000) and paper (#FFFFFF)
// on every screen; the window sets it false when it is built and the reader
// never changes it. `Theme` (Theme.qml) derives the ink from it.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace velmar_reader::readerui {

class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark_mode READ dark_mode WRITE set_dark_mode NOTIFY dark_mode_changed)
public:
    using QObject::QObject;

    bool dark_mode() const noexcept { return dark_mode_; }
    void set_dark_mode(bool dark) {
        if (dark == dark_mode_) return;
        dark_mode_ = dark;
        emit dark_mode_changed();
    }

signals:
    void dark_mode_changed();

private:
    bool dark_mode_ = false;
};

}  // namespace velmar_reader::readerui
