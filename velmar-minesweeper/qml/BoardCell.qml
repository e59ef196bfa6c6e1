// BoardCell: one cell of the board, drawn from its row: the outlined
// square; the inner cover while the cell is closed (ink under a standing
// flag); the flag glyph (paper on the cover, ink on a flagged mine after
// the game); the label ("X" on a wrong flag, "*" on a shown mine, else the
// count). No touch area: the app decides touches on the board.
import QtQuick
import Velmar.Ui

Item {
    id: cell

    // The row's fields (the model's roles; x and y place the cell itself).
    readonly property real size: model.size
    readonly property bool flagged: model.flagged
    readonly property bool mine_shown: model.mine_shown
    readonly property bool revealed: model.revealed
    readonly property bool wrong_flag: model.wrong_flag
    readonly property bool standing_flag: cell.flagged && !cell.wrong_flag

    x: model.x
    y: model.y
    width: cell.size
    height: cell.size

    Frame {
        x: 0; y: 0; width: cell.size; height: cell.size
        color: Look.paper
        frame_color: Look.ink
        frame_width: 1
    }
    Loader {
        active: !cell.revealed && !cell.mine_shown
        x: 5; y: 5
        sourceComponent: Frame {
            objectName: "CellCover"
            width: cell.size - 10; height: cell.size - 10
            color: cell.standing_flag ? Look.ink : Look.paper
            frame_color: Look.ink
            frame_width: 2
        }
    }
    Loader {
        active: cell.standing_flag
        x: 0.2 * cell.size; y: 0.2 * cell.size
        sourceComponent: PathGlyph {
            objectName: "FlagGlyph"
            width: 0.6 * cell.size; height: 0.6 * cell.size
            view_width: 24; view_height: 24
            stroke_color: cell.mine_shown ? Look.ink : Look.paper
            stroke_width: 2
            path: "M 8,21 L 8,3 L 21,8 L 8,13 M 3,21 L 15,21"
        }
    }
    Text {
        x: 1; y: 1; width: cell.size - 2; height: cell.size - 2
        text: cell.wrong_flag ? "X" : cell.flagged ? "" : cell.mine_shown ? "*" : model.label
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", Math.min(0.62 * cell.size, 48))
        color: cell.standing_flag ? Look.paper : Look.ink
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
