// ProgressSyncPageSlot: the root's slot 35 of 67 (InnerMainWindow places it),
// "ProgressSyncPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "ProgressSyncPage"
    active: slot.win.current_page === Pages.sync
    // qmllint disable unqualified
    sourceComponent: Component {
        ProgressSyncPage {
            sync_enabled: slot.win.sync_enabled
            sync_last_text: slot.win.sync_last_text
            sync_login_caption: slot.win.sync_login_caption
            sync_login_label: slot.win.sync_login_label
            sync_status: slot.win.sync_status
            sync_password_mask: slot.win.sync_password_mask
            sync_register_caption: slot.win.sync_register_caption
            sync_register_label: slot.win.sync_register_label
            sync_server: slot.win.sync_server
            sync_user: slot.win.sync_user
            onBack: slot.win.fn_show_page(Pages.accounts)
            onSync_field_tapped: (field) => slot.win.raise.sync_field_tapped(field)
            onSync_log_in_out: slot.win.raise.sync_log_in_out()
            onSync_register: slot.win.raise.sync_register()
            onSync_toggled: slot.win.raise.sync_toggled()
        }
    }
    // qmllint enable unqualified
}
