// The host of "usb": ConnectComputerPage bound to the window's nine texts
// and its list, in the page's order (heading, first and second paragraph,
// cable, card, hint, the three button labels). Back goes to "transfer";
// the two buttons reach callbacks nothing answers, and nothing writes the
// texts yet, so the page shows its header alone.
import QtQuick
import Velmar.Session

ConnectComputerPage {
    id: host

    required property WindowModel win

    usb_heading: host.win.usb_page_text_1
    usb_notes: host.win.usb_page_rows
    usb_intro: host.win.usb_page_text_2
    usb_detail: host.win.usb_page_text_3
    usb_cable_state: host.win.usb_page_text_4
    usb_card_state: host.win.usb_page_text_5
    usb_hint: host.win.usb_page_text_6
    usb_primary_label: host.win.usb_page_text_7
    usb_secondary_label: host.win.usb_page_text_8
    usb_close_label: host.win.usb_page_text_9

    onBack: host.win.current_page = "transfer"
    onUsb_primary_action: host.win.raise.usb_share_action()
    onUsb_secondary_action: host.win.raise.usb_page_event()
}
