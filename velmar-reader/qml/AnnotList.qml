// AnnotList: the annotations page of the contents sheet, in the panel's
// coordinates: the filter, sort and "more" buttons, one page of rows, the
// message when nothing passes the filter, and the open menu's drop-down
// over all of them. The reader decides the page, the order and which menu
// is open; the buttons only ask it to toggle a menu.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: list

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 0
    y: 0
    width: list.win.surface_width
    height: list.win.surface_height

    AnnotMenu {
        objectName: "AnnotFilterButton"
        x: 50
        y: 221
        width: 273
        label: list.win.filter_text
        shaded: !list.win.sort_closed
        open: list.win.annot_menu === "filter"
        onClicked: list.win.raise.annot_menu_opened("filter")
    }
    // Drawn over the filter button where the two overlap.
    AnnotMenu {
        objectName: "AnnotSortButton"
        x: 304
        y: 221
        width: 313
        label: list.win.sort_text
        shaded: list.win.sort_closed
        open: list.win.annot_menu === "sort"
        onClicked: list.win.raise.annot_menu_opened("sort")
    }
    Item {
        objectName: "AnnotMoreButton"
        x: list.width - 183
        y: 221
        width: 92
        height: 64

        TouchArea {
            x: 0
            y: 0
            width: 92
            height: 64
            onClicked: list.win.raise.annot_menu_opened("more")
        }
        IcMore {
            x: 26
            y: 12
            size: 40
            color: list.ink
        }
    }
    Repeater {
        model: list.win.annot_rows
        delegate: AnnotRowItem {
            required property int index
            required property var model
            objectName: "AnnotRow"
            win: list.win
            row_index: index
            chapter: model.chapter
            when: model.when
            note: model.note
            passage: model.passage
            kind: model.kind
        }
    }
    Loader {
        active: list.win.annot_empty_text !== ""
        sourceComponent: Text {
            id: empty
            objectName: "AnnotEmptyText"
            x: 100
            y: (list.height - empty.height) / 2
            width: list.width - 200
            text: list.win.annot_empty_text
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 34)
            color: list.ink
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
        }
    }
    Loader {
        active: list.win.annot_menu !== ""
        sourceComponent: AnnotMenuPanel {
            objectName: "AnnotMenuPanel"
            rows: list.win.menu_rows
            width: list.win.annot_menu === "more" ? 360 : list.win.annot_menu === "filter" ? 273 : 313
            anchor_x: list.win.annot_menu === "more" ? list.win.surface_width - 112 - 360
                      : list.win.annot_menu === "filter" ? 75 : 329
            x: anchor_x - 25
            y: 285
            height: 82 * list.win.menu_rows.count + 4
            onPicked: (index) => list.win.raise.annot_menu_picked(index)
        }
    }
}
