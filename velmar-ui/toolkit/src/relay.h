// Small QObjects through which QML reaches the host's C++ callers.
#pragma once

#include <utility>

#include <QObject>
#include <QUrl>
#include <QVariantList>

#include "velmar_ui/toolkit/host.h"

namespace velmar_ui::toolkit {

// Carries one signal of a QML object to a C++ callback. The QML side
// connects the signal to a function that calls fire() with the signal's
// arguments, so any signal, whatever its parameter types, arrives as a list.
class SignalRelay : public QObject {
    Q_OBJECT
public:
    SignalRelay(Callback callback, QObject* parent) : QObject(parent), callback_(std::move(callback)) {}

    Q_INVOKABLE void fire(const QVariantList& args) {
        if (callback_) callback_(args);
    }

private:
    Callback callback_;
};

// Takes every address Qt is asked to open and opens none: a reader has no
// browser, and a tap on a link must not start anything.
class UrlSink : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public slots:
    void open(const QUrl&) {}
};

}  // namespace velmar_ui::toolkit
