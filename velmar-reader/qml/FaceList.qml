// FaceList: the font sheet's drop-down list of faces, laid exactly over its
// face button, with an invisible backdrop over the whole window that closes
// the list. A face row raises face_chosen with its place on the shown page,
// the chevron row face_list_paged.
import QtQuick
import Velmar.Ui
import Velmar.Reader

Item {
    id: list

    required property WindowModel win

    x: 0
    y: 0
    width: list.win.surface_width
    height: list.win.surface_height

    Rectangle {
        x: 0; y: 0; width: list.width; height: list.height
        color: "transparent"
    }
    TouchArea {
        objectName: "FaceListBackdropArea"
        x: 0; y: 0; width: list.width; height: list.height
        onClicked: list.win.raise.face_list_toggled()
    }
    FaceListCard {
        objectName: "FaceListCard"
        x: 271; y: 219; width: 472
        win: list.win
        onPicked: (index) => list.win.raise.face_chosen(index)
        onPaged: list.win.raise.face_list_paged()
    }
}
