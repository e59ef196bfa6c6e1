// The book's details while `details_title` is not empty: the library's
// sheet, returning to "My Library" with "Read now" (the window's own
// values, which nothing changes). Closing reaches close_library_sheet, the
// action open_selected_book, a tab details_tab_chosen; the library answers
// by writing `details_tab` or clearing `details_title`.
import QtQuick
import Velmar.Session

BookDetailsSheet {
    id: host

    required property WindowModel win

    title: host.win.details_title
    subtitle: host.win.details_author
    cover: host.win.details_cover // qmllint disable type
    has_cover: host.win.details_has_cover
    header: host.win.details_place_label
    action_label: host.win.details_action_label
    glyph: host.win.details_number
    facts: host.win.details_facts
    fact_texts: host.win.details_fact_texts
    tab: host.win.details_tab
    synopsis: host.win.details_synopsis
    tile_style: host.win.app_tile_style

    onClose: host.win.raise.close_library_sheet()
    onTab_chosen: (tab) => host.win.raise.details_tab_chosen(tab)
    onAction: host.win.raise.open_selected_book()
}
