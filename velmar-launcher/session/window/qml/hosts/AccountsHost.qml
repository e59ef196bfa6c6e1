// The host of "accounts": AccountsPage bound to the window. Back goes to
// the settings; its row reaches open_sync, whose handler opens the page.
import QtQuick
import Velmar.Session

AccountsPage {
    id: host

    required property WindowModel win

    sync_summary: host.win.sync_summary

    onBack: host.win.current_page = "settings"
    onOpen_sync: host.win.raise.open_sync()
}
