// MarginsSheet: the full-window sheet that chooses the page box above and
// below the text, "Standard" or "Compact", with the reader's sentence on
// which window rows the page spans. The segments raise vertical_chosen(0)
// and (1), the cross margins_sheet_closed. Taps anywhere else do nothing and
// reach nothing below.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: sheet

    required property WindowModel win

    readonly property real w: sheet.win.surface_width
    readonly property real h: sheet.win.surface_height
    readonly property real segment: (sheet.w - 202) / 2
    readonly property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"
    readonly property color paper: Appearance.dark_mode ? "#000000" : "#FFFFFF"

    x: 0
    y: 0
    width: sheet.w
    height: sheet.h
    color: "#4D4D4D"

    TouchArea {
        objectName: "MarginsBackdropArea"
        x: 0; y: 0; width: sheet.w; height: sheet.h
    }
    Rectangle {
        id: card
        objectName: "MarginsCard"
        x: 25; y: 25; width: sheet.w - 50; height: sheet.h - 50
        color: sheet.paper
        border.width: 1
        border.color: sheet.ink
        radius: 0

        Item {
            id: frame
            objectName: "MarginsFrame"
            x: 0; y: 0; width: card.width; height: card.height
            // Inside the card's 1-wide border.
            Item {
                x: 1; y: 1; width: frame.width - 2; height: frame.height - 2
                clip: true
                Item {
                    x: -1; y: -1; width: frame.width; height: frame.height

                    TouchArea {
                        objectName: "MarginsCardArea"
                        x: 0; y: 0; width: frame.width; height: frame.height
                    }
                    Text {
                        objectName: "MarginsTitle"
                        x: 0; y: 36.4; width: sheet.w - 50; height: implicitHeight
                        text: "Margins"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 29)
                        color: sheet.ink
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        objectName: "MarginsCloseBox"
                        x: sheet.w - 157; y: 6; width: 100; height: 100
                        color: "transparent"
                        CloseCross { objectName: "MarginsCross"; x: 35; y: 35 }
                        TouchArea {
                            objectName: "MarginsCloseArea"
                            x: 0; y: 0; width: 100; height: 100
                            onClicked: sheet.win.raise.margins_sheet_closed()
                        }
                    }
                    Text {
                        x: 97; y: 155.2; width: 600; height: implicitHeight
                        text: "Top and bottom"
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans Bold", 53)
                        color: sheet.ink
                        elide: Text.ElideRight
                    }
                    Rectangle {
                        objectName: "MarginsRowBox"
                        x: 75; y: 247; width: sheet.w - 200; height: 47
                        color: sheet.paper
                        Text {
                            x: 25; y: 2.7; width: sheet.w - 250; height: implicitHeight
                            text: "The Page Box"
                            textFormat: Text.PlainText
                            font: Fonts.font("Noto Sans Bold", 29)
                            color: sheet.ink
                            elide: Text.ElideRight
                        }
                    }
                    Text {
                        objectName: "MarginsExplanation"
                        x: 99; y: 313; width: sheet.w - 224; height: implicitHeight
                        text: "Standard leaves more space above and below the text. Compact brings text closer to the header and footer."
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 31)
                        color: sheet.ink
                        wrapMode: Text.WordWrap
                    }
                    Repeater {
                        model: ["Standard", "Compact"]
                        delegate: Rectangle {
                            id: seg
                            required property int index
                            required property string modelData
                            readonly property bool selected: sheet.win.vertical === seg.index
                            objectName: "Vertical" + seg.index
                            x: 75 + seg.index * (sheet.segment + 2); y: 445
                            width: sheet.segment; height: 82
                            color: seg.selected ? "#262626" : "#D9D9D9"
                            Text {
                                objectName: "VerticalLabel" + seg.index
                                x: 0; y: (82 - height) / 2; width: sheet.segment; height: implicitHeight
                                text: seg.modelData
                                textFormat: Text.PlainText
                                font: Fonts.font("Noto Sans Bold", 34)
                                color: seg.selected ? sheet.paper : sheet.ink
                                horizontalAlignment: Text.AlignHCenter
                                elide: Text.ElideRight
                            }
                            TouchArea {
                                objectName: "VerticalArea" + seg.index
                                x: 0; y: 0; width: sheet.segment; height: 82
                                onClicked: sheet.win.raise.vertical_chosen(seg.index)
                            }
                        }
                    }
                    Text {
                        objectName: "VerticalNote"
                        x: 99; y: 584; width: sheet.w - 224; height: implicitHeight
                        text: sheet.win.vertical_text
                        textFormat: Text.PlainText
                        font: Fonts.font("Noto Sans", 31)
                        color: sheet.ink
                        wrapMode: Text.WordWrap
                    }
                }
            }
        }
    }
}
