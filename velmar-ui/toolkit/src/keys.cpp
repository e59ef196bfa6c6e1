#include "velmar_ui/toolkit/keys.h"

#include <QChar>
#include <QString>

#include "orvell_platform/text.h"

namespace velmar_ui::keyboard {

QtKey qt_key_of(char32_t c, bool ctrl) {
    switch (c) {
        case kBackspace:
            return {Qt::Key_Backspace, QStringLiteral("\b")};
        case kTab:
            return {Qt::Key_Tab, QStringLiteral("\t")};
        case kReturn:
            return {Qt::Key_Return, QStringLiteral("\r")};
        case kEscape:
            return {Qt::Key_Escape, QString(QChar(0x1B))};
        case kDelete:
            return {Qt::Key_Delete, QString(QChar(0x7F))};
        case kUp:
            return {Qt::Key_Up, {}};
        case kDown:
            return {Qt::Key_Down, {}};
        case kLeft:
            return {Qt::Key_Left, {}};
        case kRight:
            return {Qt::Key_Right, {}};
        case kHome:
            return {Qt::Key_Home, {}};
        case kEnd:
            return {Qt::Key_End, {}};
        case kPageUp:
            return {Qt::Key_PageUp, {}};
        case kPageDown:
            return {Qt::Key_PageDown, {}};
        case kInsert:
            return {Qt::Key_Insert, {}};
        default:
            break;
    }
    const QString text = QString::fromUcs4(&c, 1);
    // Qt names a printable key by its upper-case character.
    const QString upper = text.toUpper();
    int key = upper.size() == 1 ? upper.at(0).unicode() : static_cast<int>(c);
    if (c == U' ') key = Qt::Key_Space;
    if (ctrl && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'))) {
        const char32_t control = (c | 0x20) - U'a' + 1;
        return {key, QString(QChar(static_cast<char16_t>(control)))};
    }
    return {key, text};
}

bool type_into(toolkit::Host& host, const Typed& typed) {
    if (typed.text.empty()) return false;
    std::size_t i = 0;
    const char32_t first = orvell_platform::text::decode_utf8(typed.text, i);
    QtKey k = qt_key_of(first, typed.ctrl);
    // A tap types one character; a longer text travels whole on the first
    // character's key.
    if (i < typed.text.size()) k.text = QString::fromUtf8(typed.text.data(), static_cast<qsizetype>(typed.text.size()));
    const Qt::KeyboardModifiers mods = typed.ctrl ? Qt::ControlModifier : Qt::NoModifier;
    // As from a real keyboard: the Control key's own events carry the state
    // before them (Qt reports them flipped), the key between carries Ctrl.
    if (typed.ctrl) host.key(Qt::Key_Control, true, Qt::NoModifier);
    const bool taken = host.key(k.key, true, mods, k.text);
    host.key(k.key, false, mods, k.text);
    if (typed.ctrl) host.key(Qt::Key_Control, false, Qt::ControlModifier);
    return taken;
}

}  // namespace velmar_ui::keyboard

namespace velmar_ui::physical_keyboard {

bool type_key(toolkit::Host& host, const TypedKey& key) {
    if (key.text.empty()) return false;
    std::size_t i = 0;
    const char32_t c = orvell_platform::text::decode_utf8(key.text, i);
    const keyboard::QtKey k = keyboard::qt_key_of(c, key.control);
    struct Mod {
        bool held;
        int key;
        Qt::KeyboardModifier flag;
    };
    const Mod mods[] = {{key.shift, Qt::Key_Shift, Qt::ShiftModifier},
                        {key.control, Qt::Key_Control, Qt::ControlModifier},
                        {key.alt, Qt::Key_Alt, Qt::AltModifier},
                        {key.meta, Qt::Key_Meta, Qt::MetaModifier}};
    // Each modifier's own press carries the state before it and its
    // release the state with it, as Qt reports a real keyboard's.
    Qt::KeyboardModifiers state = Qt::NoModifier;
    for (const Mod& m : mods) {
        if (!m.held) continue;
        host.key(m.key, true, state);
        state |= m.flag;
    }
    const bool taken = host.key(k.key, true, state, k.text);
    host.key(k.key, false, state, k.text);
    for (auto m = std::rbegin(mods); m != std::rend(mods); ++m) {
        if (!m->held) continue;
        host.key(m->key, false, state);
        state &= ~m->flag;
    }
    return taken;
}

}  // namespace velmar_ui::physical_keyboard
