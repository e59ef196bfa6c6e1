// The host of "manage": the manage-books page bound to the window; its page
// index is the window's both ways (the paging bar writes it).
import QtQuick
import Velmar.Session

ManageBooksPage {
    id: host

    required property WindowModel win

    rows: host.win.manage_rows
    card_present: host.win.manage_flag
    note: host.win.manage_text
    page_count: host.win.manage_page_count
    Binding {
        target: host
        property: "page"
        value: host.win.manage_page
    }
    onPageChanged: if (host.win.manage_page !== host.page) host.win.manage_page = host.page

    onRow_tapped: (row) => host.win.raise.manage_row_tapped(row)
    onPencil_tapped: (row) => host.win.raise.manage_pencil_tapped(row)
    onBin_tapped: (row) => host.win.raise.manage_bin_tapped(row)
    onBack: host.win.raise.manage_back()
}
