// The host of "usb": ConnectComputerPage bound to the window. Back goes to
// "transfer"; its two controls reach callbacks nothing answers, and nothing
// writes its texts, so the page shows their first values.
import QtQuick
import Velmar.Session

ConnectComputerPage {
    id: host

    required property WindowModel win

    usb_page_rows: host.win.usb_page_rows
    usb_page_text_1: host.win.usb_page_text_1
    usb_page_text_2: host.win.usb_page_text_2
    usb_page_text_3: host.win.usb_page_text_3
    usb_page_text_4: host.win.usb_page_text_4
    usb_page_text_5: host.win.usb_page_text_5
    usb_page_text_6: host.win.usb_page_text_6
    usb_page_text_7: host.win.usb_page_text_7
    usb_page_text_8: host.win.usb_page_text_8
    usb_page_text_9: host.win.usb_page_text_9

    onBack: host.win.current_page = "transfer"
    onUsb_share_action: host.win.raise.usb_share_action()
    onUsb_page_event: host.win.raise.usb_page_event()
}
