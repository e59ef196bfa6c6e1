// AddAppsPageSlot: the root's slot 24 of 67 (InnerMainWindow places it),
// "AddAppsPage", with its condition and its page's bindings to the window.
import QtQuick
import Velmar.Session

RootSlot {
    id: slot

    required property WindowModel win

    name: "AddAppsPage"
    active: slot.win.current_page === Pages.add_apps
    // Back goes to the update page, whatever opened Add apps.
    // qmllint disable unqualified
    sourceComponent: Component {
        AddAppsPage {
            add_apps_busy: slot.win.add_apps_busy
            add_apps_summary: slot.win.add_apps_summary
            add_apps_message: slot.win.add_apps_message
            add_apps_notes: slot.win.add_apps_notes
            add_apps_rows: slot.win.add_apps_rows
            add_apps_page: slot.win.add_apps_page
            onBack: slot.win.fn_show_page(Pages.update)
            onAdd_apps_install: (row) => slot.win.raise.add_apps_install(row)
            onAdd_apps_paged: (page) => slot.win.raise.add_apps_paged(page)
        }
    }
    // qmllint enable unqualified
}
