// HomeShelf: the Home page's "Standard" layout: a row of up to four recently
// read books across the top (or, without any, an empty frame and a notice),
// and below it a fanned stack of up to three covers with the heading
// "My Books" and a muted subtitle. A tap on the stack or the heading opens
// the library; a tap on a book of the row reports its index.
//
// `shelf_books` and `stack_books` are models of the window's book rows
// (roles cover, has_cover, title, subtitle, cover_width); the row shows the
// subtitle, the book's progress.
// The conditional and repeated parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: shelf

    property var shelf_books
    property var stack_books
    property string shelf_subtitle: ""
    property string shelf_empty_text: ""

    signal library_tapped()
    signal shelf_book_tapped(int index)

    readonly property int shelf_count: books.count

    width: WindowSize.width
    height: 1680

    Repeater {
        id: books

        model: shelf.shelf_books

        HomeShelfItem {
            objectName: "ShelfItem" + index
            onTapped: (i) => shelf.shelf_book_tapped(i)
        }
    }
    Loader {
        active: books.count === 0
        sourceComponent: Rectangle {
            objectName: "ShelfNotice"
            x: 80
            y: 242
            width: 1106
            height: 412
            color: Style.ground

            Frame {
                objectName: "ShelfNoticeFrame"
                width: 256
                height: 339
                color: Style.ground
                frame_width: 1
                frame_color: Style.rule
            }
            Text {
                objectName: "ShelfNoticeText"
                y: 356
                width: 1106
                height: 56
                text: shelf.shelf_empty_text
                textFormat: Text.PlainText
                font.family: "Noto Sans"
                font.pixelSize: 40
                color: Style.ink
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.WordWrap
            }
        }
    }
    // The fan: the first record is the largest and lies on top; each further
    // one is smaller, lower and further right, drawn before it.
    Item {
        objectName: "ShelfStack"

        Repeater {
            model: shelf.stack_books

            Loader {
                id: slot

                required property int index
                required property var cover
                required property bool has_cover

                readonly property var places: [
                    {x: 75, y: 799, w: 272, h: 358},
                    {x: 240, y: 832, w: 247, h: 325},
                    {x: 405, y: 870, w: 218, h: 287}
                ]

                z: -index
                active: index < 3
                sourceComponent: Rectangle {
                    objectName: "ShelfStackCover" + slot.index
                    x: slot.places[slot.index].x
                    y: slot.places[slot.index].y
                    width: slot.places[slot.index].w
                    height: slot.places[slot.index].h
                    color: Style.ground

                    CardFrame {
                        objectName: "ShelfStackFrame" + slot.index
                        x: 4
                        y: 4
                        width: parent.width - 8
                        height: parent.height - 8
                        cover: slot.cover
                        has_cover: slot.has_cover
                        fill_cover: false
                    }
                }
            }
        }
    }
    Text {
        objectName: "ShelfHeading"
        x: 79
        y: 1169
        width: 1107
        height: 56
        text: "My Books"
        font.family: "Noto Sans"
        font.pixelSize: 40
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Text {
        objectName: "ShelfSubtitle"
        x: 79
        y: 1233
        width: 1107
        height: 34
        text: shelf.shelf_subtitle
        textFormat: Text.PlainText
        font.family: "Noto Sans"
        font.pixelSize: 26
        color: Style.muted
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    TouchArea {
        objectName: "ShelfLibraryTouch"
        x: 75
        y: 799
        width: 1107
        height: 468
        onClicked: shelf.library_tapped()
    }
}
