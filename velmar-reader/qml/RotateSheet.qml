// RotateSheet: the card under the toolbar's rotate button on which the
// reader chooses the page's orientation: "Auto rotate" (only where the
// device senses its orientation), "Portrait" and "Landscape", the one in
// force marked with a disc. A tip on the card's top edge points up at the
// button. A row raises rotate_chosen with its word; a tap beside the card
// raises panel_dismissed.
import QtQuick
import QtQuick.Shapes
import Velmar.Ui
import Velmar.Reader

Item {
    id: sheet

    required property WindowModel win

    readonly property real w: sheet.win.surface_width
    readonly property real h: sheet.win.surface_height
    readonly property bool tall: sheet.win.has_motion_sensor
    // Everything below the auto row moves up by 97 without it.
    readonly property real shift: sheet.tall ? 0 : 97
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: sheet.w
    height: sheet.h

    Rectangle {
        id: backdrop
        objectName: "RotateBackdrop"
        x: 0; y: 0; width: sheet.w; height: sheet.h
        color: "transparent"

        TouchArea {
            objectName: "RotateBackdropArea"
            x: 0; y: 0; width: sheet.w; height: sheet.h
            onClicked: sheet.win.raise.panel_dismissed()
        }
        Rectangle {
            id: card
            objectName: "RotateCard"
            x: sheet.win.rotation_x; y: 162; width: 396; height: sheet.tall ? 290 : 193
            color: sheet.paper
            border.width: 3
            border.color: sheet.ink
            radius: 0

            Item {
                objectName: "RotateClip"
                x: 0; y: 0; width: 396; height: card.height
                clip: true

                TouchArea {
                    objectName: "RotateCardArea"
                    x: 0; y: 0; width: 396; height: card.height
                }
                Loader {
                    objectName: "AutoRowSlot"
                    active: sheet.tall
                    x: 0; y: 3
                    sourceComponent: RotateRow {
                        objectName: "AutoRow"
                        width: 396; height: 96
                        text: "Auto rotate"
                        current: sheet.win.rotation === "auto"
                        onTapped: sheet.win.raise.rotate_chosen("auto")
                    }
                }
                Loader {
                    objectName: "AutoDividerSlot"
                    active: sheet.tall
                    x: 0; y: 99
                    sourceComponent: Rectangle {
                        objectName: "AutoDivider"
                        width: 396; height: 1
                        color: sheet.ink
                    }
                }
                Rectangle {
                    objectName: "PortraitRow"
                    x: 0; y: 100 - sheet.shift; width: 396; height: 90
                    color: "transparent"

                    Rectangle {
                        x: 25.5; y: 17.5; width: 55; height: 55
                        color: "transparent"
                        IcPortraitLock {
                            objectName: "PortraitGlyph"
                            x: 0; y: 0; size: 55
                            color: sheet.ink
                        }
                    }
                    Loader {
                        active: sheet.win.rotation === "portrait"
                        x: 13; y: 5
                        sourceComponent: ChoiceDisc { objectName: "PortraitMark" }
                    }
                    Text {
                        objectName: "PortraitLabel"
                        x: 137; y: (90 - height) / 2; width: 247; height: implicitHeight
                        text: "Portrait"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 35)
                        color: sheet.ink
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    TouchArea {
                        objectName: "PortraitArea"
                        x: 0; y: 0; width: 396; height: 90
                        onClicked: sheet.win.raise.rotate_chosen("portrait")
                    }
                }
                Rectangle {
                    objectName: "MiddleDivider"
                    x: 0; y: 190 - sheet.shift; width: 396; height: 1
                    color: sheet.ink
                }
                Rectangle {
                    objectName: "LandscapeRow"
                    x: 0; y: 191 - sheet.shift; width: 396; height: 96
                    color: "transparent"

                    Rectangle {
                        x: 25.5; y: 20.5; width: 55; height: 55
                        color: "transparent"
                        IcLandscapeLock {
                            objectName: "LandscapeGlyph"
                            x: 0; y: 0; size: 55
                            color: sheet.ink
                        }
                    }
                    Loader {
                        active: sheet.win.rotation === "landscape"
                        x: 13; y: 8
                        sourceComponent: ChoiceDisc { objectName: "LandscapeMark" }
                    }
                    Text {
                        objectName: "LandscapeLabel"
                        x: 137; y: (96 - height) / 2; width: 247; height: implicitHeight
                        text: "Landscape"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 35)
                        color: sheet.ink
                        elide: Text.ElideRight
                        wrapMode: Text.NoWrap
                    }
                    TouchArea {
                        objectName: "LandscapeArea"
                        x: 0; y: 0; width: 396; height: 96
                        onClicked: sheet.win.raise.rotate_chosen("landscape")
                    }
                }
            }
        }
        // The tip: its fill covers the card's top border under it, its
        // outline draws the tip's two sides in the border's width.
        PathGlyph {
            objectName: "RotateTipFill"
            x: sheet.w - 435; y: 157; width: 24; height: 8
            view_width: 24; view_height: 8
            fit: PathGlyph.Whole
            fill_color: sheet.paper
            stroke_width: 0
            path: "M 0,8 L 12,0.5 L 24,8 Z"
        }
        PathGlyph {
            objectName: "RotateTipOutline"
            x: sheet.w - 435; y: 157; width: 24; height: 8
            view_width: 24; view_height: 8
            fit: PathGlyph.Whole
            stroke_color: sheet.ink
            stroke_width: 3
            path: "M 1.5,8 L 12,1 L 22.5,8"
        }
    }
}
