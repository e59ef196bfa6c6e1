// TocList: one page of the book's contents in the sheet's panel (whose
// origin is its own), one row per entry of `toc_rows`, or the message of a
// book without contents. Paging is the sheet paging bar's business: the
// reader publishes the rows of the page it turned to.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: list

    required property WindowModel win

    x: 0
    y: 0
    width: list.win.surface_width
    height: list.win.surface_height

    Repeater {
        model: list.win.toc_rows
        delegate: TocRowItem {
            required property int index
            required property var model
            objectName: "TocRow"
            title: model.title
            level: model.level
            current: model.current
            x: 0
            y: 195 + 82 * index
            width: list.width
            inset: 68
            rule_width: list.width - 239
            // The row's place on the page shown; the reader adds the page's
            // first entry.
            onClicked: list.win.raise.toc_picked(index)
        }
    }
    // The row after those read so far, while the rest are being read.
    Loader {
        active: list.win.toc_coming_text !== ""
        sourceComponent: Text {
            objectName: "TocComingText"
            x: 68
            y: 195 + 82 * list.win.toc_rows.count + 20
            width: list.width - 239
            text: list.win.toc_coming_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 30)
            color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
            elide: Text.ElideRight
        }
    }
    Loader {
        active: list.win.toc_empty_text !== ""
        sourceComponent: Text {
            id: empty
            objectName: "TocEmptyText"
            x: 100
            y: (list.height - empty.height) / 2
            width: list.width - 200
            text: list.win.toc_empty_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 34)
            color: Appearance.dark_mode ? "#FFFFFF" : "#000000"
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
}
