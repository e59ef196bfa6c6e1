// ShareOptions: the options block of the two share pages: the page's
// header ("Connect to computer" over the cable, `usb_mode`, else "Connect
// over Wi-Fi") with its back control, the "Options" section and the "Share
// books:" row with its switch, then the address, notes, status, QR code,
// calibre switch and the open-Wi-Fi action from its inputs.
//
// Its interface, with the header, the section and the sharing switch drawn
// so far: `sharing_on` is the switch (a tap flips it, then raises
// sharing_toggle), `calibre_on` the calibre switch (calibre_toggle);
// open_wifi from the Wi-Fi action.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: block

    property string address: ""
    property var notes: []
    property bool usb_mode: false
    property alias sharing_on: share_switch.is_on
    property bool calibre_on: false
    property bool qr_shown: false
    property string status: ""
    property var qr_code: undefined
    property string wifi_action: ""

    signal sharing_toggle()
    signal calibre_toggle()
    signal open_wifi()

    title: block.usb_mode ? "Connect to computer" : "Connect over Wi-Fi"

    Text {
        objectName: "ShareOptionsSection"
        x: 64; y: 260; width: 1136; height: implicitHeight
        text: "Options"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans Bold", 36)
        color: Style.ink
    }
    Text {
        x: 64; y: 340; width: 900; height: 80
        text: "Share books:"
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
    }
    ToggleSwitch {
        id: share_switch
        objectName: "ShareSwitch"
        x: 1104; y: 355
        onToggled: block.sharing_toggle()
    }
}
