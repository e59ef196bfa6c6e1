// SetCheck: the square check box of the settings rows. It only shows
// `checked`; the row around it takes the tap and the reader republishes the
// state, which is the only way the mark comes or goes.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: box

    property bool checked: false

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    width: 38
    height: 38
    color: box.paper
    border.width: 3
    border.color: box.ink

    Loader {
        active: box.checked
        sourceComponent: PathGlyph {
            objectName: "SetCheckMark"
            // One path unit is one pixel: a short stroke down, a long one up.
            x: 2
            y: 8
            width: 34
            height: 22
            view_width: 34
            view_height: 22
            fit: PathGlyph.Whole
            clip: true
            path: "M 2,12 L 10,20 L 32,2"
            stroke_color: box.ink
            stroke_width: 3
            miter_limit: 4
        }
    }
}
