// SettingsPageSlot: the root's slot 7 of 67 (InnerMainWindow places it),
// "SettingsPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "SettingsPage"
    active: slot.win.current_page === Pages.settings
    // The entries follow the board's and rclone's flags; back goes to
    // Home, whatever was shown before; an entry's key goes to the page
    // opening function at the page's start ("update" and "cloud" ask
    // their features, any other key becomes the page shown).
    // qmllint disable unqualified
    sourceComponent: Component {
        SettingsPage {
            show_bluetooth: slot.win.has_bluetooth
            show_cloud: slot.win.cloud_available
            show_frontlight: slot.win.has_frontlight
            product_name: slot.win.product_name
            onBack: slot.win.fn_show_page(Pages.home)
            onOpen_page: (key) => slot.win.fn_page_opened(key, 0)
        }
    }
    // qmllint enable unqualified
}
