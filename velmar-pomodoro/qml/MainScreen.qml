// MainScreen: below the header while the settings sheet is closed: the
// phase selector and the dial panel with the controls below the dial
// (upright) or beside it (wide), and the bottom line.
import QtQuick
import Velmar.Ui

Item {
    id: screen

    required property var win
    readonly property real w: width
    readonly property real h: height
    readonly property bool wide: w > h
    readonly property real dial_size: wide ? 630 : 720
    readonly property real controls_width: wide ? w - 878 : w - 128
    function act(code) { screen.win.raise.action(code) }

    Item {
        objectName: "PhaseSelector"
        x: 64; y: 267; width: screen.w - 128; height: 100
        TimerButton {
            objectName: "FocusChoice"
            x: 0; y: 0; width: (screen.w - 128) / 2; height: 100
            label: "Focus"
            filled: screen.win.is_focus
            onClicked: screen.act(3)
        }
        TimerButton {
            objectName: "BreakChoice"
            x: (screen.w - 128) / 2; y: 0; width: (screen.w - 128) / 2; height: 100
            label: "Break"
            filled: !screen.win.is_focus
            onClicked: screen.act(4)
        }
    }

    Item {
        objectName: "DialPanel"
        x: 64; y: 399; width: screen.w - 128; height: screen.h - 445

        Dial {
            objectName: "Dial"
            win: screen.win
            x: screen.wide ? 20 : (screen.w - 128 - 720) / 2
            y: screen.wide ? 40 : 8
            width: screen.dial_size; height: screen.dial_size
        }

        Item {
            objectName: "Controls"
            x: screen.wide ? 730 : 0
            y: screen.wide ? 125 : 760
            width: screen.controls_width; height: 400

            Label {
                objectName: "StatusLine"
                x: 0; y: 0; width: parent.width; height: 64
                horizontalAlignment: Text.AlignHCenter
                text: screen.win.status_text
            }
            TimerButton {
                objectName: "MainButton"
                x: (parent.width - 360) / 2; y: 94; width: 360; height: 160
                filled: true
                label: screen.win.main_label
                onClicked: screen.act(5)
            }
            TimerButton {
                objectName: "MinusButton"
                visible: screen.win.ready
                x: 0; y: 104; width: 140; height: 140
                label: "\u2212"
                onClicked: screen.act(6)
            }
            TimerButton {
                objectName: "PlusButton"
                visible: screen.win.ready
                x: parent.width - 140; y: 104; width: 140; height: 140
                label: "+"
                onClicked: screen.act(7)
            }
            Label {
                objectName: "AdjustCaption"
                visible: screen.win.ready
                x: 0; y: 275; width: parent.width; height: 60
                size: 27
                horizontalAlignment: Text.AlignHCenter
                text: screen.win.is_focus ? "Adjust by 5 minutes" : "Adjust by 1 minute"
            }
            TimerButton {
                objectName: "ResetButton"
                visible: !screen.win.ready
                x: (parent.width - 240) / 2; y: 283; width: 240; height: 86
                label: "Reset"
                onClicked: screen.act(8)
            }
        }

        Label {
            objectName: "BottomLine"
            x: 0; y: screen.h - 510; width: screen.w - 128; height: 55
            horizontalAlignment: Text.AlignHCenter
            text: screen.win.message !== "" ? screen.win.message : screen.win.next_text
        }
    }
}
