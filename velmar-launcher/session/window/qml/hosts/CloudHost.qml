// The host of "cloud": the cloud folder page bound to the window. Back goes
// to the settings; each action word reaches cloud_action. The switch row's
// state is the window's cloud_auto_sync both ways, so the cloud module
// reads the new state when "toggle" arrives.
import QtQuick
import Velmar.Session

CloudFolderPage {
    id: host

    required property WindowModel win

    account: host.win.cloud_account_text
    syncing: host.win.cloud_flag
    folder: host.win.cloud_folder_text
    hint: host.win.cloud_text_3
    status: host.win.cloud_text_4
    Binding { target: host; property: "auto_sync"; value: host.win.cloud_auto_sync }
    onAuto_syncChanged: if (host.win.cloud_auto_sync !== host.auto_sync) host.win.cloud_auto_sync = host.auto_sync

    onBack: host.win.current_page = "settings"
    onAction: (key) => host.win.raise.cloud_action(key)
}
