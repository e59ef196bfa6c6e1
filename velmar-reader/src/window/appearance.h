// `Appearance`, the reader window's ink-and-paper switch (QML singleton of
// Velmar.Reader). `dark_mode` true swaps ink (#000000) and paper (#FFFFFF)
// on every screen; the window sets it false when it is built and the reader
// never changes it. The flag is the toolkit's `Look`, whose palette the
// reader's screens draw with, so the shared components turn with them.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "velmar_ui/toolkit/look.h"

namespace velmar_reader::readerui {

class Appearance : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark_mode READ dark_mode WRITE set_dark_mode NOTIFY dark_mode_changed)
public:
    explicit Appearance(QObject* parent = nullptr) : QObject(parent) {
        connect(velmar_ui::toolkit::Look::shared(), &velmar_ui::toolkit::Look::dark_mode_changed, this,
                &Appearance::dark_mode_changed);
    }

    bool dark_mode() const noexcept { return velmar_ui::toolkit::Look::shared()->dark_mode(); }
    void set_dark_mode(bool dark) { velmar_ui::toolkit::Look::shared()->set_dark_mode(dark); }

signals:
    void dark_mode_changed();
};

}  // namespace velmar_reader::readerui
