// DeveloperAccessPageSlot: the root's slot 33 of 67 (InnerMainWindow places it),
// "DeveloperAccessPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "DeveloperAccessPage"
    active: slot.win.current_page === Pages.developer
    // Back goes to "transfer" however the page was reached; the help row
    // is developer_action with "help".
    // qmllint disable unqualified
    sourceComponent: Component {
        DeveloperAccessPage {
            ssh_address: slot.win.ssh_address
            ssh_key_present: slot.win.ssh_key_present
            ssh_key_text: slot.win.ssh_key_text
            ssh_message: slot.win.ssh_message
            ssh_status: slot.win.ssh_status
            ssh_import_fingerprint: slot.win.ssh_import_fingerprint
            onBack: slot.win.fn_show_page(Pages.transfer)
            onDeveloper_help: slot.win.raise.developer_action("help")
            onDeveloper_action: (action) => slot.win.raise.developer_action(action)
        }
    }
    // qmllint enable unqualified
}
