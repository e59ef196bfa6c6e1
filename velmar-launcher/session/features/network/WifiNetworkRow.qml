// WifiNetworkRow: one network of the Wi-Fi networks list, 1079 x 140: its
// signal, a padlock while secured, the name (plain text: a network's name
// is whatever its owner typed), a status word under it, and a button that
// connects or disconnects. The button takes no taps while a request runs
// (`busy`); it shows inverted while pressed.
//
//   status word  "Connecting..." for the network a connect runs for, else
//                "Disconnecting..." / "Connected" on the connected one,
//                else "Saved", "Password required" or "Open network"
//   button       "Please wait" while its network is being joined or left,
//                else "Disconnect" on the connected one, else "Connect"
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: row

    property int index: 0
    property int bars: 0
    property string name: ""
    property bool connected: false
    property bool saved: false
    property bool secured: false
    property bool busy: false
    property bool disconnecting: false
    property string request_target: ""

    signal tapped(int index)

    readonly property bool target: row.request_target !== "" && row.request_target === row.name
    readonly property string status_word: {
        if (row.target)
            return "Connecting...";
        if (row.connected)
            return row.disconnecting ? "Disconnecting..." : "Connected";
        if (row.saved)
            return "Saved";
        return row.secured ? "Password required" : "Open network";
    }
    readonly property string button_label: {
        if (row.target || (row.connected && row.disconnecting))
            return "Please wait";
        return row.connected ? "Disconnect" : "Connect";
    }

    width: 1079
    height: 140

    IcWifi {
        objectName: "NetworkSignal"
        x: 16; y: 43
        size: 54
        bars: row.bars
        color: Style.ink
    }
    Loader {
        active: row.secured
        sourceComponent: IcLock {
            objectName: "NetworkLock"
            x: 92; y: 49
            size: 42
            color: Style.ink
        }
    }
    Text {
        objectName: "NetworkName"
        x: 176; y: 26; width: 659; height: 48
        text: row.name
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 42)
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Text {
        objectName: "NetworkStatus"
        x: 176; y: 80; width: 659
        text: row.status_word
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 30)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    Frame {
        objectName: "NetworkButton"
        x: 885; y: 32; width: 194; height: 76
        radius: 8
        frame_width: 2
        frame_color: Style.ink
        color: touch.pressed ? Style.ink : Style.ground

        Text {
            objectName: "NetworkButtonLabel"
            x: 0; y: 0; width: 194; height: 76
            text: row.button_label
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: touch.pressed ? Style.ground : Style.ink
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        TouchArea {
            id: touch

            objectName: "NetworkButtonTouch"
            x: 0; y: 0; width: 194; height: 76
            enabled: !row.busy
            onClicked: row.tapped(row.index)
        }
    }
    Frame {
        objectName: "NetworkRule"
        x: 0; y: 139; width: 1079; height: 1
        color: Style.rule
    }
}
