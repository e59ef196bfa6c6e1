// The host of "developer": DeveloperAccessPage bound to the window. Back
// goes to "transfer" however the page was reached; the help row is
// developer_action with "help", the page's own words ("import",
// "confirm-import", "remove", "refresh") pass on unchanged.
import QtQuick
import Velmar.Session

DeveloperAccessPage {
    id: host

    required property WindowModel win

    ssh_address: host.win.ssh_address
    ssh_key_present: host.win.ssh_key_present
    ssh_key_text: host.win.ssh_key_text
    ssh_message: host.win.ssh_message
    ssh_status: host.win.ssh_status
    ssh_import_fingerprint: host.win.ssh_import_fingerprint

    onBack: host.win.current_page = "transfer"
    onDeveloper_help: host.win.raise.developer_action("help")
    onDeveloper_action: (action) => host.win.raise.developer_action(action)
}
