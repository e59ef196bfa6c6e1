// SettingsMenu: the choice list of a settings row, over the whole settings
// page. A tap on a choice reports its index, a tap anywhere else (the page,
// the box's margins and border) raises `panel_dismissed`; the menu neither
// marks a choice nor closes itself, the reader publishes both.
//
// Rows are 91 high from y 9 of the 511-wide box; the reader sizes and places
// the box (`settings_menu_width` carries its height). Rows beyond the box
// are cut off.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: menu

    required property WindowModel win

    signal dismissed()
    signal picked(int index)

    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"
    readonly property real box_height: menu.win.settings_menu_width

    width: menu.win.surface_width
    height: menu.win.surface_height

    onDismissed: menu.win.raise.panel_dismissed()
    onPicked: (i) => menu.win.raise.settings_menu_picked(i)

    TouchArea {
        objectName: "SettingsMenuDismiss"
        x: 0
        y: 0
        width: menu.width
        height: menu.height
        onClicked: menu.dismissed()
    }
    Rectangle {
        objectName: "SettingsMenuBox"
        x: menu.win.settings_menu_x
        y: menu.win.settings_menu_y
        width: 511
        height: menu.box_height
        color: menu.paper
        border.width: 3
        border.color: menu.ink

        Item {
            x: 0
            y: 0
            width: 511
            height: menu.box_height
            clip: true

            Repeater {
                id: rows
                model: menu.win.settings_menu_rows
                delegate: Item {
                    id: choice
                    required property int index
                    required property string label
                    required property bool selected
                    objectName: "SettingsMenuRow"
                    x: 3
                    y: 9 + 91 * choice.index
                    width: 505
                    height: 91

                    Text {
                        x: 99
                        y: 25.9
                        width: 386
                        text: choice.label
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 34)
                        elide: Text.ElideRight
                        color: menu.ink
                    }
                    // The renderer does not cut a path at the row area's
                    // clip, so a mark that would be cut is left out.
                    Loader {
                        active: choice.selected && choice.y + 37 + 19 <= menu.box_height
                        sourceComponent: PathGlyph {
                            objectName: "SettingsMenuMark"
                            x: 43
                            y: 37
                            width: 24
                            height: 19
                            view_width: 24
                            view_height: 19
                            fit: PathGlyph.Whole
                            path: "M 1,10 L 8,17 L 23,2"
                            stroke_color: menu.ink
                            stroke_width: 3
                        }
                    }
                    // On the row's lower edge, the next row's first pixel row.
                    Loader {
                        active: choice.index < rows.count - 1
                        sourceComponent: Rectangle {
                            objectName: "SettingsMenuDivider"
                            x: 12
                            y: 91
                            width: 481
                            height: 1
                            color: menu.ink
                        }
                    }
                    TouchArea {
                        x: 0
                        y: 0
                        width: 505
                        height: 91
                        onClicked: menu.picked(choice.index)
                    }
                }
            }
        }
    }
}
