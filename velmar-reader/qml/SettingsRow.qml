// SettingsRow: one row of the reading settings page, placed by its own
// record (`model`, one SetRow: key, label, value, label_top, height, kind,
// rule_y, y, on). By `kind` it shows, beside its caption:
//   0 choice: the value, right-aligned, and a down chevron; tappable
//   1 on/off: a check box and "On"; tappable
//   2, 3: nothing (the page's button block or tap-layout picker lies there)
//   4 dictionary: a check box and the dictionary's detail; tappable
//   5 unavailable: the value as a smaller note
// Any other kind draws its caption and rule only. A tap reports the key;
// the row shows the change only once the reader republishes it.
//
// Its box lies at (75, y - 25) of the page's sheet, which is window (100, y).
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: row

    required property WindowModel win
    required property var model

    readonly property string key: row.model.key
    readonly property string label: row.model.label
    readonly property string value: row.model.value
    readonly property int kind: row.model.kind
    readonly property real row_top: row.model.y
    readonly property real rule_y: row.model.rule_y
    readonly property real cap: row.model.label_top - row.row_top
    // Every text's top lies 12.1 above the cap line.
    readonly property real text_y: row.cap - 12.1
    readonly property real body_width: row.win.surface_width - 209
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    // Hidden, the row is neither drawn nor tappable; the others keep their
    // places.
    visible: row.key !== "edge-brightness" || row.win.has_frontlight
    x: 75
    y: row.row_top - 25
    width: row.body_width
    height: row.model.height

    component Caption: Text {
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 34)
        elide: Text.ElideRight
        color: row.ink
    }

    Loader {
        active: row.label !== ""
        sourceComponent: Caption {
            objectName: "SettingsRowLabel"
            x: 27
            y: row.text_y
            width: row.kind === 4 || row.value === "" ? 700 : 460
            text: row.label
        }
    }
    Loader {
        active: row.kind === 0
        sourceComponent: Caption {
            objectName: "SettingsRowValue"
            x: 300
            y: row.text_y
            width: row.win.surface_width - 579
            horizontalAlignment: Text.AlignRight
            text: row.value
        }
    }
    Loader {
        active: row.kind === 0
        sourceComponent: IcChevronDown {
            objectName: "SettingsRowChevron"
            x: row.win.surface_width - 275
            y: row.cap - 7
            size: 40
            color: row.ink
        }
    }
    Loader {
        active: row.kind === 1 || row.kind === 4
        sourceComponent: SetCheck {
            objectName: "SettingsRowCheck"
            x: row.win.surface_width - 344
            y: row.cap - 8
            checked: row.model.on
        }
    }
    Loader {
        active: row.kind === 1
        // "On" whatever the state: the box shows the state.
        sourceComponent: Caption {
            objectName: "SettingsRowOn"
            x: row.win.surface_width - 281
            y: row.text_y
            width: 90
            text: "On"
        }
    }
    Loader {
        active: row.kind === 4
        sourceComponent: Caption {
            objectName: "SettingsRowDetail"
            x: 500
            y: row.text_y
            width: row.win.surface_width - 869
            horizontalAlignment: Text.AlignRight
            text: row.value
        }
    }
    Loader {
        active: row.kind === 5
        sourceComponent: Caption {
            objectName: "SettingsRowNote"
            x: row.win.surface_width - 454
            y: row.text_y
            width: 220
            font: Fonts.font("Noto Sans", 28)
            horizontalAlignment: Text.AlignRight
            text: row.value
        }
    }
    Loader {
        active: row.kind === 0 || row.kind === 1 || row.kind === 4
        sourceComponent: TouchArea {
            objectName: "SettingsRowArea"
            x: 0
            y: 0
            width: row.body_width
            height: row.height
            onClicked: row.win.raise.settings_row_pressed(row.key)
        }
    }
    Loader {
        active: row.rule_y > 0
        sourceComponent: Rectangle {
            objectName: "SettingsRowRule"
            x: 0
            y: row.rule_y - row.row_top
            width: row.body_width
            height: 1
            color: row.ink
        }
    }
}
