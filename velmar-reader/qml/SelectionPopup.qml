// SelectionPopup: the menu box next to the selection, with a notch that
// points at it: one 89-high row per action (a "Back" row with a left arrow,
// the "Search" row with a chevron) or, in one variant, a message.
//
// A tap on a row reports its place; a tap anywhere outside the box closes
// the menu, except inside the hole the reader leaves open (the look-up card
// beneath, while it shows a dictionary entry), which reaches what lies
// below. Taps on the box's border and insets are swallowed. The selection
// handles lie above the menu and stay draggable.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: popup

    required property WindowModel win

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property bool above: !popup.win.popup_below
    readonly property real notch_y: popup.above ? popup.win.popup_y + popup.win.popup_height - 3 : popup.win.popup_y - 9

    x: 0
    y: 0
    width: popup.win.surface_width
    height: popup.win.surface_height

    // The four areas around the hole close the menu.
    TouchArea {
        objectName: "PopupTopArea"
        x: 0
        y: 0
        width: popup.width
        height: popup.win.popup_area_y
        onClicked: popup.win.raise.popup_dismissed()
    }
    TouchArea {
        objectName: "PopupBottomArea"
        x: 0
        y: popup.win.popup_area_y + popup.win.popup_area_height
        width: popup.width
        height: Math.max(popup.height - popup.win.popup_area_y - popup.win.popup_area_height, 0)
        onClicked: popup.win.raise.popup_dismissed()
    }
    TouchArea {
        objectName: "PopupLeftArea"
        x: 0
        y: popup.win.popup_area_y
        width: popup.win.popup_area_x
        height: popup.win.popup_area_height
        onClicked: popup.win.raise.popup_dismissed()
    }
    TouchArea {
        objectName: "PopupRightArea"
        x: popup.win.popup_area_x + popup.win.popup_area_width
        y: popup.win.popup_area_y
        width: Math.max(popup.width - popup.win.popup_area_x - popup.win.popup_area_width, 0)
        height: popup.win.popup_area_height
        onClicked: popup.win.raise.popup_dismissed()
    }
    Rectangle {
        id: box
        objectName: "PopupBox"
        x: popup.win.popup_x
        y: popup.win.popup_y
        width: popup.win.popup_width
        height: popup.win.popup_height
        color: popup.paper
        border.width: 3
        border.color: popup.ink

        // Over the whole box, its border included: taps on the border, the
        // insets and the message neither close the menu nor reach the page.
        TouchArea {
            objectName: "PopupBoxArea"
            x: 0
            y: 0
            width: box.width
            height: box.height
        }
        // The box clips its children to the inside of its border; the box's
        // coordinates hold inside the clip.
        Item {
            x: 3
            y: 3
            width: Math.max(box.width - 6, 0)
            height: Math.max(box.height - 6, 0)
            clip: true

            Item {
                x: -3
                y: -3
                width: box.width
                height: box.height

                Repeater {
                    id: rows
                    model: popup.win.popup_rows
                    delegate: Item {
                        id: row
                        required property int index
                        required property string label
                        required property bool back
                        required property bool more
                        objectName: "PopupRow"
                        x: 3
                        y: 7 + 89 * index
                        width: box.width - 6
                        height: 89

                        Text {
                            objectName: "PopupRowLabel"
                            x: row.back ? 88 : 38
                            y: 21.2
                            width: row.back ? box.width - 138 : box.width - 88
                            text: row.label
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans", 36)
                            // A label a little wider than the row ("Add
                            // Note" in the narrow box) is set a few sizes
                            // smaller rather than cut to "Add No…"; only one
                            // far too long is cut.
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 28
                            color: popup.ink
                            horizontalAlignment: Text.AlignLeft
                            wrapMode: Text.NoWrap
                            elide: Text.ElideRight
                        }
                        Loader {
                            active: row.more
                            sourceComponent: IcChevronRight {
                                objectName: "PopupRowChevron"
                                x: box.width - 54
                                y: 27.5
                                size: 34
                                color: popup.ink
                            }
                        }
                        Loader {
                            active: row.back
                            sourceComponent: IcArrowLeft {
                                objectName: "PopupRowArrow"
                                x: 27
                                y: 16
                                size: 57
                                color: popup.ink
                            }
                        }
                        Loader {
                            active: row.index < rows.count - 1
                            sourceComponent: Rectangle {
                                objectName: "PopupRowSeparator"
                                x: 8
                                y: 88
                                width: box.width - 22
                                height: 1
                                color: popup.ink
                            }
                        }
                        TouchArea {
                            x: 0
                            y: 0
                            width: row.width
                            height: 89
                            onClicked: popup.win.raise.popup_picked(row.index)
                        }
                    }
                }
                Loader {
                    active: popup.win.popup_text !== ""
                    sourceComponent: Text {
                        objectName: "PopupNote"
                        x: 38
                        y: 24
                        width: box.width - 82
                        height: box.height - 48
                        clip: true
                        text: popup.win.popup_text
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 34)
                        color: popup.ink
                        horizontalAlignment: Text.AlignLeft
                        verticalAlignment: Text.AlignTop
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }
    // The notch: its paper triangle blanks the box's border where it meets
    // it, and the outline draws the two slanted sides in the border's ink.
    PathGlyph {
        objectName: "PopupNotchFill"
        x: popup.win.popup_notch_x - 13
        y: popup.notch_y
        width: 26
        height: 12
        view_width: 26
        view_height: 12
        fit: PathGlyph.Whole
        stroke_width: 0
        fill_color: popup.paper
        path: popup.above ? "M 0 0 L 13 12 L 26 0 Z" : "M 0 12 L 13 0 L 26 12 Z"
    }
    PathGlyph {
        objectName: "PopupNotchOutline"
        x: popup.win.popup_notch_x - 13
        y: popup.notch_y
        width: 26
        height: 12
        view_width: 26
        view_height: 12
        fit: PathGlyph.Whole
        stroke_width: 3
        stroke_color: popup.ink
        path: popup.above ? "M 1.5 0 L 13 11 L 24.5 0" : "M 1.5 12 L 13 1 L 24.5 12"
    }
}
