// KeyFace: how one key of the on-screen keyboard looks, from its row alone.
//
// An `active` key is inverted (paper and ink swap on the face) while its
// border keeps the window's ink, so an inverted key still reads as a key in
// both modes. Label, glyph and lock bar are all drawn in the face's ink.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: face

    property string label: ""
    property int glyph: 0
    property bool active: false
    property bool locked: false
    // Width of the key's box before the face's inset: wide keys (space,
    // return) take the small label size.
    property real box_width: 0

    readonly property bool inverted: face.active !== Appearance.dark_mode
    readonly property color ink: face.inverted ? "#FFFFFF" : "#000000"
    // Mode and layer keys carry words, which would not fit at the letters'
    // size; the match is exact, so "abc" is a letter-sized label.
    readonly property int label_size: (face.box_width > 150
                                       || ["ABC", "123", "#+=", "Esc", "Tab", "Ctrl"].indexOf(face.label) >= 0)
                                      ? 32 : 48

    color: face.inverted ? "#000000" : "#FFFFFF"
    radius: 12
    border.width: 2
    border.color: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    Text {
        objectName: "KeyLabel"
        visible: face.label !== ""
        x: 0
        y: 0
        width: face.width
        height: face.height
        text: face.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", face.label_size)
        color: face.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }

    KeyGlyph {
        objectName: "KeyGlyph"
        x: (face.width - 52) / 2
        y: (face.height - 52) / 2
        glyph: face.glyph
        ink: face.ink
    }

    Rectangle {
        objectName: "KeyLockBar"
        visible: face.locked
        x: (face.width - 48) / 2
        y: face.height - 26
        width: 48
        height: 4
        color: face.ink
    }
}
