// AccountsPageSlot: the root's slot 31 of 67 (InnerMainWindow places it),
// "AccountsPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "AccountsPage"
    active: slot.win.current_page === Pages.accounts
    // Back goes to the settings; its row opens the sync page.
    // qmllint disable unqualified
    sourceComponent: Component {
        AccountsPage {
            sync_summary: slot.win.sync_summary
            onBack: slot.win.fn_open_page(Pages.settings)
            onOpen_sync: slot.win.raise.open_sync()
        }
    }
    // qmllint enable unqualified
}
