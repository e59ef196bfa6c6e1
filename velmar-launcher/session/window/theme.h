// `Theme`, the session window's global dark-mode switch (QML singleton of
// Velmar.Session): `dark_mode` true draws white ink on black paper on every
// page; false, black on white. Colours follow it by binding, so switching it
// recolours the window at the next frame without building anything again.
//
//   auto& theme = velmar_launcher::ui::Theme::get(window);
//   theme.set_dark_mode(prefs.dark_mode);            // from the Home preference
//   child_env.dark = theme.get_dark_mode();          // a child follows the session
//
// The flag is the toolkit's `Look`, so Velmar.Ui's shared components turn
// with the session's own pages. `Style` (Style.qml) holds the colours.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "velmar_ui/toolkit/look.h"

namespace velmar_launcher::ui {

class MainWindow;

class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark_mode READ get_dark_mode WRITE set_dark_mode NOTIFY dark_mode_changed)
public:
    explicit Theme(QObject* parent = nullptr) : QObject(parent) {
        connect(velmar_ui::toolkit::Look::shared(), &velmar_ui::toolkit::Look::dark_mode_changed, this,
                &Theme::dark_mode_changed);
    }

    // The global of a window; the window makes it when it is built, so this
    // holds for every window there is.
    static Theme& get(const MainWindow& window);

    bool get_dark_mode() const noexcept { return velmar_ui::toolkit::Look::shared()->dark_mode(); }
    void set_dark_mode(bool dark) { velmar_ui::toolkit::Look::shared()->set_dark_mode(dark); }

signals:
    void dark_mode_changed();
};

}  // namespace velmar_launcher::ui
