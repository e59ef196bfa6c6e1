// CapPanel: the layer of the sudoku keys, as large as the window, holding
// one CapButton per row of `caps` (the app's list: digits 1 to 9, Pencil,
// Check, Erase, the level, New). A key's tap comes out as cap_tapped with
// the row's index; the app checks it.
//
// Two texts lie outside empty clipping boxes, so nothing of them shows:
// they lay out the accented letters, the ÿ-Ÿ pair and the euro sign at the
// two caption sizes once at start-up, so the first caption that needs one
// does not pay for loading it.
import QtQuick
import Velmar.Ui

Item {
    id: panel

    property var caps: []

    signal cap_tapped(int index)

    readonly property string primed: "\u00a0\u00a1\u00a2\u00a3\u00a4\u00a5\u00a6\u00a7\u00a8\u00a9\u00aa\u00ab\u00ac\u00ad\u00ae\u00af\u00b0\u00b1\u00b2\u00b3\u00b4\u00b5\u00b6\u00b7\u00b8\u00b9\u00ba\u00bb\u00bc\u00bd\u00be\u00bf\u00c0\u00c1\u00c2\u00c3\u00c4\u00c5\u00c6\u00c7\u00c8\u00c9\u00ca\u00cb\u00cc\u00cd\u00ce\u00cf\u00d0\u00d1\u00d2\u00d3\u00d4\u00d5\u00d6\u00d7\u00d8\u00d9\u00da\u00db\u00dc\u00dd\u00de\u00df\u00e0\u00e1\u00e2\u00e3\u00e4\u00e5\u00e6\u00e7\u00e8\u00e9\u00ea\u00eb\u00ec\u00ed\u00ee\u00ef\u00f0\u00f1\u00f2\u00f3\u00f4\u00f5\u00f6\u00f7\u00f8\u00f9\u00fa\u00fb\u00fc\u00fd\u00fe\u00ff\u0178\u20ac"

    x: 0
    y: 0
    width: Look.window_width
    height: 1680

    Item {
        x: 0; y: 0; width: 0; height: 0
        clip: true
        Text {
            x: (panel.width - 1) / 2; y: (panel.height - 1) / 2; width: 1; height: 1
            text: panel.primed
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 32)
        }
    }
    Item {
        x: 0; y: 0; width: 0; height: 0
        clip: true
        Text {
            x: (panel.width - 1) / 2; y: (panel.height - 1) / 2; width: 1; height: 1
            text: panel.primed
            textFormat: Text.PlainText
            font: Fonts.font("Noto Sans", 48)
        }
    }
    Repeater {
        model: panel.caps
        delegate: CapButton {
            onTapped: (index) => panel.cap_tapped(index)
        }
    }
}
