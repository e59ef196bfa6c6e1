// HomeShelfItem: one recently read book in the Home shelf's top row: its
// cover centred in a 256-wide slot (a wider cover overhangs both sides
// equally), its progress caption under it. A tap reports the item's index.
import QtQuick
import Velmar.Ui
import Velmar.Session

Rectangle {
    id: item

    // A book row of the window's Home lists: the picture, whether it is a
    // real cover, the progress caption (`subtitle`) and the width of the
    // cover 339 high.
    required property int index
    required property var cover
    required property bool has_cover
    required property string subtitle
    required property real cover_width

    signal tapped(int index)

    // Halves round away from zero, so a cover 1 narrower than the slot and
    // one 1 wider sit symmetrically.
    function round_half_away(v) { return v < 0 ? -Math.round(-v) : Math.round(v); }

    x: 80 + 283 * index
    y: 242
    width: 256
    height: 412
    color: Style.ground

    CardFrame {
        objectName: "ShelfItemCover" + item.index
        x: item.round_half_away((256 - item.cover_width) / 2)
        y: 0
        width: item.cover_width
        height: 339
        cover: item.cover
        has_cover: item.has_cover
    }
    Text {
        objectName: "ShelfItemCaption" + item.index
        x: 0
        y: 356
        width: 256
        height: 56
        text: item.subtitle
        textFormat: Text.PlainText
        font.family: "Noto Sans"
        font.pixelSize: 40
        color: Style.ink
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
    }
    TouchArea {
        objectName: "ShelfItemTouch" + item.index
        width: 256
        height: 412
        onClicked: item.tapped(item.index)
    }
}
