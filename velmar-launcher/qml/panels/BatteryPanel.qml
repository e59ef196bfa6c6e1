// BatteryPanel: the battery quick panel ("Battery"): a card under the
// status bar's battery button with the charge, its state, a warning while
// the battery runs low, the report and the "Power settings" button, over a
// backdrop that closes it.
//
// Its interface, with the backdrop (close), the card, the title, the
// report and the button (open_settings with "power") drawn so far.
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: panel

    property int battery_percent: -1
    property string battery_status: ""
    property string low_battery_warning: ""
    property string battery_report: ""

    signal close()
    signal open_settings(string key)

    x: 0
    y: 0
    width: 1264
    height: 1680

    TouchArea {
        objectName: "BatteryBackdrop"
        x: 0; y: 0; width: 1264; height: 1680
        onClicked: panel.close()
    }
    Rectangle {
        objectName: "BatteryCard"
        x: 320; y: 180; width: 880; height: 330
        color: Style.paper
        border.width: 3
        border.color: Style.ink

        TouchArea {
            x: 0; y: 0; width: 880; height: 330
        }
        Text {
            objectName: "BatteryPanelTitle"
            x: 40; y: 30; width: 800; height: implicitHeight
            text: "Battery"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 42)
            color: Style.ink
        }
        Text {
            objectName: "BatteryReport"
            x: 40; y: 110; width: 800; height: implicitHeight
            text: panel.battery_report
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Rectangle {
            x: 40; y: 190; width: 800; height: 100
            color: Style.paper
            border.width: 3
            border.color: Style.ink
            radius: 8
            Text {
                x: 0; y: 0; width: 800; height: 100
                text: "Power settings"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 36)
                color: Style.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
            }
            TouchArea {
                objectName: "PowerSettingsArea"
                x: 0; y: 0; width: 800; height: 100
                onClicked: panel.open_settings("power")
            }
        }
    }
}
