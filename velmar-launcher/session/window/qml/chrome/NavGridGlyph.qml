// NavGridGlyph: the apps entry's four squares in two rows, `size` square
// (40 unless set), stroked 1.9 wide and filled too while `selected`.
import QtQuick
import Velmar.Session

Outline {
    property bool selected: false

    fill_color: selected ? color : "transparent"
    commands: "M 4.4 4.4 L 10.8 4.4 L 10.8 10.8 L 4.4 10.8 Z M 13.2 4.4 L 19.6 4.4 L 19.6 10.8 L 13.2 10.8 Z M 4.4 13.2 L 10.8 13.2 L 10.8 19.6 L 4.4 19.6 Z M 13.2 13.2 L 19.6 13.2 L 19.6 19.6 L 13.2 19.6 Z"
}
