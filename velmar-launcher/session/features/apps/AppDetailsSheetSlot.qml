// AppDetailsSheetSlot: the root's slot 56 of 67 (InnerMainWindow places it),
// "AppDetailsSheet", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win
    required property bool locked

    name: "AppDetailsSheet"
    active: slot.win.app_details_id !== "" && !slot.locked
    // The book details' sheet over an app: back to "My Apps", "Open",
    // its glyph in the cover's place.
    // qmllint disable unqualified
    sourceComponent: Component {
        BookDetailsSheet {
            title: slot.win.app_details_id
            subtitle: slot.win.app_details_title
            header: "My Apps"
            action_label: "Open"
            glyph: slot.win.app_details_number
            facts: slot.win.app_details_facts
            fact_texts: slot.win.app_details_more
            tab: slot.win.app_details_tab
            synopsis: slot.win.app_details_name
            tile_style: slot.win.app_tile_style
            onClose: slot.win.raise.close_app_details()
            onTab_chosen: (tab) => slot.win.raise.app_details_tab_chosen(tab)
            onAction: slot.win.raise.open_app_from_details()
        }
    }
    // qmllint enable unqualified
}
