// KeyButton: one key of an on-screen keyboard, from one key record: a face
// drawn in the cap box (cap_x, cap_y, cap_width, cap_height) and a touch
// area over the touch box (hit_x, hit_y, hit_width, hit_height), both in the
// keyboard's coordinates; the root sits at the keyboard's origin and is
// empty, so a grid repeats keys without placing them. A tap on the touch box
// raises tapped(); what the key does is the program's business.
//
// The face: paper with an ink border; `on` keys are inverted (ink face,
// paper label), `pressed` turns the look over for a moment (an on key shows
// plain). The border keeps the window's ink, so an inverted key still reads
// as a key in both modes. `framed` keys are inset 6 left and right and 7 top
// and bottom inside the cap box, with a 2-pixel border and 12-pixel corners,
// and wide keys (cap box over 150) or the six mode words take the small
// 32-pixel label; unframed keys fill the cap box square and bare, at 48.
// On the face: the label, the glyph of `kind` (1 shift, 2 backspace, 4 to 7
// the arrows; KeyGlyph), the space mark for kind 3 and the lock bar while
// `locked`, all in the face's ink.
//
// Every program's key rows are the toolkit's KeyCap record, whose fields
// have these names (velmar_ui/toolkit/key_cap.h).
import QtQuick
import Velmar.Ui

Item {
    id: key

    property string label: ""
    property real kind: 0
    property bool on: false
    property bool locked: false
    property bool pressed: false
    property bool framed: false
    // Whether kind 3 draws the space mark; a keyboard whose space key
    // carries a word instead turns it off.
    property bool space_mark: true
    // The glyph's fit (PathGlyph.Inset or PathGlyph.Whole: the view box
    // over the whole 52-pixel box).
    property int glyph_fit: PathGlyph.Inset
    property real cap_x: 0
    property real cap_y: 0
    property real cap_width: 0
    property real cap_height: 0
    property real hit_x: 0
    property real hit_y: 0
    property real hit_width: 0
    property real hit_height: 0

    signal tapped()

    readonly property bool inverted: key.pressed ? !key.on : key.on
    readonly property bool dark_face: key.inverted !== Look.dark_mode
    readonly property color ink: key.dark_face ? "#FFFFFF" : "#000000"
    // Mode and layer keys carry words, which would not fit at the letters'
    // size; the match is exact, so "abc" is a letter-sized label.
    readonly property int label_size: key.framed && (key.cap_width > 150
                                       || ["ABC", "123", "#+=", "Esc", "Tab", "Ctrl"].indexOf(key.label) >= 0)
                                      ? 32 : 48
    // A kind is matched within a millionth.
    function is_kind(k) { return Math.abs(key.kind - k) < 1e-6; }

    x: 0
    y: 0
    width: 0
    height: 0

    // A Frame, not a Rectangle: the outline comes out 2 panel pixels on
    // every side and the corners meet their sides at any scale.
    Frame {
        id: face
        objectName: "KeyFace"
        x: key.cap_x + (key.framed ? 6 : 0)
        y: key.cap_y + (key.framed ? 7 : 0)
        width: key.cap_width - (key.framed ? 12 : 0)
        height: key.cap_height - (key.framed ? 14 : 0)
        color: key.dark_face ? "#000000" : "#FFFFFF"
        radius: key.framed ? 12 : 0
        frame_width: key.framed ? 2 : 0
        frame_color: Look.ink

        Text {
            objectName: "KeyLabel"
            visible: key.label !== ""
            x: 0
            y: 0
            width: face.width
            height: face.height
            text: key.label
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", key.label_size)
            color: key.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        KeyGlyph {
            objectName: "KeyGlyph"
            x: (face.width - 52) / 2
            y: (face.height - 52) / 2
            // A kind is a glyph only within a millionth of a whole number.
            glyph: Math.abs(key.kind - Math.round(key.kind)) < 1e-6 ? Math.round(key.kind) : 0
            ink: key.ink
            fit: key.glyph_fit
        }

        // The space mark: an open bracket under the middle of the face.
        Loader {
            active: key.space_mark && key.is_kind(3)
            sourceComponent: Item {
                objectName: "KeySpaceMark"
                Rectangle { x: 0.12 * face.width; y: face.height / 2 + 12; width: 0.76 * face.width; height: 3; color: key.ink }
                Rectangle { x: 0.12 * face.width; y: face.height / 2 - 4; width: 3; height: 19; color: key.ink }
                Rectangle { x: 0.88 * face.width - 3; y: face.height / 2 - 4; width: 3; height: 19; color: key.ink }
            }
        }

        Rectangle {
            objectName: "KeyLockBar"
            visible: key.locked
            x: (face.width - 48) / 2
            y: face.height - 26
            width: 48
            height: 4
            color: key.ink
        }
    }

    // No pressed look: the key changes only when the program publishes.
    TouchArea {
        objectName: "KeyTouch"
        x: key.hit_x
        y: key.hit_y
        width: key.hit_width
        height: key.hit_height
        onClicked: key.tapped()
    }
}
