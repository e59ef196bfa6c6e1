// DeveloperAccessPage: "Developer access (SSH)" (key "developer"). Its
// interface: the address to reach the device at, the listening status, the
// imported key and a message; developer_help from "Set up SSH on your
// computer", developer_action with "import" or "refresh" from its buttons.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Developer access (SSH)"

    property string ssh_address: ""
    property bool ssh_key_present: false
    property string ssh_key_text: ""
    property string ssh_message: ""
    property string ssh_status: ""

    signal developer_help()
    signal developer_action(string action)
}
