// The host of "transfer": TransferPage bound to the window. Back is a back
// control of the setup too: it selects "settings", which during the
// first-run setup steps the setup back instead. The rows reach the
// handlers that open their pages; developer access is developer_action
// with "open".
import QtQuick
import Velmar.Session

TransferPage {
    id: host

    required property WindowModel win

    onBack: host.win.fn_select_page("settings")
    onOpen_usb_share: host.win.raise.open_usb_share()
    onOpen_sharing: host.win.raise.open_sharing()
    onOpen_get_books: host.win.raise.open_get_books()
    onOpen_developer: host.win.raise.developer_action("open")
}
