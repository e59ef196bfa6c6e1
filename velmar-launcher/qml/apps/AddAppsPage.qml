// AddAppsPage: "Add apps" (key "addapps"), the app packages found on the
// device, four rows a page. Its interface: the rows, the notes, the summary
// and message lines, whether a package job runs and the number of pages;
// `add_apps_install` with a row.
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    title: "Add apps"

    property bool add_apps_busy: false
    property string add_apps_summary: ""
    property string add_apps_message: ""
    property var add_apps_notes: []
    property RowList add_apps_rows: null
    property int page_count: 1

    signal add_apps_install(int row)
}
