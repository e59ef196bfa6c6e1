// ProgressSyncPage: "Reading progress sync" (key "sync"). Its interface:
// the account's texts, the "Share reading progress:" switch (`sync_enabled`,
// flipped by a tap before sync_toggled), sync_field_tapped with "server",
// "username" or "password" from its three field rows, sync_log_in_out and
// sync_register from its buttons.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Reading progress sync"

    property bool sync_enabled: false
    property string sync_last_text: ""
    property string sync_login_caption: ""
    property string sync_login_label: ""
    property string sync_status: ""
    property string sync_password_mask: ""
    property string sync_register_caption: ""
    property string sync_register_label: ""
    property string sync_server: ""
    property string sync_user: ""

    signal sync_field_tapped(string field)
    signal sync_log_in_out()
    signal sync_register()
    signal sync_toggled()
}
