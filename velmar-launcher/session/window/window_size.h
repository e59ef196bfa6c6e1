// The session window's size in logical pixels, for C++ and QML alike: the
// root is laid out at it and the panel shows it scaled. `WindowSize` (QML
// singleton of Velmar.Session) hands the same width to the pages, so no page
// writes a width of its own:
//
//   Rectangle { width: WindowSize.width; height: 1 }
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "orvell_platform/layout.h"

namespace velmar_launcher::ui {

inline constexpr int kWindowWidth = static_cast<int>(orvell_platform::kLayoutWidth);
inline constexpr int kWindowHeight = 1680;

class WindowSize : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int width READ width CONSTANT)
public:
    explicit WindowSize(QObject* parent = nullptr) : QObject(parent) {}
    static constexpr int width() noexcept { return kWindowWidth; }
};

}  // namespace velmar_launcher::ui
