// WifiLoginPage: "Wi Fi network login" ("wifi-login"): the password for a
// chosen network, or, for a network typed by hand (`manual`), its name and
// password; the typed password shows as `wifi_password_mask` unless
// "Show password" is on.
//
// Its interface only, but for the places that follow the manual flag:
// the field and the "Show password" row stand 136 lower while the name is
// typed by hand, and the heading says so.
//
//   heading   (64, 288), 1136 wide: "Noto Sans" 36
//   field     (64, 516 by hand, else 380), 1136 x 96: a 3-wide ink frame
//   show row  (64, 636 by hand, else 500), 1136 x 104
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: page

    title: "Wi Fi network login"

    property bool manual: false
    property string network: ""
    property bool wifi_request_shown: false
    property string wifi_password_mask: ""
    property string wifi_login_message: ""
    property bool wifi_show_password: false

    signal cancel_clicked()
    signal join_clicked()
    signal password_edited()
    signal show_password_clicked()

    Text {
        objectName: "WifiLoginHeading"
        x: 64; y: 288; width: 1136; height: implicitHeight
        text: page.manual ? "Type the name of the network and its password." : page.network
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 36)
        color: Style.ink
        elide: Text.ElideRight
    }
    Rectangle {
        objectName: "WifiLoginField"
        x: 64; y: page.manual ? 516 : 380; width: 1136; height: 96
        color: Style.paper
        border.width: 3
        border.color: Style.ink
    }
    Item {
        objectName: "WifiLoginShowRow"
        x: 64; y: page.manual ? 636 : 500; width: 1136; height: 104

        Text {
            x: 0; y: 0; width: 1136; height: 104
            text: "Show password"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 36)
            color: Style.ink
            verticalAlignment: Text.AlignVCenter
        }
        TouchArea {
            x: 0; y: 0; width: 1136; height: 104
            onClicked: page.show_password_clicked()
        }
    }
}
