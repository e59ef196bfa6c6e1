// UsbSharePage: sharing the books over the cable (key "usb-share"): the
// sharing body in its cable form, bound to the cable sharing's state. Its
// switch shows the window's `usb_share_running` and its tap reaches
// usb_share_toggled; it has no calibre row, picture or Wi-Fi row. Back goes
// to "transfer".
import QtQuick
import Velmar.Session

ShareOptions {
    id: page

    required property WindowModel win

    cable: true
    address: page.win.usb_share_address
    notes: page.win.usb_share_notes
    message: page.win.usb_share_message
    sharing_on: page.win.usb_share_running

    onBack: page.win.fn_show_page(Pages.transfer)
    onShare_toggled: page.win.raise.usb_share_toggled()
}
