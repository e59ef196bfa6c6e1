// AccountsPage: "Accounts" (key "accounts"), the accounts the device signs
// in to. Its interface: `sync_summary` (the second line of its "Reading
// progress sync" row) and open_sync from that row.
import QtQuick
import Velmar.Session

PageFrame {
    title: "Accounts"

    property string sync_summary: ""

    signal open_sync()
}
