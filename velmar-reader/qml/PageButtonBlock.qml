// PageButtonBlock: the button controls of the controls page: the device
// drawing with its page buttons, what each button does, and the choice of
// the buttons' direction. Its box is the window's (its user places it at the
// window's origin); the drawing and captions stay centred on other widths,
// the choice keeps x 136 and grows with the window. Only the choice takes
// touches.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: block

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property real shift: (block.win.surface_width - Look.window_width) / 2
    readonly property bool three: block.win.page_buttons === 1

    width: block.win.surface_width
    height: block.win.surface_height

    SetDevice {
        objectName: "SetDevice"
        x: block.shift + 360
        y: 1058
        bottom_buttons: block.three
    }
    Text {
        objectName: "PageButtonUpper"
        x: block.shift + 756
        y: 1160.7
        width: 300
        text: block.three ? "LEFT: PREVIOUS" : "PREVIOUS"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        elide: Text.ElideRight
        color: block.ink
    }
    Text {
        objectName: "PageButtonLower"
        x: block.shift + 756
        y: 1271.7
        width: 300
        text: block.three ? "RIGHT: NEXT" : "NEXT"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 29)
        elide: Text.ElideRight
        color: block.ink
    }
    Loader {
        active: block.win.bottom_buttons
        sourceComponent: Text {
            objectName: "PageButtonCentre"
            x: block.shift + 756
            y: 1329
            width: 360
            // Not elided: a longer text is cut at the box's edge.
            clip: true
            text: "CENTRE: HOME"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 29)
            color: block.ink
        }
    }
    SetSegment {
        objectName: "SetSegment"
        x: 136
        y: Math.min(block.win.surface_height - 150, 1443)
        width: block.win.surface_width - 280
        selected: block.win.settings_segment
        onChosen: (i) => block.win.raise.settings_segment_chosen(i)
    }
}
