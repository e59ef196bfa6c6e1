// The host of "addapps": AddAppsPage bound to the window. Back goes to the
// software update page, whatever opened Add apps. The page's count of pages
// is the host's own: its rows over four, rounded up, at least one; the
// page shown is the window's both ways.
import QtQuick
import Velmar.Session

AddAppsPage {
    id: host

    required property WindowModel win

    add_apps_busy: host.win.add_apps_busy
    add_apps_summary: host.win.add_apps_summary
    add_apps_message: host.win.add_apps_message
    add_apps_notes: host.win.add_apps_notes
    add_apps_rows: host.win.add_apps_rows
    Binding { target: host; property: "add_apps_page"; value: host.win.add_apps_page }
    onAdd_apps_pageChanged: if (host.win.add_apps_page !== host.add_apps_page) host.win.add_apps_page = host.add_apps_page
    page_count: {
        const pages = Math.ceil(host.win.add_apps_rows.count / 4);
        return isNaN(pages) || pages < 1 ? 1 : pages;
    }

    onBack: host.win.current_page = "update"
    onAdd_apps_install: (row) => host.win.raise.add_apps_install(row)
}
