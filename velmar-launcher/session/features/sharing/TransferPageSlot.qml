// TransferPageSlot: the root's slot 32 of 67 (InnerMainWindow places it),
// "TransferPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "TransferPage"
    active: slot.win.current_page === Pages.transfer
    // Back is a back control of the setup too: it selects "settings",
    // which during the first-run setup steps the setup back instead. The
    // rows open their pages; developer access is developer_action with
    // "open".
    // qmllint disable unqualified
    sourceComponent: Component {
        TransferPage {
            onBack: slot.win.fn_select_page(Pages.settings)
            onOpen_usb_share: slot.win.raise.open_usb_share()
            onOpen_sharing: slot.win.raise.open_sharing()
            onOpen_get_books: slot.win.raise.open_get_books()
            onOpen_developer: slot.win.raise.developer_action("open")
        }
    }
    // qmllint enable unqualified
}
