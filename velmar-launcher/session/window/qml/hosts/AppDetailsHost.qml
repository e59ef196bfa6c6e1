// An app's details while `app_details_id` is not empty: the same sheet,
// returning to "My Apps" with "Open", without a cover. Closing reaches
// close_app_details, the action open_app_from_details, a tab
// app_details_tab_chosen.
import QtQuick
import Velmar.Session

BookDetailsSheet {
    id: host

    required property WindowModel win

    title: host.win.app_details_id
    subtitle: host.win.app_details_title
    header: "My Apps"
    action_label: "Open"
    glyph: host.win.app_details_number
    facts: host.win.app_details_facts
    fact_texts: host.win.app_details_more
    tab: host.win.app_details_tab
    synopsis: host.win.app_details_name
    tile_style: host.win.app_tile_style

    onClose: host.win.raise.close_app_details()
    onTab_chosen: (tab) => host.win.raise.app_details_tab_chosen(tab)
    onAction: host.win.raise.open_app_from_details()
}
