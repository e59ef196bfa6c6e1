// AddAppsPage: "Add apps" (key "addapps"), the app packages found on the
// device, four rows a page (`AppPackageRow`: the action word at the right
// of the name, the version and build line, the description). While a
// package job runs (`add_apps_busy`) the notes take the list's place and
// the paging bar goes; the message line shows in both states while it has
// text. A tap on a row reports its index in the whole list, whatever its
// state. The pager reports the page it turns to (add_apps_paged) and shows
// `add_apps_page`, its owner's; an index beyond the pages shows the nearest
// page.
// The rows reach the page's members by id across their own component's
// edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: addapps

    title: "Add apps"

    property bool add_apps_busy: false
    property string add_apps_summary: ""
    property string add_apps_message: ""
    property var add_apps_notes: []
    property RowList add_apps_rows: null
    property int add_apps_page: 0
    property int page_count: add_apps_rows ? Math.max(1, Math.ceil(add_apps_rows.count / 4)) : 1

    signal add_apps_install(int row)
    signal add_apps_paged(int page)

    readonly property int shown_page: Math.max(0, Math.min(add_apps_page, page_count - 1))

    Text {
        objectName: "AddAppsSummary"
        x: 64; y: 300; width: 1136; height: implicitHeight
        text: addapps.add_apps_summary
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 40)
        color: Style.ink
        wrapMode: Text.WordWrap
    }
    SectionHeading {
        objectName: "AddAppsHeading"
        x: 64; y: 440; width: 1136; height: 50
        text: "Apps"
    }
    Loader {
        active: !addapps.add_apps_busy
        sourceComponent: Item {
            Repeater {
                model: addapps.add_apps_rows
                AppPackageRow {
                    required property int index

                    objectName: "AppPackageRow" + index
                    x: 64
                    y: 512 + (index - addapps.shown_page * 4) * 190
                    visible: index >= addapps.shown_page * 4 && index < addapps.shown_page * 4 + 4
                    onTapped: addapps.add_apps_install(index)
                }
            }
        }
    }
    Loader {
        active: !addapps.add_apps_busy && addapps.page_count >= 2
        sourceComponent: PagingBar {
            objectName: "AddAppsPager"
            page: addapps.shown_page
            page_count: addapps.page_count
            up_y: 444
            track_top: 512
            track_length: 760
            down_y: 1326
            onPaged: (to) => addapps.add_apps_paged(to)
        }
    }
    Loader {
        active: addapps.add_apps_busy
        sourceComponent: Column {
            objectName: "AddAppsNotes"
            x: 64
            y: 512
            width: 1136
            Repeater {
                model: addapps.add_apps_notes
                Text {
                    required property string modelData

                    objectName: "AddAppsNote"
                    width: 1136
                    height: 40
                    text: modelData
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.muted
                    verticalAlignment: Text.AlignVCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
            }
        }
    }
    Loader {
        active: addapps.add_apps_message !== ""
        sourceComponent: Text {
            objectName: "AddAppsMessage"
            x: 64; y: 1300; width: 1136; height: implicitHeight
            text: addapps.add_apps_message
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
}
