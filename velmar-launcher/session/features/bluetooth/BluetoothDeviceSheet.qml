// BluetoothDeviceSheet: the panel about one Bluetooth device, 880 wide at
// (192, 560), 440 high or 600 with the volume section: its title, while
// `has_volume` the volume in percent over a slider, then "Connect" and
// "Forget this device". A tap outside the panel asks to close it
// (`dismissed`); the sheet never closes itself, and the percent follows
// `volume` only, so it shows the old value until the owner writes the new.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: sheet

    property string title: ""
    property bool has_volume: false
    property real volume: 0

    signal connect_tapped()
    signal forget_tapped()
    signal dismissed()
    signal volume_changed(int percent)

    // Halves away from zero: 0.125 is 13%.
    function percent(v) {
        const p = v * 100;
        return p < 0 ? -Math.floor(-p + 0.5) : Math.floor(p + 0.5);
    }

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    TouchArea {
        objectName: "SheetCatch"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        onClicked: sheet.dismissed()
    }
    Frame {
        objectName: "DevicePanel"
        x: 192; y: 560; width: 880
        height: sheet.has_volume ? 600 : 440
        radius: 12
        color: Style.ground
        frame_width: 3
        frame_color: Style.ink

        // Taps on the panel stop here.
        TouchArea {
            x: 0; y: 0; width: 880; height: parent.height
        }
        Text {
            objectName: "DeviceTitle"
            x: 40; y: 44; width: 800; height: implicitHeight
            text: sheet.title
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans Bold", 48)
            color: Style.ink
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
        Loader {
            active: sheet.has_volume
            sourceComponent: Item {
                Text {
                    objectName: "VolumeLabel"
                    x: 40; y: 128; width: 640; height: implicitHeight
                    text: "Volume"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 42)
                    color: Style.ink
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "VolumeValue"
                    x: 40; y: 128; width: 800; height: implicitHeight
                    text: sheet.percent(sheet.volume) + "%"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 42)
                    color: Style.ink
                    horizontalAlignment: Text.AlignRight
                    elide: Text.ElideRight
                }
                Slider {
                    objectName: "VolumeSlider"
                    x: 40; y: 196; width: 800; height: 108
                    value: sheet.volume
                    step: 5
                    onChanged: (v) => sheet.volume_changed(sheet.percent(v))
                }
            }
        }
        PillButton {
            objectName: "ConnectButton"
            x: 40; y: sheet.has_volume ? 300 : 140; width: 800; height: 120
            text: "Connect"
            onClicked: sheet.connect_tapped()
        }
        PillButton {
            objectName: "ForgetButton"
            x: 40; y: sheet.has_volume ? 444 : 284; width: 800; height: 120
            text: "Forget this device"
            onClicked: sheet.forget_tapped()
        }
    }
}
