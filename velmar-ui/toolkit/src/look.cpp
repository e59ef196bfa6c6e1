#include "velmar_ui/toolkit/look.h"

#include <QQmlEngine>

namespace velmar_ui::toolkit {

Look* Look::shared() {
    // Lives as long as the process: every engine and every program global
    // that forwards to it may outlive any one window.
    static Look* const look = new Look();
    return look;
}

Look* Look::create(QQmlEngine*, QJSEngine*) {
    Look* look = shared();
    QQmlEngine::setObjectOwnership(look, QQmlEngine::CppOwnership);
    return look;
}

void Look::set_dark_mode(bool dark) {
    if (dark == dark_mode_) return;
    dark_mode_ = dark;
    emit dark_mode_changed();
}

}  // namespace velmar_ui::toolkit
