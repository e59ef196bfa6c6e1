// BookmarkCorner: the invisible tap zone in the page's top-right corner,
// shown while the chrome is closed; a tap asks for a bookmark toggle. It is
// drawn over the page's touch area, so it takes a tap there first.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Rectangle {
    id: corner

    required property WindowModel win

    x: corner.win.surface_width - 160
    y: 0
    width: 160
    height: 160
    color: "transparent"

    TouchArea {
        objectName: "BookmarkCornerArea"
        x: 0
        y: 0
        width: 160
        height: 160
        onClicked: corner.win.raise.bookmark_toggled()
    }
}
