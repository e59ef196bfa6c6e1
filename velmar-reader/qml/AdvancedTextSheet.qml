// AdvancedTextSheet: the full-window "Text Appearance" sheet on which the
// reader tries a face, a font size and a weight on a draft of the book's
// settings: a face box that opens the advanced face list, the font-size and
// weight rows, a Before/After preview of the page, and Revert and Apply.
//
// Everything it shows is the window's (the knobs, the preview's pictures,
// height and divider, the buttons' height); every touch leaves through one
// of the advanced_* callbacks. Track drags report the finger's window x,
// unclamped. Taps on the grey margin and the card's empty parts do nothing.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: sheet

    required property WindowModel win

    readonly property real w: sheet.win.surface_width
    readonly property real h: sheet.win.surface_height
    readonly property real pane_h: sheet.win.adv_pane_height
    readonly property real divider: sheet.win.adv_divider_x
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: sheet.w
    height: sheet.h
    color: "#4D4D4D"

    TouchArea {
        objectName: "AdvBackdropArea"
        x: 0; y: 0; width: sheet.w; height: sheet.h
    }
    Rectangle {
        id: card
        objectName: "AdvCard"
        x: 25; y: 25; width: sheet.w - 50; height: sheet.h - 50
        color: sheet.paper
        border.width: 1
        border.color: sheet.ink
        radius: 0

        // The content is clipped inside the 1-wide border; positions below
        // are the card's (the frame's).
        Item {
            x: 1; y: 1; width: card.width - 2; height: card.height - 2
            clip: true
            Item {
                id: frame
                objectName: "AdvFrame"
                x: -1; y: -1; width: card.width; height: card.height

                TouchArea {
                    objectName: "AdvCardArea"
                    x: 0; y: 0; width: frame.width; height: frame.height
                }
                Text {
                    objectName: "AdvCaption"
                    x: 0; y: 36.4; width: sheet.w - 50; height: implicitHeight
                    text: "Font Settings"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 29)
                    color: sheet.ink
                    horizontalAlignment: Text.AlignHCenter
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: "AdvCloseBox"
                    x: sheet.w - 157; y: 6; width: 100; height: 100
                    color: "transparent"
                    CloseCross { objectName: "AdvCross"; x: 35; y: 35 }
                    TouchArea {
                        objectName: "AdvCloseArea"
                        x: 0; y: 0; width: 100; height: 100
                        onClicked: sheet.win.raise.advanced_closed()
                    }
                }
                Text {
                    objectName: "AdvTitle"
                    x: 97; y: 155.2; width: 600; height: implicitHeight
                    text: "Advanced"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans Bold", 53)
                    color: sheet.ink
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: "AdvHeading"
                    x: 75; y: 247; width: sheet.w - 200; height: 47
                    color: sheet.paper
                    Text {
                        x: 25; y: 2.7; width: sheet.w - 250; height: implicitHeight
                        text: "Text Appearance"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans Bold", 29)
                        color: sheet.ink
                        elide: Text.ElideRight
                    }
                }
                Text {
                    objectName: "AdvDescription"
                    x: 99; y: 313; width: sheet.w - 224; height: implicitHeight
                    text: "Make letters heavier or lighter, and adjust their contrast."
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 31)
                    color: sheet.ink
                    wrapMode: Text.WordWrap
                }
                Text {
                    x: 101; y: 403.9; width: 190; height: implicitHeight
                    text: "Font Face:"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: sheet.ink
                    elide: Text.ElideRight
                }
                Rectangle {
                    objectName: "AdvFaceBox"
                    x: 297; y: 388; width: sheet.w - 422; height: 80
                    color: sheet.paper
                    border.width: 2
                    border.color: sheet.ink
                    radius: 0
                    Text {
                        objectName: "AdvFaceName"
                        x: 27; y: 15.9; width: sheet.w - 539; height: implicitHeight
                        text: sheet.win.adv_face_name
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 34)
                        color: sheet.ink
                        elide: Text.ElideRight
                    }
                    IcChevronDown {
                        objectName: "AdvFaceChevron"
                        x: sheet.w - 494; y: 26; size: 40
                        color: sheet.ink
                    }
                    TouchArea {
                        objectName: "AdvFaceArea"
                        x: 0; y: 0; width: sheet.w - 422; height: 80
                        onClicked: sheet.win.raise.advanced_face_list_toggled()
                    }
                }
                Text {
                    x: 101; y: 495.9; width: 190; height: implicitHeight
                    text: "Font Size:"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: sheet.ink
                    elide: Text.ElideRight
                }
                Text {
                    x: 101; y: 586.9; width: 190; height: implicitHeight
                    text: "Weight:"
                    textFormat: Text.PlainText
                    font: Fonts.font("Noto Sans", 34)
                    color: sheet.ink
                    elide: Text.ElideRight
                }
                Repeater {
                    model: [
                        { key: "font-size", dy: 0 },
                        { key: "weight", dy: 91 }
                    ]
                    delegate: SheetStepRow {
                        required property var modelData
                        objectName: "AdvRow:" + modelData.key
                        x: 0; y: 0; width: frame.width; height: frame.height
                        row_top: 475 + modelData.dy
                        minus_x: 279
                        plus_x: sheet.w - 208
                        track_x: 396
                        track_width: sheet.w - 620
                        // The window publishes the knob's window x; the frame
                        // starts 25 in.
                        knob: (modelData.key === "font-size" ? sheet.win.adv_size_thumb : sheet.win.adv_weight_thumb) - 25
                        fill: modelData.key === "font-size" ? sheet.win.adv_size_fill : sheet.win.adv_weight_fill
                        onNudged: (step) => sheet.win.raise.advanced_nudged(modelData.key, step)
                        onDragged: (x) => sheet.win.raise.advanced_dragged(modelData.key, x + 25)
                    }
                }
                Rectangle {
                    id: pane
                    objectName: "AdvPreview"
                    x: 75; y: 671; width: sheet.w - 200; height: sheet.pane_h
                    color: sheet.paper
                    border.width: 2
                    border.color: sheet.ink
                    radius: 0

                    Item {
                        x: 2; y: 2; width: Math.max(pane.width - 4, 0); height: Math.max(pane.height - 4, 0)
                        clip: true
                        Item {
                            x: -2; y: -2; width: pane.width; height: pane.height

                            Rectangle {
                                x: 2; y: 2; width: sheet.w - 204; height: 46
                                color: sheet.paper
                            }
                            Text {
                                objectName: "AdvBeforeLabel"
                                x: 24; y: 1.7; width: 300; height: implicitHeight
                                text: "Before"
                                textFormat: Text.PlainText
                                font: Fonts.font("Noto Sans Bold", 29)
                                color: sheet.ink
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "AdvAfterLabel"
                                x: sheet.divider + 2; y: 1.7; width: 300; height: implicitHeight
                                text: "After"
                                textFormat: Text.PlainText
                                font: Fonts.font("Noto Sans Bold", 29)
                                color: sheet.ink
                                elide: Text.ElideRight
                            }
                            // Both pictures are stretched to their boxes and
                            // sampled at the nearest pixel.
                            PictureItem {
                                objectName: "AdvBeforeImage"
                                x: 2; y: 48; width: sheet.divider - 2; height: sheet.pane_h - 50
                                visible: width > 0 && height > 0
                                smooth: false
                                image: sheet.win.before_image
                            }
                            Rectangle {
                                objectName: "AdvDivider"
                                x: sheet.divider; y: 0; width: 2; height: sheet.pane_h
                                color: sheet.ink
                            }
                            PictureItem {
                                objectName: "AdvAfterImage"
                                x: sheet.divider + 2; y: 48; width: sheet.w - 204 - sheet.divider; height: sheet.pane_h - 50
                                visible: width > 0 && height > 0
                                smooth: false
                                image: sheet.win.after_image
                            }
                        }
                    }
                }
                Rectangle {
                    objectName: "AdvRevert"
                    x: sheet.w - 425; y: sheet.win.adv_button_y - 25; width: 162; height: 80
                    color: sheet.paper
                    border.width: 2
                    border.color: sheet.ink
                    radius: 0
                    Text {
                        x: 0; y: (80 - height) / 2; width: 162; height: implicitHeight
                        text: "Revert"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 34)
                        color: sheet.ink
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                    TouchArea {
                        objectName: "AdvRevertArea"
                        x: 0; y: 0; width: 162; height: 80
                        onClicked: sheet.win.raise.advanced_reverted()
                    }
                }
                Rectangle {
                    objectName: "AdvApply"
                    x: sheet.w - 253; y: sheet.win.adv_button_y - 25; width: 151; height: 80
                    color: sheet.ink
                    radius: 0
                    Text {
                        x: 0; y: (80 - height) / 2; width: 151; height: implicitHeight
                        text: "Apply"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans Bold", 34)
                        color: sheet.paper
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                    TouchArea {
                        objectName: "AdvApplyArea"
                        x: 0; y: 0; width: 151; height: 80
                        onClicked: sheet.win.raise.advanced_applied()
                    }
                }
                Loader {
                    objectName: "AdvFaceListSlot"
                    active: sheet.win.open_panel === "advfacelist"
                    x: 0; y: 0
                    sourceComponent: AdvancedFaceList {
                        objectName: "AdvancedFaceList"
                        win: sheet.win
                    }
                }
            }
        }
    }
}
