// LanguagePage: "Language" (key "language"): the one language the device
// speaks, shown, not chosen. No inputs; only its back control.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Language"

    SectionHeading {
        objectName: "LanguageHeading"
        x: 64; y: 318; width: 1136; height: 50
        text: "Language"
    }
    // Information only: no chevron, no rule, no tap.
    SettingsRow {
        objectName: "LanguageRow"
        x: 64; y: 390; width: 1136; height: 104
        title: "Language:"
        value: "English (UK)"
        chevron: false
        rule: false
    }
    NoteText {
        objectName: "LanguageNote"
        x: 64; y: 546; width: 1136
        paragraphs: ["English is the only language currently available."]
    }
}
