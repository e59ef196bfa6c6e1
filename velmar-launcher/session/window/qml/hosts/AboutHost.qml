// The host of "about": AboutPage bound to the window; back goes to the
// settings.
import QtQuick
import Velmar.Session

AboutPage {
    id: host

    required property WindowModel win

    product_name: host.win.product_name

    onBack: host.win.current_page = "settings"
}
