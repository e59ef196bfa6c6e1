// IcHome: a house with a pointed roof whose eaves stand 2 units past its
// walls; an outline, filled with `color` as well while `filled`.
import QtQuick
import Velmar.Session

Outline {
    property bool filled: false

    fill_color: filled ? color : "transparent"
    commands: "M 12 5 L 18.6 11.6 L 16.6 11.6 L 16.6 18.4 L 7.4 18.4 L 7.4 11.6 L 5.4 11.6 Z"
}
