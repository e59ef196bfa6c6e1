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
            usb_heading: slot.win.usb_heading
            usb_notes: slot.win.usb_notes
            usb_intro: slot.win.usb_intro
            usb_detail: slot.win.usb_detail
            usb_cable_state: slot.win.usb_cable_state
            usb_card_state: slot.win.usb_card_state
            usb_hint: slot.win.usb_hint
            usb_primary_label: slot.win.usb_primary_label
            usb_secondary_label: slot.win.usb_secondary_label
            usb_close_label: slot.win.usb_close_label
            onBack: slot.win.fn_open_page(Pages.transfer)
            onUsb_primary_action: slot.win.raise.usb_share_action()
            onUsb_secondary_action: slot.win.raise.usb_page_event()
        }
    }
    // qmllint enable unqualified
}
