// SettingsIndexRow: one entry of the settings index, shaped like a
// SettingsRow with three differences: its glyph (SettingsIcon, 48 x 48 at
// (0, 10), chosen by the entry's `key`) stands at the left, so the title
// starts at x 72; the subtitle and the chevron never exist; and its height
// is the index's row height (104, or 96 while the index shows its Cloud
// folder entry), which its touch area and the rule on its last pixel line
// follow. A tap anywhere on the row, its glyph and rule included, raises
// `tapped` once; the index answers it with the entry's key.
//
// `value` is always empty on the index; with it the title is 1040 wide
// (x 72 to 1112) before it is cut with an ellipsis. The row reports a fixed
// size to the index's column: 1136 x its height.
//
// Other names: `clicked` (some pages' name for the row's tap) is `tapped`.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string title: ""
    property string key: ""
    property string value: ""

    signal tapped()

    readonly property real value_width: isNaN(value_text.implicitWidth) ? 872 : Math.min(value_text.implicitWidth, 872)
    readonly property real title_width: {
        const w = 1136 - value_width - 24 - 72;
        return isNaN(w) ? 0 : Math.max(0, w);
    }

    width: 1136
    height: 104
    implicitWidth: 1136
    implicitHeight: height

    Text {
        objectName: "EntryTitle"
        x: 72
        y: 8
        width: row.title_width
        text: row.title
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Text {
        id: value_text

        objectName: "EntryValue"
        x: 1136 - row.value_width
        y: 14
        width: row.value_width
        text: row.value
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 36)
        color: Style.ink
        horizontalAlignment: Text.AlignRight
        verticalAlignment: Text.AlignTop
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    SettingsRowParts {
        subtitle: ""
        chevron: false
        rule: true
        rule_y: row.height - 1
    }
    TouchArea {
        objectName: "EntryTouch"
        x: 0
        y: 0
        width: 1136
        height: row.height
        onClicked: row.tapped()
    }
    SettingsIcon {
        objectName: "EntryIcon"
        x: 0
        y: 10
        icon: row.key
    }
}
