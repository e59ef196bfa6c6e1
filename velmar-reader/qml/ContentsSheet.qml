// ContentsSheet: the modal sheet of the table of contents and the
// annotations: a grey backdrop that swallows every tap, a panel 25 in from
// the window's edges with the book's title, the two tabs and their rule,
// the list of the chosen tab, and a close button above the panel.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: sheet

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    x: 0
    y: 0
    width: sheet.win.surface_width
    height: sheet.win.surface_height

    Rectangle {
        objectName: "SheetBackdrop"
        x: 0
        y: 0
        width: sheet.width
        height: sheet.height
        color: "#4D4D4D"
    }
    TouchArea {
        objectName: "SheetBackdropArea"
        x: 0
        y: 0
        width: sheet.width
        height: sheet.height
    }
    Rectangle {
        id: panel
        objectName: "SheetPanel"
        x: 25
        y: 25
        width: sheet.width - 50
        height: sheet.height - 50
        color: Appearance.dark_mode ? "#000000" : "#FFFFFF"
        border.width: 1
        border.color: sheet.ink

        // Taps on the panel, its border included, that hit no control.
        TouchArea {
            objectName: "SheetPanelArea"
            x: 0
            y: 0
            width: panel.width
            height: panel.height
        }
        // Everything in the panel is clipped to the inside of its border;
        // the panel's coordinates hold inside the clip.
        Item {
            x: 1
            y: 1
            width: Math.max(panel.width - 2, 0)
            height: Math.max(panel.height - 2, 0)
            clip: true

            Item {
                x: -1
                y: -1
                width: panel.width
                height: panel.height

                Text {
                    objectName: "SheetTitle"
                    x: 0
                    y: 37.4
                    width: panel.width
                    text: sheet.win.sheet_title
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 29)
                    color: sheet.ink
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                }
                SheetTab {
                    objectName: "SheetTabContents"
                    x: sheet.win.tab_a_x - 25
                    y: 122
                    width: sheet.win.tab_a_width
                    label: "Table of Contents"
                    active: sheet.win.sheet === "toc"
                    onClicked: sheet.win.raise.tab_chosen("toc")
                }
                SheetTab {
                    objectName: "SheetTabAnnotations"
                    x: sheet.win.tab_b_x - 25
                    y: 122
                    width: sheet.win.tab_b_width
                    label: "Annotations"
                    active: sheet.win.sheet === "annot"
                    onClicked: sheet.win.raise.tab_chosen("annot")
                }
                // Equal margins on both sides, whatever the second tab's box.
                Rectangle {
                    objectName: "SheetTabRule"
                    x: sheet.win.tab_a_x - 25
                    y: 194
                    width: sheet.width - 2 * sheet.win.tab_a_x
                    height: 1
                    color: sheet.ink
                }
                Loader {
                    active: sheet.win.sheet === "toc"
                    sourceComponent: TocList {
                        objectName: "TocList"
                        win: sheet.win
                    }
                }
                Loader {
                    active: sheet.win.sheet === "annot"
                    sourceComponent: AnnotList {
                        objectName: "AnnotList"
                        win: sheet.win
                    }
                }
            }
        }
    }
    Item {
        objectName: "SheetClose"
        x: sheet.width - 132
        y: 31
        width: 100
        height: 100

        PathGlyph {
            x: 35
            y: 35
            width: 30
            height: 30
            view_width: 30
            view_height: 30
            fit: PathGlyph.Whole
            stroke_width: 2
            stroke_color: sheet.ink
            path: "M 1 1 L 29 29 M 29 1 L 1 29"
        }
        TouchArea {
            objectName: "SheetCloseArea"
            x: 0
            y: 0
            width: 100
            height: 100
            onClicked: sheet.win.raise.sheet_closed()
        }
    }
}
