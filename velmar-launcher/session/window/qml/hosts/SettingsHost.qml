// The host of "settings": the settings index bound to the window. Its
// entries follow `has_bluetooth`, `cloud_available` (the cloud module sets
// it while rclone is installed) and `has_frontlight`; the about entry ends
// with `product_name`. Back goes to Home, whatever was shown before. An
// entry's key goes to the window's page-opening function at the page's
// start: "update" asks the session for the update page, "cloud" asks the
// cloud module to open its page (it does only while rclone is there), any
// other key becomes the page shown.
import QtQuick
import Velmar.Session

SettingsPage {
    id: host

    required property WindowModel win

    show_bluetooth: host.win.has_bluetooth
    show_cloud: host.win.cloud_available
    show_frontlight: host.win.has_frontlight
    product_name: host.win.product_name

    onBack: host.win.current_page = "home"
    onOpen_page: (key) => host.win.fn_page_opened(key, 0)
}
