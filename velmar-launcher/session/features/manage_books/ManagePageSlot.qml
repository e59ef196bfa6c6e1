// ManagePageSlot: the root's slot 5 of 67 (InnerMainWindow places it),
// "ManagePage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "ManagePage"
    active: slot.win.current_page === Pages.manage
    // qmllint disable unqualified
    sourceComponent: Component {
        ManageBooksPage {
            rows: slot.win.manage_rows
            card_present: slot.win.manage_card_present
            note: slot.win.manage_note
            page: slot.win.manage_page
            page_count: slot.win.manage_page_count
            onPaged: (page) => { slot.win.manage_page = page; }
            onRow_tapped: (row) => slot.win.raise.manage_row_tapped(row)
            onPencil_tapped: (row) => slot.win.raise.manage_pencil_tapped(row)
            onBin_tapped: (row) => slot.win.raise.manage_bin_tapped(row)
            onBack: slot.win.raise.manage_back()
        }
    }
    // qmllint enable unqualified
}
