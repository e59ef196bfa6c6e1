// SettingsSheet: the three durations, changed a minute at a time, and the
// notes below them. It stands where the selector and the dial were; the
// header's back control closes it.
import QtQuick
import Velmar.Ui

Item {
    id: sheet

    required property var win
    readonly property real w: width + 128

    Repeater {
        model: ["Focus", "Short break", "Long break"]
        Item {
            id: row
            required property int index
            required property string modelData
            objectName: "DurationRow" + index
            x: 0; y: 165 * index; width: sheet.w - 128; height: 150
            Label {
                x: 0; y: 0; width: sheet.w - 678; height: 130
                size: 42
                text: row.modelData
            }
            TimerButton {
                objectName: "RowMinus" + row.index
                x: sheet.w - 628; y: 10; width: 120; height: 120
                label: "\u2212"
                onClicked: sheet.win.raise.action(20 + 2 * row.index)
            }
            Label {
                objectName: "RowValue" + row.index
                x: sheet.w - 488; y: 0; width: 220; height: 140
                horizontalAlignment: Text.AlignHCenter
                text: row.index < sheet.win.durations.length ? sheet.win.durations[row.index] : ""
            }
            TimerButton {
                objectName: "RowPlus" + row.index
                x: sheet.w - 248; y: 10; width: 120; height: 120
                label: "+"
                onClicked: sheet.win.raise.action(21 + 2 * row.index)
            }
            Rectangle {
                x: 0; y: 149; width: sheet.w - 128; height: 1
                color: Look.rule
            }
        }
    }
    Label {
        x: 0; y: 535; width: sheet.w - 128; height: 72
        text: "Long break after 4 completed focus sessions."
    }
    Label {
        x: 0; y: 617; width: sheet.w - 128; height: 72
        text: "New durations apply to your next session."
    }
    Label {
        x: 0; y: 699; width: sheet.w - 128; height: 110
        wrapMode: Text.WordWrap
        maximumLineCount: 3
        text: "The timer keeps time during sleep. Progress or completion appears when you wake the device."
    }
}
