// HandoverScreen: covers the window while the session hands the panel to a
// program it starts (a book in the reader, an app), with the words it sets
// just before ("Opening " and the name). No state, no touch handling.
//
//   background  the whole window, the ground colour
//   text        (64, 0, 1136, 1680): `handover_text` in "Noto Sans" 60, ink,
//               wrapped at word boundaries, each line centred, the block
//               centred vertically (64 + 1136 + 64, the window's width)
import QtQuick
import Velmar.Ui
import Velmar.Session

Item {
    id: screen

    required property WindowModel win

    x: 0
    y: 0
    width: WindowSize.width
    height: 1680

    Rectangle {
        objectName: "HandoverBackground"
        x: 0; y: 0; width: WindowSize.width; height: 1680
        color: Style.ground
    }
    Text {
        objectName: "HandoverText"
        x: 64; y: 0; width: 1136; height: 1680
        // A book's title is outside data: never read as markup.
        text: screen.win.handover_text
        textFormat: Text.PlainText
        font: Fonts.font("Noto Sans", 60)
        color: Style.ink
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
}
