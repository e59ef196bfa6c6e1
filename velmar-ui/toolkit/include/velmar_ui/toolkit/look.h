// `Look` (QML singleton of Velmar.Ui): the ink-and-paper switch the shared
// components draw by, and the palette every program's screens draw with.
// One per process: a program's own global of the same meaning (the reader's
// `Appearance`, the session's `Theme`) forwards its flag here, so the
// components and the program's screens turn together. Each colour is a pair
// that follows dark_mode (light / dark):
//
//   dark_mode  false: black ink on white paper; true: white on black
//   ink        #000000 / #FFFFFF  text, glyph strokes and fills, frames
//   paper      #FFFFFF / #000000  page and card fills, text on ink
//   muted      #6E6E6E / #919191  secondary labels, values, details, hints
//   rule       #CDCDCD / #323232  dividers and light frames
//   secondary  #969696 / #696969  second lines and chevrons of settings rows
//
// and the width every window is laid out at (orvell_platform::kLayoutWidth),
// so no screen writes a width of its own:
//
//   Rectangle { width: Look.window_width; height: 1; color: Look.rule }
#pragma once

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "orvell_platform/layout.h"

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
    Q_PROPERTY(QColor muted READ muted NOTIFY dark_mode_changed)
    Q_PROPERTY(QColor rule READ rule NOTIFY dark_mode_changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY dark_mode_changed)
    Q_PROPERTY(int window_width READ window_width CONSTANT)
public:
    // The process's one instance (QML's too; the engine does not own it).
    static Look* shared();
    static Look* create(QQmlEngine*, QJSEngine*);

    bool dark_mode() const noexcept { return dark_mode_; }
    void set_dark_mode(bool dark);
    QColor ink() const { return dark_mode_ ? QColor(0xFF, 0xFF, 0xFF) : QColor(0, 0, 0); }
    QColor paper() const { return dark_mode_ ? QColor(0, 0, 0) : QColor(0xFF, 0xFF, 0xFF); }
    QColor muted() const { return dark_mode_ ? QColor(0x91, 0x91, 0x91) : QColor(0x6E, 0x6E, 0x6E); }
    QColor rule() const { return dark_mode_ ? QColor(0x32, 0x32, 0x32) : QColor(0xCD, 0xCD, 0xCD); }
    QColor secondary() const { return dark_mode_ ? QColor(0x69, 0x69, 0x69) : QColor(0x96, 0x96, 0x96); }
    static constexpr int window_width() noexcept { return static_cast<int>(orvell_platform::kLayoutWidth); }

signals:
    void dark_mode_changed();

private:
    // Not default-constructible from outside, so QML takes create().
    explicit Look(QObject* parent = nullptr) : QObject(parent) {}
    bool dark_mode_ = false;
};

}  // namespace velmar_ui::toolkit
