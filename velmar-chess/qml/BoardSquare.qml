// BoardSquare: one square of the board, drawn from its row of the window's
// squares (x, y, w, h the square; tx, ty, tw, th its touch box, larger at
// the board's edges; glyph the piece symbol; dark, last_move, selected,
// target its marks). The root sits at the window's origin with no size, so
// the repeated squares place themselves. A tap on the touch box raises
// tapped(row_index); what it means is the app's business.
//
// In drawing order over the paper face with its ink border: the stipple of
// a dark square, a paper plate under a piece on a dark square, the last
// move's corner block, the target dot or the capture ring, the piece (116
// under the controls, 90 beside them, set down by the kind of piece so it
// sits on the square's optical centre), and the selection frame on top.
// White and black pieces differ by the symbol alone, never by colour.
import QtQuick
import Velmar.Ui

Item {
    id: square

    // The square's row: x, y, w, h, tx, ty, tw, th, glyph, dark, last_move,
    // selected, target.
    property var row: ({})
    property int row_index: 0
    property bool controls_beside: false

    signal tapped(int index)

    readonly property string glyph: square.row.glyph !== undefined ? square.row.glyph : ""
    readonly property real w: square.row.w || 0
    readonly property real h: square.row.h || 0
    readonly property bool is_bishop: square.glyph === "\u2657" || square.glyph === "\u265D"
    readonly property bool is_king: square.glyph === "\u2654" || square.glyph === "\u265A"
    readonly property bool is_knight: square.glyph === "\u2658" || square.glyph === "\u265E"
    readonly property bool is_queen: square.glyph === "\u2655" || square.glyph === "\u265B"
    readonly property bool is_rook: square.glyph === "\u2656" || square.glyph === "\u265C"
    readonly property real glyph_dx: square.controls_beside && square.is_knight ? -0.5 : 0
    readonly property real glyph_dy: square.is_king || square.is_rook ? (square.controls_beside ? 12.5 : 15.5)
                                     : square.is_queen ? (square.controls_beside ? 13.0 : 16.5)
                                     : square.is_bishop ? (square.controls_beside ? 11.5 : 14.0)
                                     : square.is_knight ? (square.controls_beside ? 14.5 : 18.5)
                                     : (square.controls_beside ? 14.0 : 18.0)

    x: 0
    y: 0
    width: 0
    height: 0

    Rectangle {
        objectName: "SquareBox"
        x: square.row.x || 0
        y: square.row.y || 0
        width: square.w
        height: square.h
        color: Look.paper
        border.width: 1
        border.color: Look.ink

        Loader {
            active: square.row.dark === true
            sourceComponent: Stipple {
                objectName: "SquareStipple"
                x: 1; y: 1
                width: square.w - 2; height: square.h - 2
                ink: Look.ink
            }
        }
        Loader {
            active: square.row.dark === true && square.glyph !== ""
            sourceComponent: Rectangle {
                objectName: "SquarePlate"
                x: 0.14 * square.w; y: 0.14 * square.h
                width: 0.72 * square.w; height: 0.72 * square.h
                radius: 0.12 * square.w
                color: Look.paper
            }
        }
        Loader {
            active: square.row.last_move === true
            sourceComponent: Rectangle {
                objectName: "SquareLastMove"
                x: 4; y: 4
                width: square.w / 8; height: square.h / 8
                color: Look.ink
            }
        }
        Loader {
            active: square.row.target === true && square.glyph === ""
            sourceComponent: Rectangle {
                objectName: "SquareTargetDot"
                x: (square.w - square.w / 4) / 2; y: (square.h - square.h / 4) / 2
                width: square.w / 4; height: square.h / 4
                radius: square.w / 8
                color: Look.ink
            }
        }
        Loader {
            active: square.row.target === true && square.glyph !== ""
            sourceComponent: Rectangle {
                objectName: "SquareCaptureRing"
                x: 6; y: 6
                width: square.w - 12; height: square.h - 12
                radius: (square.w - 12) / 2
                color: "transparent"
                border.width: 5
                border.color: Look.ink
            }
        }
        Loader {
            active: square.glyph !== ""
            sourceComponent: Text {
                objectName: square.controls_beside ? "SquareSmallGlyph" : "SquareLargeGlyph"
                x: square.glyph_dx; y: square.glyph_dy
                width: square.w; height: square.h
                text: square.glyph
                textFormat: Text.PlainText
                font: Fonts.font("Noto Sans Symbols 2", square.controls_beside ? 90 : 116)
                color: Look.ink
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                wrapMode: Text.NoWrap
                elide: Text.ElideRight
            }
        }
        Loader {
            active: square.row.selected === true
            sourceComponent: Rectangle {
                objectName: "SquareSelection"
                x: 0; y: 0
                width: square.w; height: square.h
                color: "transparent"
                border.width: 6
                border.color: Look.ink
            }
        }
    }

    TouchArea {
        objectName: "SquareTouch"
        x: square.row.tx || 0
        y: square.row.ty || 0
        width: square.row.tw || 0
        height: square.row.th || 0
        onClicked: square.tapped(square.row_index)
    }
}
