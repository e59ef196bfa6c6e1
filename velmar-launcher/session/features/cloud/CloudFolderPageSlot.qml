// CloudFolderPageSlot: the root's slot 8 of 67 (InnerMainWindow places it),
// "CloudFolderPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "CloudFolderPage"
    active: slot.win.current_page === Pages.cloud
    // qmllint disable unqualified
    sourceComponent: Component {
        CloudFolderPage {
            account: slot.win.cloud_account_text
            syncing: slot.win.cloud_syncing
            folder: slot.win.cloud_folder_text
            hint: slot.win.cloud_hint
            status: slot.win.cloud_status_text
            auto_sync: slot.win.cloud_auto_sync
            onBack: slot.win.fn_show_page(Pages.settings)
            onAction: (key) => slot.win.raise.cloud_action(key)
        }
    }
    // qmllint enable unqualified
}
