// PanelToggleRow: the on/off row at the top of a quick panel, 880 wide and
// `height` high (104 unless the panel sets another): the switch at
// (40, (height - 104) / 2 + 27), then `label` followed by ": ENABLED" or
// ": DISABLED" (Noto Sans 30) at x 162, and a hairline along its foot.
// `checked` is the switch's state: a tap flips it and then raises toggled;
// a write from outside only moves the knob and the words.
//
// Other screens' names for its members: title (label), is_on (checked),
// row_height (height).
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string label: ""
    property alias title: row.label
    property alias checked: toggle.is_on
    property alias is_on: toggle.is_on
    property alias row_height: row.height

    signal toggled()

    width: 880
    height: 104

    ToggleSwitch {
        id: toggle
        objectName: "PanelSwitch"
        x: 40; y: (row.height - 104) / 2 + 27
        onToggled: row.toggled()
    }
    Text {
        objectName: "PanelToggleText"
        x: 162; y: (row.height - 104) / 2 + 36; width: 678; height: implicitHeight
        text: row.label + (toggle.is_on ? ": ENABLED" : ": DISABLED")
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Frame {
        x: 3; y: row.height - 1; width: 874; height: 1
        color: Style.rule
    }
}
