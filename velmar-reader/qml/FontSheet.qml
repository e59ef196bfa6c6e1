// FontSheet: the type settings sheet that the toolbar's "aa" opens: a band
// as wide as the window from y 159 to 720 with the face button, the
// "Advanced" link, the Font Size, Line Spacing and Margins rows and the
// three justification segments. The "Margins:" label opens the margins
// sheet. A tap beside the band asks the reader to close the sheet.
//
// It keeps nothing of its own: what it shows is the window's, and every
// touch leaves through one of the window's callbacks. It stays as it is
// while the face list lies over it.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: sheet

    required property WindowModel win

    readonly property real w: sheet.win.surface_width
    readonly property real h: sheet.win.surface_height
    readonly property real segment: (sheet.w - 457) / 3
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: sheet.w
    height: sheet.h

    Rectangle {
        objectName: "FontBackdrop"
        x: 0; y: 0; width: sheet.w; height: sheet.h
        color: "transparent"
    }
    TouchArea {
        objectName: "FontBackdropArea"
        x: 0; y: 0; width: sheet.w; height: sheet.h
        onClicked: sheet.win.raise.panel_dismissed()
    }
    Rectangle {
        id: card
        objectName: "FontCard"
        x: 0; y: 159; width: sheet.w; height: 561
        color: sheet.paper
        clip: true

        TouchArea {
            objectName: "FontCardArea"
            x: 0; y: 0; width: card.width; height: card.height
        }
        AaLabel { x: 85; y: 75.9; text: "Font Face:" }
        AaLabel { x: 85; y: 165.9; text: "Font Size:" }
        AaLabel { x: 85; y: 257.9; text: "Line Spacing:" }
        AaLabel { objectName: "MarginsLabel"; x: 85; y: 349.9; text: "Margins:" }
        Rectangle {
            objectName: "MarginsLink"
            x: 85; y: 318; width: 280; height: 88
            color: "transparent"
            TouchArea {
                objectName: "MarginsLinkArea"
                x: 0; y: 0; width: 280; height: 88
                onClicked: sheet.win.raise.margins_sheet_opened()
            }
        }
        AaLabel { x: 85; y: 442.9; text: "Justification:" }

        Rectangle {
            objectName: "FaceButton"
            x: 271; y: 60; width: 472; height: 80
            color: sheet.paper
            border.width: 2
            border.color: sheet.ink
            radius: 0

            Text {
                objectName: "FaceName"
                x: 27; y: 15.9; width: 360; height: implicitHeight
                text: sheet.win.face_name
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans", 34)
                color: sheet.ink
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
            IcChevronDown {
                objectName: "FaceChevron"
                x: 412; y: 26; size: 40
                color: sheet.ink
            }
            TouchArea {
                objectName: "FaceButtonArea"
                x: 0; y: 0; width: 472; height: 80
                onClicked: sheet.win.raise.face_list_toggled()
            }
        }
        Rectangle {
            objectName: "AdvancedLink"
            x: 773; y: 56; width: 202; height: 88
            color: "transparent"

            Text {
                objectName: "AdvancedText"
                x: 20; y: 19.9; width: 182; height: implicitHeight
                text: "Advanced"
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans Bold", 34)
                color: sheet.ink
                elide: Text.ElideRight
                wrapMode: Text.NoWrap
            }
            TouchArea {
                objectName: "AdvancedArea"
                x: 0; y: 0; width: 202; height: 88
                onClicked: sheet.win.raise.advanced_opened()
            }
        }

        Repeater {
            model: [
                { key: "font-size", dy: 0 },
                { key: "line-spacing", dy: 93 },
                { key: "margins", dy: 185 }
            ]
            delegate: SheetStepRow {
                required property var modelData
                objectName: "Row:" + modelData.key
                x: 0; y: 0; width: card.width; height: card.height
                row_top: 149 + modelData.dy
                minus_x: 374
                plus_x: sheet.w - 135
                track_x: 483
                track_width: sheet.w - 634
                knob: modelData.key === "font-size" ? sheet.win.size_thumb
                    : modelData.key === "line-spacing" ? sheet.win.spacing_thumb : sheet.win.margin_thumb
                fill: modelData.key === "font-size" ? sheet.win.size_fill
                    : modelData.key === "line-spacing" ? sheet.win.spacing_fill : sheet.win.margin_fill
                // The card starts at the window's left edge: x in the card is
                // the window's x.
                onNudged: (step) => sheet.win.raise.panel_nudged(modelData.key, step)
                onDragged: (x) => sheet.win.raise.panel_dragged(modelData.key, x)
            }
        }

        Repeater {
            model: 3
            delegate: Rectangle {
                id: seg
                required property int index
                // Whole-number values compared with a small tolerance.
                readonly property bool selected: Math.abs(sheet.win.justify - seg.index) < 1e-6
                readonly property color content: seg.selected ? sheet.paper : sheet.ink
                objectName: "Justify" + seg.index
                x: 392 + seg.index * (sheet.segment + 2); y: 430
                width: sheet.segment; height: 82
                color: seg.selected ? "#262626" : "#D9D9D9"

                Text {
                    objectName: "JustifyOff"
                    visible: seg.index === 0
                    x: 0; y: (82 - height) / 2; width: sheet.segment; height: implicitHeight
                    text: "Off"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans Bold", 34)
                    color: seg.content
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                    wrapMode: Text.NoWrap
                }
                AlignMark {
                    objectName: "JustifyMark" + seg.index
                    visible: seg.index > 0
                    x: (sheet.segment - 38) / 2; y: 26
                    ragged: seg.index === 1
                    ink: seg.content
                }
                TouchArea {
                    objectName: "JustifyArea" + seg.index
                    x: 0; y: 0; width: sheet.segment; height: 82
                    onClicked: sheet.win.raise.justify_chosen(seg.index)
                }
            }
        }
    }
    Rectangle {
        objectName: "FontRule"
        x: 0; y: 720; width: sheet.w; height: 1
        color: sheet.ink
    }
}
