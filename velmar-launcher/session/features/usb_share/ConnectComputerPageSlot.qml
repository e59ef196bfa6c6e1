// ConnectComputerPageSlot: the root's slot 34 of 67 (InnerMainWindow places it),
// "ConnectComputerPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "ConnectComputerPage"
    active: slot.win.current_page === Pages.usb
    // The window's nine texts and its list, in the page's order; back
    // goes to "transfer". Nothing writes the texts yet and nothing
    // answers the two buttons, so the page shows its header alone.
    // qmllint disable unqualified
    sourceComponent: Component {
        ConnectComputerPage {
            usb_heading: slot.win.usb_page_text_1
            usb_notes: slot.win.usb_page_rows
            usb_intro: slot.win.usb_page_text_2
            usb_detail: slot.win.usb_page_text_3
            usb_cable_state: slot.win.usb_page_text_4
            usb_card_state: slot.win.usb_page_text_5
            usb_hint: slot.win.usb_page_text_6
            usb_primary_label: slot.win.usb_page_text_7
            usb_secondary_label: slot.win.usb_page_text_8
            usb_close_label: slot.win.usb_page_text_9
            onBack: slot.win.fn_open_page(Pages.transfer)
            onUsb_primary_action: slot.win.raise.usb_share_action()
            onUsb_secondary_action: slot.win.raise.usb_page_event()
        }
    }
    // qmllint enable unqualified
}
