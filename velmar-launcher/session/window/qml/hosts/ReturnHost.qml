// The host of "return": ReturnPage bound to the window. Back (and the close
// button) goes to the device page; its two buttons reach callbacks nothing
// answers yet.
import QtQuick
import Velmar.Session

ReturnPage {
    id: host

    required property WindowModel win

    return_happens: host.win.return_what_happens
    return_put_back: host.win.return_putting_back
    return_note: host.win.return_note
    return_hint: host.win.return_detail
    return_primary_label: host.win.return_primary_label
    return_secondary_label: host.win.return_secondary_label
    return_close_label: host.win.return_back_label

    onBack: host.win.current_page = "device"
    onPrimary: host.win.raise.return_primary()
    onSecondary: host.win.raise.return_secondary()
}
