// AlignMark: the glyph of a justification choice: five 2-high bars 7 apart
// in a 38 x 30 box, all full length (justified text) or, while `ragged`,
// with the second, fourth and fifth shortened to 33, 29 and 33.
import QtQuick
import Velmar.Reader

Item {
    id: mark

    property bool ragged: false
    property color ink: Appearance.dark_mode ? "#FFFFFF" : "#000000"

    width: 38
    height: 30

    Rectangle { objectName: "AlignBar1"; x: 0; y: 0; width: 38; height: 2; color: mark.ink }
    Rectangle { objectName: "AlignBar2"; x: 0; y: 7; width: mark.ragged ? 33 : 38; height: 2; color: mark.ink }
    Rectangle { objectName: "AlignBar3"; x: 0; y: 14; width: 38; height: 2; color: mark.ink }
    Rectangle { objectName: "AlignBar4"; x: 0; y: 21; width: mark.ragged ? 29 : 38; height: 2; color: mark.ink }
    Rectangle { objectName: "AlignBar5"; x: 0; y: 28; width: mark.ragged ? 33 : 38; height: 2; color: mark.ink }
}
