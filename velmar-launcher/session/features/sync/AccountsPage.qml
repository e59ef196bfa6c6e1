// AccountsPage: "Accounts" (key "accounts"), the accounts the device signs
// in to: one row, "Reading progress sync", whose value is the sync state as
// the session words it (`sync_summary`) and whose tap raises `open_sync`;
// the session then opens the sync page. It keeps nothing of its own.
import QtQuick
import Velmar.Session

PageFrame {
    id: accounts

    title: "Accounts"

    property string sync_summary: ""

    signal open_sync()

    SectionHeading { x: 64; y: 318; width: 1136; height: 50; text: "Accounts" }
    SettingsRow {
        objectName: "SyncAccountRow"
        x: 64
        y: 390
        title: "Reading progress sync"
        value: accounts.sync_summary
        onTapped: accounts.open_sync()
    }
}
