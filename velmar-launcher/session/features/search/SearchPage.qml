// SearchPage: "Search" (key "search") over books, apps and settings: the
// field at (64, 300) with the magnifier over its left end, the rows at the
// places the owner laid them out (`y` of each row, from 440), and the
// status line at `search_status_y` while it has text. The field shows
// `search_query`, its owner's, and holds what is typed: each edit raises
// search_query_edited and the action key search_submitted, both with the
// field's text; the field takes the keyboard as the page opens.
//
// A heading row is 50 high with its bold title only and takes taps that
// its owner ignores; a result is 104 high: title ("Noto Serif" 42), its
// detail under it, a chevron and a rule. Titles and details are the
// books' and apps' own words, shown as plain text. Back returns to the
// page the search was opened from.
// Loaded parts reach the page by id across their component's edge, a
// lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

PageFrame {
    id: search

    title: "Search"

    property string search_query: ""
    property string search_status: ""
    property real search_status_y: 0
    property RowList search_rows: null

    signal search_submitted(string query)
    signal search_query_edited(string query)
    signal search_result_chosen(int row)

    TextField {
        id: query_field

        objectName: "SearchField"
        x: 64; y: 300; width: 1136; height: 96
        placeholder: "Books, apps and settings"
        focus_on_open: true
        text_inset: 60
        // The edit carries the field's text (already the new one), so the
        // owner searches for it.
        onEdited: search.search_query_edited(query_field.text)
        onAccepted: search.search_submitted(query_field.text)
    }
    Binding { target: query_field; property: "text"; value: search.search_query }
    IcSearch {
        objectName: "SearchGlyph"
        x: 88; y: 326
        size: 44
        color: Style.ink
    }
    Repeater {
        model: search.search_rows

        Item {
            id: row

            required property int index
            required property string title
            required property string subtitle
            // The row's own top is a role named like the item's y.
            required property var model
            required property bool heading

            objectName: "SearchRow" + row.index
            x: 64
            y: row.model.y
            width: 1136
            height: row.heading ? 50 : 104

            Text {
                objectName: "SearchRowTitle"
                x: row.heading ? 14 : 0; y: row.heading ? 0 : 8
                width: 1076; height: row.heading ? 50 : 52
                text: row.title
                textFormat: Text.PlainText
                font: row.heading ? Fonts.font("Noto Sans Bold", 27) : Fonts.font("Noto Serif", 42)
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Loader {
                active: !row.heading && row.subtitle !== ""
                sourceComponent: Text {
                    objectName: "SearchRowDetail"
                    x: 0; y: 58; width: 1076
                    text: row.subtitle
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 30)
                    color: Style.secondary
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
            Loader {
                active: !row.heading
                sourceComponent: Item {
                    IcChevronRight {
                        objectName: "SearchRowChevron"
                        x: 1098; y: 29
                        size: 46
                        color: Style.secondary
                    }
                    Frame {
                        objectName: "SearchRowRule"
                        x: 0; y: 103; width: 1136; height: 1
                        color: Style.rule
                    }
                }
            }
            TouchArea {
                x: 0; y: 0; width: 1136; height: row.height
                onClicked: search.search_result_chosen(row.index)
            }
        }
    }
    Loader {
        active: search.search_status !== ""
        sourceComponent: Text {
            objectName: "SearchStatus"
            x: 64; y: search.search_status_y; width: 1136; height: implicitHeight
            text: search.search_status
            textFormat: Text.PlainText
            font: Fonts.font("Noto Serif", 30)
            color: Style.muted
            wrapMode: Text.WordWrap
        }
    }
}
