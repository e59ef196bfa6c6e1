// ConnectComputerPage: "Connect to computer" (key "usb"): how the device is
// reached from a computer and, under "Right Now", the cable's and the
// card's state. Every block follows one input and shows only while it has
// something; the page computes no text, so with nothing set it is its
// header alone. Blocks keep fixed places: the notes and the first
// paragraph share y 390 and the three buttons one place, the later on top.
// Back and the close button go to "transfer".
// The repeated lines reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: usb

    title: "Connect to computer"

    property string usb_heading: ""
    property var usb_notes: []
    property string usb_intro: ""
    property string usb_detail: ""
    property string usb_cable_state: ""
    property string usb_card_state: ""
    property string usb_hint: ""
    property string usb_primary_label: ""
    property string usb_secondary_label: ""
    property string usb_close_label: ""

    signal usb_primary_action()
    signal usb_secondary_action()

    readonly property int note_count: usb.usb_notes ? usb.usb_notes.length : 0

    component Paragraph: Text {
        width: 1136
        textFormat: Text.PlainText
        color: Style.ink
        wrapMode: Text.WordWrap
    }

    Loader {
        x: 64
        y: 318
        active: usb.usb_heading !== ""
        sourceComponent: SectionHeading { objectName: "UsbHeading"; width: 1136; height: 50; text: usb.usb_heading }
    }
    Loader {
        x: 64
        y: 390
        active: usb.note_count > 0
        sourceComponent: Column {
            objectName: "UsbNotes"
            width: 1136
            spacing: 10
            Repeater {
                model: usb.usb_notes
                Paragraph {
                    required property int index
                    required property string modelData
                    objectName: "UsbNote" + index
                    text: modelData
                    font: Fonts.font("Noto Sans", 32)
                }
            }
        }
    }
    Loader {
        x: 64
        y: 390
        active: usb.usb_intro !== ""
        sourceComponent: Paragraph { objectName: "UsbIntro"; text: usb.usb_intro; font: Fonts.font("Noto Sans", 32) }
    }
    Loader {
        x: 64
        y: 590
        active: usb.usb_detail !== ""
        sourceComponent: Paragraph { objectName: "UsbDetail"; text: usb.usb_detail; font: Fonts.font("Noto Sans", 32) }
    }
    Loader {
        x: 64
        y: 800
        active: usb.usb_cable_state !== ""
        sourceComponent: SectionHeading { objectName: "UsbNowHeading"; width: 1136; height: 50; text: "Right Now" }
    }
    Loader {
        x: 64
        y: 872
        active: usb.usb_cable_state !== ""
        sourceComponent: SettingsRow { objectName: "UsbCableRow"; title: "Cable"; value: usb.usb_cable_state; chevron: false }
    }
    Loader {
        x: 64
        y: 976
        active: usb.usb_card_state !== ""
        sourceComponent: SettingsRow {
            objectName: "UsbCardRow"; title: "Card"; value: usb.usb_card_state; chevron: false; rule: false
        }
    }
    Loader {
        x: 64
        y: 1100
        active: usb.usb_hint !== ""
        sourceComponent: Paragraph { objectName: "UsbHint"; text: usb.usb_hint; font: Fonts.font("Noto Sans", 30) }
    }
    Loader {
        x: 64
        y: 1417
        active: usb.usb_primary_label !== ""
        sourceComponent: PillButton {
            objectName: "UsbPrimary"; width: 1136; height: 96; text: usb.usb_primary_label
            onClicked: usb.usb_primary_action()
        }
    }
    Loader {
        x: 64
        y: 1417
        active: usb.usb_secondary_label !== ""
        sourceComponent: PillButton {
            objectName: "UsbSecondary"; width: 1136; height: 96; text: usb.usb_secondary_label
            onClicked: usb.usb_secondary_action()
        }
    }
    Loader {
        x: 64
        y: 1417
        active: usb.usb_close_label !== ""
        sourceComponent: PillButton {
            objectName: "UsbClose"; width: 1136; height: 96; text: usb.usb_close_label
            onClicked: usb.back()
        }
    }
}
