// The host of "sync": ProgressSyncPage bound to the window. Back goes to
// the accounts; the sharing switch is `sync_enabled` both ways; the field
// rows pass their word ("server", "username", "password") on, and the
// session decides what opens.
import QtQuick
import Velmar.Session

ProgressSyncPage {
    id: host

    required property WindowModel win

    Binding {
        target: host
        property: "sync_enabled"
        value: host.win.sync_enabled
    }
    onSync_enabledChanged: if (host.win.sync_enabled !== host.sync_enabled) host.win.sync_enabled = host.sync_enabled

    sync_last_text: host.win.sync_last_text
    sync_login_caption: host.win.sync_login_caption
    sync_login_label: host.win.sync_login_label
    sync_status: host.win.sync_status
    sync_password_mask: host.win.sync_password_mask
    sync_register_caption: host.win.sync_register_caption
    sync_register_label: host.win.sync_register_label
    sync_server: host.win.sync_server
    sync_user: host.win.sync_user

    onBack: host.win.current_page = "accounts"
    onSync_field_tapped: (field) => host.win.raise.sync_field_tapped(field)
    onSync_log_in_out: host.win.raise.sync_log_in_out()
    onSync_register: host.win.raise.sync_register()
    onSync_toggled: host.win.raise.sync_toggled()
}
