// What every generated window model shares (velmar_ui_add_window): how an
// equal write is told apart, and how a callback slot is raised.
#pragma once

#include <cmath>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace velmar_ui::toolkit {

// Equal values change nothing; for floats a NaN written over a NaN is equal
// too, so a publish that repeats one wakes nobody.
template <class T>
bool window_same(const T& a, const T& b) {
    return a == b;
}
template <>
inline bool window_same<float>(const float& a, const float& b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// A view record's plain value as the window's (texts become QString).
inline QString window_value(const std::string& text) { return QString::fromStdString(text); }
inline QStringList window_value(const std::vector<std::string>& texts) {
    QStringList out;
    out.reserve(static_cast<qsizetype>(texts.size()));
    for (const auto& t : texts) out.push_back(QString::fromStdString(t));
    return out;
}
template <class T>
requires std::is_arithmetic_v<T> T window_value(T value) { return value; }
// A plain row's enumeration (a glyph's code) as the window's number.
template <class T>
requires std::is_enum_v<T>
int window_value(T value) { return static_cast<int>(value); }

// A callback's list of texts as a feature's intents take it.
inline std::vector<std::string> plain_texts(const QStringList& texts) {
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(texts.size()));
    for (const auto& t : texts) out.push_back(t.toStdString());
    return out;
}

// Takes the handler out of its slot, calls it and puts it back: a slot
// without a handler, or raised again from inside its own handler, does
// nothing.
template <class F, class... A>
void raise_slot(F& slot, A&&... args) {
    F handler = std::move(slot);
    slot = nullptr;
    if (!handler) return;
    handler(std::forward<A>(args)...);
    // A handler registered meanwhile (handlers never do) would win.
    if (!slot) slot = std::move(handler);
}

}  // namespace velmar_ui::toolkit
