// BookCoverCell: one book of the library's covers view, 254 x 433: its
// cover standing on the cell's base line (y 336), its progress under it
// and the three dots of its menu at the lower left. A tap on the cover
// (above y 359) asks to open the book, a tap on the strip under it for the
// book's menu.
//
// The cover box is 254 x 336: a cover wider than 254 (`cover_width` up to
// 286) is scaled down to 254, a narrower one keeps its width; the frame is
// centred across and its bottom edge is the base line, so covers of every
// shape stand on one line.
//
//   progress  (0, 359), 254 x 48, "Noto Serif" 32
//   dots      (14, 427)
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: cell

    property var cover
    property bool has_cover: true
    property real cover_width: 254
    property string progress: ""

    readonly property real scale_down: {
        const t = cell.cover_width > 1 ? cell.cover_width : 1;
        const s = 254 / t;
        return isNaN(s) || s >= 1 ? 1 : s;
    }
    readonly property real frame_height: cell.whole(cell.scale_down * 336)
    readonly property real frame_width: cell.whole(cell.cover_width * cell.scale_down)

    signal tapped()
    signal menu_tapped()

    function whole(v: real): real {
        return v < 0 ? -Math.round(-v) : Math.round(v);
    }

    width: 254
    height: 433

    ThumbFrame {
        objectName: "CoverCellFrame"
        x: cell.whole((254 - cell.frame_width) * 0.5)
        y: 336 - cell.frame_height
        width: cell.frame_width
        height: cell.frame_height
        cover: cell.cover
        has_cover: cell.has_cover
    }
    Text {
        objectName: "CoverCellProgress"
        x: 0; y: 359; width: 254; height: 48
        text: cell.progress
        textFormat: Text.PlainText
        font: Fonts.font("Noto Serif", 32)
        color: Style.ink
        elide: Text.ElideRight
        maximumLineCount: 1
    }
    TintedList {
        objectName: "CoverCellDots"
        x: 14
        y: 427
        tint: Style.ink
    }
    TouchArea {
        objectName: "CoverCellOpen"
        x: 0; y: 0; width: 254; height: 359
        onClicked: cell.tapped()
    }
    TouchArea {
        objectName: "CoverCellMenu"
        x: 0; y: 359; width: 254; height: 74
        onClicked: cell.menu_tapped()
    }
}
