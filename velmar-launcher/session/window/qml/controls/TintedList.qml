// TintedList: three round dots in a row, the mark of a button that opens a
// menu (a row's menu, a page's overflow). Its box is 26 x 6: dots 6 wide,
// their left edges 10 apart. `tint` is the ink unless the user sets it (the
// ground, while the dots stand on an ink backdrop).
// The repeated and conditional parts reach the component's properties by
// id across their own component's edge, a lookup qmllint does not follow.
// qmllint disable unqualified
import QtQuick
import Velmar.Session

Item {
    id: dots

    property color tint: Style.ink

    width: 26
    height: 6

    Repeater {
        model: 3

        Rectangle {
            required property int index

            objectName: "Dot" + index
            x: 10 * index
            y: 0
            width: 6
            height: 6
            radius: 3
            color: dots.tint
        }
    }
}
