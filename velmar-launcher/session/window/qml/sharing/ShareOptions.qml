// ShareOptions: the whole body of the two book-sharing pages, over Wi-Fi
// ("share", "Connect over Wi-Fi") and over the cable ("usb-share",
// `cable`, "Connect to computer"). It shows what the session writes (the
// address, a QR picture of it, note lines, a message, the Wi-Fi row's word)
// and decides only which blocks exist and where they stand: while an
// address shows on the Wi-Fi page the notes narrow to 700 and move down to
// leave the right-hand side to the picture; over the cable there is no
// calibre row and everything below it moves up by that row's 104.
//
// The switches show `sharing_on` and `calibre_on`, the session's: a tap
// raises `share_toggled` or `calibre_toggled` (the user wants the other
// state) and flips nothing; the switch shows the session's answer. The
// "Wi Fi connection:" row raises
// `network_tapped`. The QR picture is drawn at its own size, pixel for
// pixel, never smoothed, so a camera reads it.
// The conditional blocks reach the page's members by id across their own
// component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: share

    property bool cable: false
    property bool sharing_on: false
    property bool calibre_on: false
    property bool code_shown: false
    property string address: ""
    property var notes: []
    property string message: ""
    property var code
    property string network: ""

    signal share_toggled()
    signal calibre_toggled()
    signal network_tapped()

    readonly property bool has_address: share.address !== ""
    readonly property int note_count: share.notes ? share.notes.length : 0
    readonly property real notes_width: !share.has_address || share.cable ? 1136 : 700
    readonly property real notes_y: (share.has_address ? 772 : 624) - (share.cable ? 104 : 0)
    readonly property real message_y: (share.has_address ? 1196 : 1024) - (share.cable ? 104 : 0)

    title: share.cable ? "Connect to computer" : "Connect over Wi-Fi"

    SectionHeading { x: 64; y: 318; width: 1136; height: 50; text: "Options" }
    OptionRow {
        id: share_row

        objectName: "ShareBooksRow"
        x: 64
        y: 390
        label: "Share books:"
        rule: true
        follows: true
        checked: share.sharing_on
        onAsked: share.share_toggled()
    }
    Loader {
        x: 64
        y: 494
        active: !share.cable
        sourceComponent: OptionRow {
            id: calibre_row

            objectName: "CalibreRow"
            label: "Calibre wireless:"
            rule: true
            follows: true
            checked: share.calibre_on
            onAsked: share.calibre_toggled()
        }
    }
    Loader {
        x: 64
        y: share.cable ? 520 : 624
        active: share.has_address
        sourceComponent: SectionHeading { objectName: "AddressHeading"; width: 1136; height: 50; text: "The Address" }
    }
    Loader {
        x: 64
        y: share.cable ? 592 : 696
        active: share.has_address
        sourceComponent: Text {
            objectName: "AddressLine"
            width: 1136
            text: share.address
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Style.ink
            wrapMode: Text.NoWrap
            elide: Text.ElideRight
        }
    }
    Loader {
        active: share.code_shown
        sourceComponent: Picture {
            id: qr

            objectName: "ShareQrImage"
            x: 1200 - qr.picture_width
            y: 772
            width: qr.picture_width
            height: qr.picture_height
            image: share.code
            smooth: false
        }
    }
    Loader {
        x: 64
        y: share.notes_y
        active: share.note_count > 0
        sourceComponent: Column {
            objectName: "ShareNotesList"
            width: share.notes_width
            spacing: 10
            Repeater {
                model: share.notes
                Text {
                    required property int index
                    required property string modelData
                    objectName: "ShareNote" + index
                    width: share.notes_width
                    text: modelData
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 32)
                    color: Style.ink
                    wrapMode: Text.WordWrap
                }
            }
        }
    }
    Loader {
        x: 64
        y: 790
        active: share.network !== ""
        sourceComponent: SectionHeading { objectName: "NetworksHeading"; width: 1136; height: 50; text: "Networks" }
    }
    Loader {
        x: 64
        y: 862
        active: share.network !== ""
        sourceComponent: SettingsRow {
            objectName: "WifiConnectionRow"
            title: "Wi Fi connection:"
            value: share.network
            large_value: true
            chevron: false
            rule: false
            onTapped: share.network_tapped()
        }
    }
    Loader {
        x: 64
        y: share.message_y
        active: share.message !== ""
        sourceComponent: Text {
            objectName: "ShareMessageLine"
            width: 1136
            text: share.message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
}
