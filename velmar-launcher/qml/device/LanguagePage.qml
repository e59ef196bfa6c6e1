// LanguagePage: "Language" (key "language"): the one language the device
// speaks, "English (UK)". No inputs; only its back control.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Language"
}
