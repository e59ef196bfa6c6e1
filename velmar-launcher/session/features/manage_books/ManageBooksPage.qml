// ManageBooksPage: every entry on the card ("manage"), eight a page, each
// with a pencil and a waste bin. Nothing in the session opens it yet, and
// its bin has no handler: whatever answers it later must ask through the
// book delete confirmation before anything is removed.
//
// `rows` holds every entry; the page shows the eight from `first_row`,
// `shown_page` being `page` held within the pages there are (`page` itself
// is left as it is). The pager raises paged with the page it turns to and
// changes nothing itself: its owner writes `page`. A row's taps carry its
// index in all `rows`.
//
//   EmptyNotice          (0, 0): "Manage books", or "No card"
//   ManageNote           (64, 258), 1136 x 52, while a note
//   ManageRow<i>         (0, 336 + 136 (i - first_row)), full width x 136
//   ManageCardNotice     no card: (64, 416), 1136 x 200
//   ManageEmptyTitle     a card, no rows: (64, 396), "No books yet"
//   ManageEmptyHint      a card, no rows: (64, 486), 1136 x 120
//   ManagePager          more than one page: 8 rows of 136 from 336
// The repeated and conditional parts reach the page's properties by id
// across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: manage

    property RowList rows: null
    property bool card_present: false
    property string note: ""
    property int page: 0
    property int page_count: 1
    readonly property int shown_page: Math.max(0, Math.min(manage.page, manage.page_count - 1))
    readonly property int first_row: manage.shown_page * 8
    readonly property int row_count: manage.rows ? manage.rows.count : 0

    signal back()
    signal row_tapped(int row)
    signal pencil_tapped(int row)
    signal bin_tapped(int row)
    signal paged(int page)

    objectName: "ManageBooksPage"
    x: 0
    y: 0
    width: WindowSize.width
    height: 1680
    color: Style.ground

    EmptyNotice {
        objectName: "ManageHeader"
        x: 0; y: 0
        title: manage.card_present ? "Manage books" : "No card"
        onBack: manage.back()
    }
    Loader {
        active: manage.note !== ""
        x: 64; y: 258
        sourceComponent: Text {
            objectName: "ManageNote"
            width: 1136; height: 52
            text: manage.note
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 27)
            color: Style.ink
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Repeater {
        model: manage.rows

        Item {
            id: slot

            required property int index
            required property var model

            Loader {
                active: manage.first_row <= slot.index && slot.index < manage.first_row + 8
                x: 0; y: 336 + (slot.index - manage.first_row) * 136
                sourceComponent: ManageRow {
                    objectName: "ManageRow" + slot.index
                    width: WindowSize.width
                    height: 136
                    row: slot.model
                    onTapped: manage.row_tapped(slot.index)
                    onPencil_tapped: manage.pencil_tapped(slot.index)
                    onBin_tapped: manage.bin_tapped(slot.index)
                }
            }
        }
    }
    Loader {
        active: !manage.card_present
        x: 64; y: 416
        sourceComponent: Text {
            objectName: "ManageCardNotice"
            width: 1136; height: 200
            text: "The card is not there yet. Books and files live on the card, and this comes back on its own the moment it does."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: manage.card_present && manage.row_count === 0
        x: 64; y: 396
        sourceComponent: Text {
            objectName: "ManageEmptyTitle"
            width: 1136
            text: "No books yet"
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 60)
            color: Style.ink
            elide: Text.ElideRight
            maximumLineCount: 1
        }
    }
    Loader {
        active: manage.card_present && manage.row_count === 0
        x: 64; y: 486
        sourceComponent: Text {
            objectName: "ManageEmptyHint"
            width: 1136; height: 120
            text: "Books you copy to the card appear here. Files opens the card itself."
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 40)
            color: Style.ink
            wrapMode: Text.WordWrap
        }
    }
    // The pager beside eight rows of 136 from 336, kept below 324.
    Loader {
        active: manage.page_count > 1
        sourceComponent: PagingBar {
            objectName: "ManagePager"
            list_top: 336
            row_height: 136
            rows: 8
            top_limit: 324
            page: manage.shown_page
            page_count: manage.page_count
            onPaged: (page) => manage.paged(page)
        }
    }
}
