// WifiLoginPage: "Wi Fi network login" ("wifi-login"): the password for a
// chosen network, or, for a network typed by hand (`manual`), its name and
// password. The typed password shows as `wifi_password_mask` (one bullet a
// character, kept by the owner) unless "Show password" is on. The fields
// open with the owner's `network` and `password` (and take them again
// whenever the owner changes them); what is typed stays in the fields and
// goes out with the callbacks: every edit of the password with
// `password_edited(password)`, the name and the password with
// `join_clicked(network, password)`. The action key in either field joins.
// The field that opens with the keyboard is the name while it is typed by
// hand, else the password.
//
//   explanation  (64, 288), 1136 wide: "Noto Serif" 40, wrapped
//   name field   (64, 380) by hand only, 1136 x 96
//   password     (64, 516 by hand, else 380), 1136 x 96
//   show row     (64, 636 by hand, else 500)
//   status       (64, 752 by hand, else 616): "Joining..." while a request
//                runs, else the message, while either holds
//
// Back stays on: the way out while no join succeeds.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: login

    title: "Wi Fi network login"

    property bool manual: false
    property string network: ""
    property string password: ""
    property bool wifi_request_shown: false
    property string wifi_password_mask: ""
    property string wifi_login_message: ""
    property bool wifi_show_password: false

    readonly property real shift: login.manual ? 136 : 0
    // The name field's text while the name is typed by hand.
    property string typed_name: ""
    // The network as it stands: the one typed by hand, else the owner's.
    readonly property string typed_network: login.manual ? login.typed_name : login.network

    function join() {
        login.join_clicked(login.typed_network, password_field.text);
    }

    signal cancel_clicked()
    signal join_clicked(string network, string password)
    signal password_edited(string password)
    signal show_password_clicked()

    Text {
        objectName: "WifiLoginHeading"
        x: 64; y: 288; width: 1136; height: implicitHeight
        text: login.manual ? "Type the name of the network and its password."
                           : "The network \"" + login.network + "\" requires a password."
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 40)
        color: Style.ink
        wrapMode: Text.WordWrap
    }
    Loader {
        active: login.manual
        sourceComponent: TextField {
            id: name_field

            objectName: "WifiLoginName"
            x: 64; y: 380; width: 1136; height: 96
            placeholder: "Network name"
            focus_on_open: true
            onAccepted: login.join()
            onTextChanged: login.typed_name = name_field.text
            Binding { target: name_field; property: "text"; value: login.network }
        }
    }
    TextField {
        id: password_field

        objectName: "WifiLoginPassword"
        x: 64; y: 380 + login.shift; width: 1136; height: 96
        placeholder: "WPA/WPA2 password"
        focus_on_open: !login.manual
        masked: !login.wifi_show_password
        mask_text: login.wifi_password_mask
        onAccepted: login.join()
        onEdited: login.password_edited(password_field.text)
    }
    Binding { target: password_field; property: "text"; value: login.password }
    LabeledField {
        id: show_row

        objectName: "WifiLoginShowRow"
        x: 64; y: 500 + login.shift
        label: "Show password"
        divider: false
        onToggled: login.show_password_clicked()
    }
    Binding { target: show_row; property: "checked"; value: login.wifi_show_password }
    Loader {
        active: login.wifi_request_shown || login.wifi_login_message !== ""
        sourceComponent: Text {
            objectName: "WifiLoginStatus"
            x: 64; y: 616 + login.shift; width: 1136; height: implicitHeight
            text: login.wifi_request_shown ? "Joining..." : login.wifi_login_message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
}
