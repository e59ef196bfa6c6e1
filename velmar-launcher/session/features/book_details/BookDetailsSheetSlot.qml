// BookDetailsSheetSlot: the root's slot 57 of 67 (InnerMainWindow places it),
// "BookDetailsSheet", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "BookDetailsSheet"
    active: slot.win.details_title !== "" && !slot.locked
    // qmllint disable unqualified
    sourceComponent: Component {
        BookDetailsSheet {
            title: slot.win.details_title
            subtitle: slot.win.details_author
            cover: slot.win.details_cover // qmllint disable type
            has_cover: slot.win.details_has_cover
            facts: slot.win.details_facts
            fact_texts: slot.win.details_fact_texts
            tab: slot.win.details_tab
            synopsis: slot.win.details_synopsis
            tile_style: slot.win.app_tile_style
            onClose: slot.win.raise.close_library_sheet()
            onTab_chosen: (tab) => slot.win.raise.details_tab_chosen(tab)
            onAction: slot.win.raise.open_selected_book()
        }
    }
    // qmllint enable unqualified
}
