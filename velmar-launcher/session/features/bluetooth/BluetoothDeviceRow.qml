// BluetoothDeviceRow: one device of the Bluetooth page's lists, `width` x
// 140 (1136 paired, 1079 available): its signal, the Bluetooth rune, its
// name (centred in the row, or in the band 30 to 78 over a second line),
// while `busy` a small spinner at the second line's start (which then moves
// 48 right), a rule at the foot while `divider`. A tap raises `clicked`.
// The row draws no ground of its own.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property string name: ""
    property string detail: ""
    property int bars: 0
    property bool busy: false
    property bool divider: true
    property int busy_phase: 0

    signal clicked()

    width: 1136
    height: 140

    IcWifi {
        objectName: "DeviceSignal"
        x: 16; y: (row.height - 54) / 2
        size: 54
        bars: row.bars
        color: Style.ink
    }
    IcBluetooth {
        objectName: "DeviceRune"
        x: 92; y: (row.height - 46) / 2
        size: 46
        color: Style.ink
    }
    Text {
        objectName: "DeviceName"
        x: 168
        y: row.detail === "" ? 0 : 30
        width: Math.max(0, row.width - 192)
        height: row.detail === "" ? row.height : 48
        text: row.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
    }
    Loader {
        active: row.busy
        sourceComponent: BusyGlyph {
            objectName: "DeviceBusy"
            x: 168; y: 76
            size: 34
            phase: row.busy_phase
            color: Style.ink
        }
    }
    Loader {
        active: row.detail !== ""
        sourceComponent: Text {
            objectName: "DeviceDetail"
            x: row.busy ? 216 : 168
            y: 80
            width: Math.max(0, row.width - x - 24)
            height: implicitHeight
            text: row.detail
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Loader {
        active: row.divider
        sourceComponent: Frame {
            objectName: "DeviceRule"
            x: 0; y: row.height - 1; width: row.width; height: 1
            color: Style.rule
        }
    }
    TouchArea {
        objectName: "DeviceTouch"
        x: 0; y: 0; width: row.width; height: row.height
        onClicked: row.clicked()
    }
}
